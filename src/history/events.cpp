#include "events.h"

namespace History {

QString kindName(EventKind kind) {
    switch (kind) {
    case EventKind::AdslLoss:
        return QStringLiteral("adsl-loss");
    case EventKind::PppLoss:
        return QStringLiteral("ppp-loss");
    case EventKind::RouterRestart:
        return QStringLiteral("router-restart");
    case EventKind::NoAnswer:
        return QStringLiteral("no-answer");
    case EventKind::Recovery:
        return QStringLiteral("recovery");
    case EventKind::FailedReading:
        return QStringLiteral("failed-reading");
    case EventKind::LocalFailure:
        return QStringLiteral("local-failure");
    }
    return {};
}

std::optional<EventKind> kindFromName(QStringView name) {
    for (const EventKind kind : AllEventKinds) {
        if (name == kindName(kind))
            return kind;
    }
    return std::nullopt;
}

QString kindText(EventKind kind) {
    switch (kind) {
    case EventKind::AdslLoss:
        return QStringLiteral("ADSL line lost");
    case EventKind::PppLoss:
        return QStringLiteral("PPP link lost (line up)");
    case EventKind::RouterRestart:
        return QStringLiteral("Router restarted");
    case EventKind::NoAnswer:
        return QStringLiteral("Router not answering");
    case EventKind::Recovery:
        return QStringLiteral("Recovered");
    case EventKind::FailedReading:
        return QStringLiteral("Reading failed");
    case EventKind::LocalFailure:
        return QStringLiteral("Not read (fault on this computer)");
    }
    return {};
}

bool isDrop(EventKind kind) {
    return kind == EventKind::AdslLoss || kind == EventKind::PppLoss || kind == EventKind::RouterRestart ||
           kind == EventKind::NoAnswer;
}

QList<Event> EventClassifier::step(const Reading &reading) {
    QList<Event> events;
    // The router was not asked: nothing is known of it, so no outage begins or ends here. Once per
    // run, so that the record shows the gap and whose it was.
    if (!reading.localFailure.isEmpty()) {
        if (!m_local)
            events.append(Event{reading.at, EventKind::LocalFailure, {}, {}, reading.localFailure, false});
        m_local = true;
        return events;
    }
    m_local = false;
    if (!reading.answered) {
        if (!m_open) {
            m_open = EventKind::NoAnswer;
            m_openSince = reading.at;
            events.append(Event{reading.at, EventKind::NoAnswer, {}, {}, {}, false});
        }
        return events;
    }

    // The uptime went back: the router restarted since the last answer.
    const bool restarted = reading.uptimeTicks && m_lastUptime && *reading.uptimeTicks < *m_lastUptime;
    if (reading.uptimeTicks)
        m_lastUptime = reading.uptimeTicks;
    if (restarted) {
        std::int64_t bootAt = reading.at - static_cast<std::int64_t>(*reading.uptimeTicks / 100);
        if (bootAt < m_lastAnsweredAt)
            bootAt = m_lastAnsweredAt;
        if (m_open == EventKind::NoAnswer) {
            m_open = EventKind::RouterRestart;
            events.append(Event{bootAt, EventKind::RouterRestart, {}, {}, {}, true});
        } else if (!m_open) {
            m_open = EventKind::RouterRestart;
            m_openSince = bootAt;
            events.append(Event{bootAt, EventKind::RouterRestart, {}, {}, {}, false});
        }
    }
    m_lastAnsweredAt = reading.at;

    const bool lineUp = reading.lineStatus && *reading.lineStatus == QLatin1String("Showtime");
    // A PPP state that could not be read counts as up while the line is: only a read "down" is a loss.
    const bool pppUp = !reading.pppStatus || *reading.pppStatus == 1;
    if (!lineUp && reading.lineStatus) {
        if (!m_open) {
            m_open = EventKind::AdslLoss;
            m_openSince = reading.at;
            events.append(Event{reading.at, EventKind::AdslLoss, {}, {}, *reading.lineStatus, false});
        }
    } else if (lineUp && !pppUp) {
        if (!m_open) {
            m_open = EventKind::PppLoss;
            m_openSince = reading.at;
            events.append(Event{reading.at, EventKind::PppLoss, {}, {}, {}, false});
        }
    } else if (lineUp && m_open) {
        events.append(Event{reading.at, EventKind::Recovery, reading.at - m_openSince, m_open, {}, false});
        m_open.reset();
    }
    // Once per run of partial readings: a figure the router never gives does not flood the events.
    if (reading.partial && !m_partial)
        events.append(Event{reading.at, EventKind::FailedReading, {}, {}, {}, false});
    m_partial = reading.partial;
    return events;
}

} // namespace History
