#pragma once

#include "ui/pagehost.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Ui {

/// The Misc page: the computer's and the router's addresses, the router address change, the
/// password change, the event log and their shared progress pane.
class MiscPage final : public PageWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MiscPage)

public:
    explicit MiscPage(PageHost &host, QWidget *parent = nullptr);
    ~MiscPage() override;

    /// `MiscEnter`, then the refresh `MiscClick`.
    QCoro::Task<> update(Caller caller) override;
    /// The Misc tab is shown: Update disabled, the page's help context.
    void MiscEnter();
    /// The refresh: the default directory, the router's LAN address, the computer's address, the
    /// current password.
    QCoro::Task<> MiscClick();
    /// "Set value" of the router address.
    QCoro::Task<> ChangeIP_ButClick();
    /// The directory box's change: its tip shows its text.
    void DirectoryEditChange();
    /// Opens the folder chooser of the directory box.
    void chooseDirectory();

    /// How long the computer's address may take to find.
    static constexpr std::chrono::milliseconds ComputerAddressBound{2000};

    QLineEdit *PCIP_Edit;
    QLineEdit *CurrentIP_Edit;
    QLineEdit *NewIP_Edit;
    QPushButton *ChangeIP_But;
    QLineEdit *CurPwd_Edit;
    QLineEdit *NewPwd_Edit;
    QPushButton *SetPwd_But;
    QLineEdit *DirectoryEdit;
    QPushButton *TelnetEventLog_But;
    QPlainTextEdit *Status_Memo;

private:
    PageHost &m_host;
    bool m_refreshing = false;
    bool m_changing = false;
};

} // namespace Ui
