#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace App {

/// SIGTERM and SIGINT as a Qt signal: the handler only writes the signal's number to a pipe whose
/// other end the event loop watches, so nothing but that write runs inside the handler. One per
/// process; the previous handlers come back when it goes.
class StopSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StopSignals)

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;
    /// Whether the pipe and the handlers were set up.
    bool ok() const { return m_notifier != nullptr; }

Q_SIGNALS:
    /// SIGTERM or SIGINT arrived.
    void stopRequested(int signal);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace App
