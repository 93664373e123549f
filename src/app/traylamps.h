#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/colour.h"

namespace Snmp {
class Client;
}

namespace App {

/// The colour of the third lamp (`QuotaLampColour`).
using LampColour = Palette::Colour;

/// The quota lamp for the quota bar's position: `Palette::quotaColour`.
LampColour QuotaLampColour(int barPosition);

/// Two lamp pictures shown in turn every 800 ms, and the `TrayLampState` that names the pair.
struct LampPair {
    QString first;  ///< picture name, e.g. "G-G-G"
    QString second; ///< e.g. "G-N-G"
    QString state;  ///< `TrayLampState` while the pair is loaded
    friend bool operator==(const LampPair &, const LampPair &) = default;
};

/// The pair for a WAN status read: "1" up (with the quota lamp), "2" down, "3" testing, a failed
/// read the no-answer pair; any other value, the empty one included, none.
std::optional<LampPair> LampPairFor(bool readOk, QByteArrayView status, LampColour quota);

/// The nine lamp pictures, by name.
inline constexpr const char *LampPictureNames[] = {"G-G-G", "G-G-Y", "G-G-R", "G-N-G", "G-N-Y",
                                                   "G-N-R", "Y-Y-Y", "R-R-R", "N-N-N"};
/// Resource path of a lamp picture: ":/lamps/<name>.svg".
QString LampPicturePath(const QString &name);
/// Resource path of the program's own icon: ":/velmora.svg".
QString ProgramIconPath();

/// The tray icon's tip: "Velmora Utility", a line break, "Quota left " and `QuotaRemaining_Label`.
QString TrayTipText(const QString &QuotaRemaining_Label);

/// What one `Tray_Timer` tick asks of the window.
struct TrayTick {
    bool ran = true; ///< false: the previous tick had not ended; nothing done
    LampColour quota = LampColour::Green;
    std::optional<LampPair>
        reload;          ///< load this pair (animation off, list emptied, both added, animation on)
    int interval = 5000; ///< `Tray_Timer`'s interval from now on
};

/// The tray's lamp logic. The window owns `Tray_Timer` and the tray icon; on each tick it first runs
/// the quota display update with the timer as caller, then `Tray_TimerTimer` with the bar's position.
class TrayLamps {
public:
    /// `TrayLampState`: "------" at start, "-----" after entering the tray, else the loaded pair's name.
    QString TrayLampState() const { return m_state; }
    /// The pair now loaded, if any.
    const std::optional<LampPair> &pair() const { return m_pair; }

    /// The tray part of `EnterTray`: no pair loaded; the timer's first tick after this many ms.
    int EnterTray();
    /// One tick: the quota lamp from `barPosition`, then (while `trayActive`) the WAN link status
    /// read at `WanIndex`, then the pair to load when it differs from the one loaded.
    QCoro::Task<TrayTick> Tray_TimerTimer(Snmp::Client &client, QByteArray community, QString host,
                                          QByteArray WanIndex, int barPosition, bool trayActive);

    /// The resource path of the picture to show at animation step `frame` (0, 1, 2, ...): the pair's
    /// two in turn, or the program's own icon while no pair is loaded, so the program stays reachable.
    QString picture(int frame) const;

private:
    QString m_state = QStringLiteral("------");
    std::optional<LampPair> m_pair;
    bool m_ticking = false;
};

} // namespace App
