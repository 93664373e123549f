#pragma once

#include <QWidget>

class QLabel;

namespace Ui {

/// The countdown window of the start-up mode probe: borderless, always on top, centred on the
/// desktop. The probe's own timer drives the number.
class TSplashForm final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSplashForm)

public:
    explicit TSplashForm(QWidget *parent = nullptr);

    /// Shows `seconds` in the countdown.
    void setCountdown(int seconds);
    /// The number the countdown shows.
    int countdown() const;

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label4;
    QLabel *Label5;
};

} // namespace Ui
