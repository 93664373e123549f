#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/options.h"
#include "app/view.h"
#include "common/caller.h"
#include "pages/pageresult.h"
#include "pages/routerinterfaces.h"
#include "settings/settingsfile.h"

namespace Monitor {
class HttpFetcher;
}

namespace Snmp {
class Client;
}

namespace Ui {

/// Who asked a page to update.
using Refresh::Caller;

/// The router's firmware and description as the System page last showed them.
struct RouterIdentity {
    QString firmware;
    QString description;
};

/// What a page needs of the main window: the router, the shared state and the busy convention.
class PageHost : public App::View {
public:
    virtual Snmp::Client &client() = 0;
    /// The HTTP of the update check and the reconnect probe.
    virtual Monitor::HttpFetcher &httpFetcher() = 0;
    virtual App::Dialogs &dialogs() = 0;
    /// The community box's text, read afresh for every call.
    virtual QByteArray community() const = 0;
    /// The router address box's text, read afresh for every call.
    virtual QString host() const = 0;
    /// Puts a new router address into the router address box.
    virtual void setRouterAddress(const QString &address) = 0;
    virtual Pages::RouterInterfaces &routerInterfaces() = 0;
    virtual App::Options &options() = 0;
    /// The settings as loaded; saved from here at every close attempt.
    virtual Settings::Values &settings() = 0;
    /// The character that masked boxes show.
    virtual QChar passwordMask() const = 0;
    virtual void setUpdateEnabled(bool enabled) = 0;
    /// Whether `page` is the page on view.
    virtual bool isActivePage(const QWidget *page) const = 0;
    /// A periodic read got its answer: " Ready" replaces the router-error text, and only that text.
    virtual void routerAnswered() = 0;
    /// The firmware and description labels of the System page, for the saved debug log's header.
    virtual RouterIdentity routerIdentity() const = 0;
};

/// A page of the main window whose contents a later update fills.
class PageWidget : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    /// The page's update routine, run by the dispatcher; pages without one do nothing.
    virtual QCoro::Task<> update(Caller caller) = 0;
};

/// Sets every control named in `result` that has a new text (labels, edits, group box titles, with
/// their colours), fills or extends the panes listed (a large table in slices, see `FillPane`), then
/// shows the status and beeps when asked. False when the decisive read failed or the page went away
/// while a pane was filling.
QCoro::Task<bool> applyPageResult(PageHost &host, QWidget *page, Pages::PageResult result);

// Page factories, in tab order. Each returns nullptr while its page is not built; the window then
// shows an empty page with the caption.
PageWidget *makeQuotaPage(PageHost &host);
PageWidget *makeAdslPage(PageHost &host);
PageWidget *makeHistoryPage(PageHost &host);
PageWidget *makeInterfacesPage(PageHost &host);
PageWidget *makeIpPage(PageHost &host);
PageWidget *makeIcmpPage(PageHost &host);
PageWidget *makeTcpPage(PageHost &host);
PageWidget *makeUdpPage(PageHost &host);
PageWidget *makeSnmpPage(PageHost &host);
PageWidget *makeMiscPage(PageHost &host);
PageWidget *makeDebugPage(PageHost &host);

} // namespace Ui
