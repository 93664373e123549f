#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace Tasks {

/// Runs `work` on a thread of the global pool; the future holds what it returns, or the exception it
/// threw. A coroutine awaits the future (`co_await future`, <qcoro/qcorofuture.h>) and goes on in its
/// own thread, so a long computation (laying out a table of a hundred thousand cells) never holds up
/// the event loop. `work` must own everything it touches: give it copies, not references to objects
/// the caller's thread may change or destroy meanwhile. Keep the future in a named variable: awaiting
/// a temporary made in the same expression is what some compilers still get wrong.
template <typename Work> QFuture<std::invoke_result_t<Work>> OffThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    static_assert(!std::is_void_v<Result>, "OffThread returns what the work computes");
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace Tasks
