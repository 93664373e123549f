#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

class QLabel;
class QWidget;

namespace Ui {

/// A small borderless notice in the middle of the screen while the start-up reads wait for a
/// router that may be slow or silent, so the program never looks dead before its window shows.
/// It appears `Delay` after start(), and goes when finish() is called, when the object goes, or
/// as soon as a dialog (a message box) is shown.
class StartupNotice final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartupNotice)

public:
    static constexpr std::chrono::milliseconds Delay{300};

    /// `text` is asked for when the notice appears (the settings are loaded by then).
    StartupNotice(QWidget *window, std::function<QString()> text);
    ~StartupNotice() override;

    void start();
    void finish();
    /// The notice on screen, or nullptr.
    QLabel *label() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void appear();

    QPointer<QWidget> m_window;
    std::function<QString()> m_text;
    QTimer m_timer;
    QPointer<QLabel> m_label;
    bool m_done = false;
};

} // namespace Ui
