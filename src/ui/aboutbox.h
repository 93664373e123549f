#pragma once

#include <QDialog>

#include "app/updatecheck.h"

class QFrame;
class QLabel;
class QPushButton;

namespace Ui {

/// "About Velmora Utility": the program's name, version and the maker's links, which the desktop opens.
class AboutBox final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutBox)

public:
    explicit AboutBox(const App::WebAddresses &addresses, QWidget *parent = nullptr);

    /// Opens `WebSiteAddress`.
    void WebSite_LabelClick();
    /// Opens "mailto:" + `ContactMailAddress`.
    void Email_LabelClick();
    /// Opens `RouterMakerSiteAddress`.
    void ProgramIconClick();

    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version_Label;
    QLabel *Email_Label;
    QLabel *WebSite_Label;
    QPushButton *OKButton;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The constructor's parts.
    QFrame *buildPanel();
    void buildHeading();
    void buildLinkLabels(QLabel *&emailCaption, QLabel *&webCaption);

    void FormActivate();

    App::WebAddresses m_addresses;
};

} // namespace Ui
