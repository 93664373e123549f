#pragma once

#include <QString>
#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

namespace Tasks {

/// Takes the text of an error that escaped a task nobody awaits.
using FailureReport = std::function<void(const QString &text)>;

/// The text of an exception: what() of a std::exception, else a general text.
QString ErrorText(std::exception_ptr error);

namespace Detail {

template <typename T> QCoro::Task<> awaitAndReport(QCoro::Task<T> task, FailureReport report) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        report(ErrorText(error));
}

} // namespace Detail

/// Lets `task` run on without awaiting it. A coroutine that nobody awaits keeps an exception to
/// itself and ends silently; here the exception's text goes to `report` instead. Every handler
/// started from a signal, a timer or start-up goes through this.
template <typename T> void StartDetached(QCoro::Task<T> task, FailureReport report) {
    Detail::awaitAndReport(std::move(task), std::move(report));
}

} // namespace Tasks
