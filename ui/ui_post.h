#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>

// Runs work on a detached worker thread, then hands its result to finish on the UI thread.
// The window is guarded: a result that arrives after the window is gone is dropped.
template <typename Window, typename Work, typename Finish>
void run_detached(Window *window, Work work, Finish finish)
{
    QPointer<Window> guard(window);
    std::thread([guard, work = std::move(work), finish = std::move(finish)]() mutable {
        std::optional<decltype(work())> result;
        try {
            result = work();
        } catch (...) {
            return; // a failed worker posts nothing; the window keeps what it shows
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, finish = std::move(finish), result = std::move(*result)]() mutable {
                if (guard)
                    finish(*guard, std::move(result));
            },
            Qt::QueuedConnection);
    }).detach();
}

// For workers that only look things up: their thread, and the programs it starts, yield the
// processor to the window (Linux keeps a nice value per thread, and children inherit it).
inline void lower_this_thread_priority() { ::setpriority(PRIO_PROCESS, ::gettid(), 10); }

// Hands one call to the window's thread from a worker that goes on working; dropped when the
// window is gone by then.
template <typename Window, typename Call>
void post_to_window(const QPointer<Window> &guard, Call call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, call = std::move(call)]() mutable {
            if (guard)
                call(*guard);
        },
        Qt::QueuedConnection);
}
