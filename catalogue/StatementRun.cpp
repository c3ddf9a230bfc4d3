/*
 * Runs one statement on its own thread and lets the starting thread wait for it, in an event loop
 * or by blocking. The worker stores the outcome and the finished flag under one mutex, then wakes
 * either kind of waiter. Waiting itself reports no failure; rethrowFailure hands it on afterwards.
 */
#include "catalogue/StatementRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

namespace catalogue {
namespace {

StatementWaiter& installedWaiter() {
    static StatementWaiter waiter;
    return waiter;
}

}  // namespace

StatementRun::StatementRun(Connection& connection, QString sql, std::function<void()> work)
    : connection_(connection), sql_(std::move(sql)), work_(std::move(work)) {
    // Started in the body, when every member is initialised, because runWork may use the mutex and
    // flags at once.
    worker_ = std::thread([this] { runWork(); });
}

StatementRun::~StatementRun() {
    worker_.join();
}

void StatementRun::runWork() {
    std::exception_ptr failure;
    try {
        work_();
    } catch (...) {
        // An exception leaving the thread function would end the program, so it is kept for
        // rethrowFailure.
        failure = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    failure_ = failure;
    finished_ = true;
    done_.notify_all();
    if (waiting_ != nullptr) {
        // Posted: the loop lives on the waiting thread.
        QMetaObject::invokeMethod(waiting_, "quit", Qt::QueuedConnection);
    }
}

void StatementRun::cancel() {
    // Under the lock, so that a late request never reaches the connection's next statement.
    const std::lock_guard lock(mutex_);
    if (!finished_) {
        connection_.cancel();
    }
}

bool StatementRun::finished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

void StatementRun::waitIn(QEventLoop& loop) {
    if (QCoreApplication::instance() == nullptr) {
        waitBlocking();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        waiting_ = &loop;
    }
    // A quit posted before exec starts stays queued and ends the loop once it runs.
    loop.exec();
    // The worker posts its quit under this lock, so later it finds null, never a loop already
    // destroyed.
    const std::lock_guard lock(mutex_);
    waiting_ = nullptr;
}

void StatementRun::waitBlocking() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
}

void StatementRun::rethrowFailure() const {
    const std::lock_guard lock(mutex_);
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void setStatementWaiter(StatementWaiter waiter) {
    installedWaiter() = std::move(waiter);
}

void awaitStatement(StatementRun& run) {
    if (const StatementWaiter& waiter = installedWaiter()) {
        waiter(run);
    }
    QEventLoop loop;
    run.waitIn(loop);  // returns at once when the waiter has waited already
}

}  // namespace catalogue
