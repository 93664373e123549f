#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {

/// The System page's controls: communication settings, router information and the writable objects.
class SystemPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemPage)

public:
    explicit SystemPage(QWidget *parent = nullptr);

    QLineEdit *IPaddress_Edit;
    QLineEdit *community_edit;
    QPushButton *GenSysInfoDeafults_But;
    QLabel *firmware_ver_label;
    QLabel *uptime_label;
    QLabel *RouterDesc_Label;
    QPushButton *CopyToClipBd_Butn;
    QLineEdit *Contact_Edit;
    QPushButton *SetContactBut;
    QLineEdit *Domain_Edit;
    QPushButton *SetDomainBut;
    QLineEdit *Location_Edit;
    QPushButton *SetLocationBut;
};

} // namespace Ui
