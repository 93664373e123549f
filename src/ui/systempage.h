#pragma once

#include "ui/pagehost.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {

/// The System page: communication settings, router information and the writable objects, with the
/// refresh, the "Set value" buttons, the real-time uptime and the copy to the clipboard.
class SystemPage final : public PageWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemPage)

public:
    explicit SystemPage(PageHost &host, QWidget *parent = nullptr);
    ~SystemPage() override;

    /// `GenSysInfoClick`.
    QCoro::Task<> update(Caller caller) override;
    /// The refresh: the router's description, firmware, uptime and writable objects.
    QCoro::Task<> GenSysInfoClick();
    /// "Set value" of row `row`: 0 contact, 1 domain, 2 location.
    QCoro::Task<> setSystemValue(int row);
    /// A tick of `Uptime_Timer`: the uptime, read while this page is on view.
    QCoro::Task<> Uptime_TimerTimer();
    /// "Copy to clipboard": the firmware and the description.
    void CopyToClipBd_ButnClick();
    /// "Reset defaults": the router address and community of the settings' advanced section.
    void GenSysInfoDeafults_ButClick();

    QLineEdit *IPaddress_Edit;
    QLineEdit *community_edit;
    QPushButton *GenSysInfoDeafults_But;
    QLabel *firmware_ver_label;
    QLabel *uptime_label;
    QLabel *RouterDesc_Label;
    QLabel *Profile_Label;
    QPushButton *CopyToClipBd_Butn;
    QLineEdit *Contact_Edit;
    QPushButton *SetContactBut;
    QLineEdit *Domain_Edit;
    QPushButton *SetDomainBut;
    QLineEdit *Location_Edit;
    QPushButton *SetLocationBut;

private:
    /// Chooses the router's profile (the setting, or detection for "auto") once per router address
    /// and shows it beside "Profile".
    QCoro::Task<> chooseProfile();

    PageHost &m_host;
    bool m_setting = false;
    bool m_uptimeReading = false;
};

} // namespace Ui
