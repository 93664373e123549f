/*
 * Turns the WAN link status and the quota bar's position into a pair of lamp pictures. A tick
 * reports a pair only when its state name differs from the remembered one; `picture` then draws on
 * the pair stored by that tick. `EnterTray` clears this memory, so the next tick that finds a pair
 * reports it again.
 */
#include "traylamps.h"

#include "snmp/client.h"
#include "snmp/mib.h"

namespace App {

LampColour QuotaLampColour(int barPosition) {
    return Palette::quotaColour(barPosition);
}

std::optional<LampPair> LampPairFor(bool readOk, QByteArrayView status, LampColour quota) {
    if (!readOk)
        return LampPair{QStringLiteral("R-R-R"), QStringLiteral("N-N-N"), QStringLiteral("N-N-N")};
    if (status == "1") {
        switch (quota) {
        case LampColour::Green:
            return LampPair{QStringLiteral("G-G-G"), QStringLiteral("G-N-G"), QStringLiteral("G-G-G")};
        case LampColour::Yellow:
            return LampPair{QStringLiteral("G-G-Y"), QStringLiteral("G-N-Y"), QStringLiteral("G-G-Y")};
        case LampColour::Red:
            return LampPair{QStringLiteral("G-G-R"), QStringLiteral("G-N-R"), QStringLiteral("G-G-R")};
        }
    }
    if (status == "2")
        return LampPair{QStringLiteral("G-G-G"), QStringLiteral("R-R-R"), QStringLiteral("R-R-R")};
    if (status == "3")
        return LampPair{QStringLiteral("G-G-G"), QStringLiteral("Y-Y-Y"), QStringLiteral("Y-Y-Y")};
    // A status such as "5" gives no pair, so the tick leaves the loaded pair and its state as they
    // were.
    return std::nullopt;
}

QString LampPicturePath(const QString &name) {
    return QStringLiteral(":/lamps/") + name + QStringLiteral(".svg");
}

QString ProgramIconPath() {
    return QStringLiteral(":/velmora.svg");
}

QString TrayTipText(const QString &QuotaRemaining_Label) {
    return QStringLiteral("Velmora Utility\nQuota left ") + QuotaRemaining_Label;
}

int TrayLamps::EnterTray() {
    m_pair.reset();
    m_state = QStringLiteral("-----");
    return 500;
}

QCoro::Task<TrayTick> TrayLamps::Tray_TimerTimer(Snmp::Client &client, QByteArray community, QString host,
                                                 QByteArray WanIndex, int barPosition, bool trayActive) {
    TrayTick tick;
    if (m_ticking) {
        // `quota` keeps its default Green here, not a colour computed from `barPosition`.
        tick.ran = false;
        co_return tick;
    }
    tick.quota = QuotaLampColour(barPosition);
    if (!trayActive)
        co_return tick;
    // Set before the await, because another tick can enter while the SNMP read is suspended.
    m_ticking = true;
    const auto status =
        co_await client.SnmpGet(Snmp::Mib::instance(Snmp::Mib::ifOperStatus, WanIndex), community, host);
    m_ticking = false;
    const auto pair = LampPairFor(status.ok, status.value, tick.quota);
    // The state name is enough to tell pairs apart: "up" with a green quota and "down" both start
    // with G-G-G, but their states are G-G-G and R-R-R.
    if (pair && pair->state != m_state) {
        m_pair = pair;
        m_state = pair->state;
        tick.reload = pair;
    }
    co_return tick;
}

QString TrayLamps::picture(int frame) const {
    if (!m_pair)
        return ProgramIconPath();
    return LampPicturePath(frame % 2 == 0 ? m_pair->first : m_pair->second);
}

} // namespace App
