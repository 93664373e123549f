/*
 * Passes notices to the desktop service as asynchronous Notify calls and turns the service's
 * signals back into Qt ones. The reply to a call brings the id the service chose. That id is filed
 * under the notice's subject, so that a later notice can replace it, and with the notice's page,
 * so that a click can be matched to it. The slots know a notice only by this id.
 */
#include "desktopnotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

namespace Notify {

namespace {

using namespace Qt::StringLiterals;

const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;
const QString Interface = u"org.freedesktop.Notifications"_s;
const QString DefaultAction = u"default"_s;

// The pair a notice belongs to: a recovery replaces the notice of its loss.
int subjectOf(Kind kind) {
    switch (kind) {
    case Kind::LinkDropped:
    case Kind::LinkRecovered:
        return 0;
    case Kind::RouterSilent:
    case Kind::RouterAnswering:
        return 1;
    case Kind::QuotaMark:
        return 2;
    case Kind::LineWeak:
    case Kind::LineRecovered:
        return 3;
    }
    // Reached only by a value outside the enumerators, since each listed kind returns inside the
    // switch.
    return 4;
}

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, Identity identity, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_identity(std::move(identity)) {
    if (!m_bus.isConnected())
        return;
    // Qt D-Bus connects bus signals by slot signature only.
    m_bus.connect(QString(), Path, Interface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QString(), Path, Interface, u"NotificationClosed"_s, this, SLOT(onClosed(uint, uint)));
}

bool DesktopNotifications::serviceAnswers() const {
    if (!m_bus.isConnected())
        return false;
    const QDBusConnectionInterface *busInterface = m_bus.interface();
    if (!busInterface)
        return false;
    if (busInterface->isServiceRegistered(Service).value())
        return true;
    // A service that the bus starts on demand need not be registered yet, but its name is among
    // the activatable ones.
    const QDBusReply<QStringList> activatable = busInterface->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(Service);
}

void DesktopNotifications::show(const Notice &notice) {
    QVariantMap hints;
    hints.insert(u"category"_s, notice.kind == Kind::QuotaMark ? u"transfer"_s : u"network"_s);
    if (!m_identity.desktopEntry.isEmpty())
        hints.insert(u"desktop-entry"_s, m_identity.desktopEntry);
    if (!m_identity.iconPath.isEmpty())
        hints.insert(u"image-path"_s, QUrl::fromLocalFile(m_identity.iconPath).toString());
    const int subject = subjectOf(notice.kind);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, u"Notify"_s);
    // The second argument is the id to replace, 0 meaning a new notice: if a drop was given id 7,
    // the recovery goes out with 7. Actions are listed as key, then label, and -1 leaves the
    // display time to the service.
    call << m_identity.appName << m_lastBySubject.value(subject, 0u) << m_identity.iconName << notice.title
         << notice.body << QStringList{DefaultAction, u"Open"_s} << hints << -1;
    // The watcher is a child of this object, so a call still pending at destruction cannot run the
    // handler afterwards.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice, subject](QDBusPendingCallWatcher *finished) {
                // Deletion is deferred because the watcher is still emitting the signal that runs
                // this handler.
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // On an error both tables stay as they were, so the next notice of this subject
                // still names the last one accepted.
                if (reply.isError()) {
                    Q_EMIT failed(notice, reply.error().message());
                    return;
                }
                const uint id = reply.value();
                // If the service keeps the id for a replacement, this overwrites the old page with
                // that of the newer notice.
                m_pages.insert(id, notice.page);
                m_lastBySubject.insert(subject, id);
                Q_EMIT shown(id, notice.page);
            });
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action) {
    // Every client of the service hears every action: only our own notices count.
    const auto page = m_pages.constFind(id);
    if (page != m_pages.constEnd() && action == DefaultAction)
        Q_EMIT activated(*page);
}

// Drops only the page; m_lastBySubject keeps the id. Ids of other programs' notices are not in the
// table, so removing them changes nothing.
void DesktopNotifications::onClosed(uint id, uint) {
    m_pages.remove(id);
}

} // namespace Notify
