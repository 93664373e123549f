#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace History {

/// What happened to the line. The first four are drops: each begins an outage that a `Recovery`
/// ends. `FailedReading` is a sample whose reads partly failed while the router answered;
/// `LocalFailure` one that could not be taken for a reason of this machine's.
enum class EventKind {
    AdslLoss,      ///< the ADSL line's status left "Showtime"
    PppLoss,       ///< the line stayed in Showtime but the PPP link went down
    RouterRestart, ///< the router's uptime went back: it restarted
    NoAnswer,      ///< the router did not answer at all
    Recovery,      ///< line and PPP up again after a drop; carries the outage's length and cause
    FailedReading, ///< the router answered, but some figures could not be read (once per run of such
                   ///< readings)
    LocalFailure,  ///< the router could not be asked: this process had no descriptor or memory to spare
                   ///< (once per run of such samplings); says nothing of the router or the line
};

/// Every kind, in the order above.
inline constexpr EventKind AllEventKinds[] = {
    EventKind::AdslLoss, EventKind::PppLoss,       EventKind::RouterRestart, EventKind::NoAnswer,
    EventKind::Recovery, EventKind::FailedReading, EventKind::LocalFailure};

/// The kind's name as stored and exported: "adsl-loss", "ppp-loss", "router-restart", "no-answer",
/// "recovery", "failed-reading", "local-failure".
QString kindName(EventKind kind);
/// The kind of a stored name; nothing for an unknown one.
std::optional<EventKind> kindFromName(QStringView name);
/// The kind as a person reads it: "ADSL line lost", "PPP link lost (line up)", "Router restarted",
/// "Router not answering", "Recovered", "Reading failed", "Not read (fault on this computer)".
QString kindText(EventKind kind);
/// Whether the kind begins an outage.
bool isDrop(EventKind kind);

/// One event of the line.
struct Event {
    std::int64_t at = 0; ///< seconds since 1970-01-01 UTC
    EventKind kind = EventKind::FailedReading;
    std::optional<std::int64_t> outageSeconds; ///< a drop once it ended, and its recovery
    std::optional<EventKind> cause;            ///< a recovery: the kind of drop it ends
    QString detail;                            ///< free text, e.g. the line status seen
    /// A restart found while a "no answer" drop is open: it is that drop's real kind, not a new
    /// drop. The store changes the open drop's kind instead of adding a row.
    bool amendsOpenDrop = false;
};

/// What one sampling of the router found, as far as the events need it.
struct Reading {
    std::int64_t at = 0;                      ///< seconds since 1970-01-01 UTC
    bool answered = false;                    ///< the router answered at least the uptime
    std::optional<QString> lineStatus;        ///< "Showtime", "Idle", "Initialising", ...
    std::optional<int> pppStatus;             ///< ifOperStatus of the PPP row: 1 up, 2 down
    std::optional<std::uint64_t> uptimeTicks; ///< sysUpTime, hundredths of a second
    bool partial = false;                     ///< some reads failed although the router answered
    /// Why the router could not be asked at all when the fault was this process's own (no descriptor,
    /// no memory); empty otherwise. Such a reading is not an unanswered one.
    QString localFailure = {};
};

/// Tells the drops apart from a sequence of readings: a pure state machine with no clock or store
/// of its own. Feed it every reading in time order; each step gives the events it found.
class EventClassifier {
public:
    QList<Event> step(const Reading &reading);

    /// Whether an outage is open, and of which kind.
    std::optional<EventKind> openDrop() const { return m_open; }

private:
    std::optional<EventKind> m_open;
    std::int64_t m_openSince = 0;
    std::optional<std::uint64_t> m_lastUptime;
    std::int64_t m_lastAnsweredAt = 0;
    bool m_partial = false;
    bool m_local = false;
};

} // namespace History
