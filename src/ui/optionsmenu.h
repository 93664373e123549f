#pragma once

#include <QObject>

class QMenu;

namespace App {
class Options;
}

namespace Ui {

/// The Options menu: its nine submenus, built from tables, and the marks that follow `App::Options`.
/// Every submenu gets `helpFilter` as event filter, so that F1 on it shows its topic.
class OptionsMenu final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsMenu)

public:
    OptionsMenu(QMenu *menu, App::Options &options, QObject *helpFilter);

    QMenu *menu() const { return m_menu; }
    /// Checks and enables the entries as the options stand.
    void syncOptionMarks();

private:
    /// "Start with the desktop": the autostart entry's switch, after the submenus.
    void addStartWithDesktop();

    QMenu *m_menu;
    App::Options &m_options;
};

} // namespace Ui
