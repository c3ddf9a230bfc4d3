#pragma once

#include "catalogue/Connection.h"

#include <QString>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class QEventLoop;

namespace catalogue {

// One statement running on a worker thread of its own, so that the thread that started it can
// keep its window alive meanwhile. Only the worker uses the connection while the statement
// runs; the starting thread may only ask how far it has come, or cancel it.
class StatementRun {
public:
    // Starts `work` (the statement, run on `connection`) at once.
    StatementRun(Connection& connection, QString sql, std::function<void()> work);
    // Waits for the worker.
    ~StatementRun();
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;

    const QString& sql() const { return sql_; }
    bool finished() const;
    // Percent done as the route reports it; -1 while it cannot tell.
    int percentDone() const { return connection_.percentDone(); }
    // Asks the route to stop the statement; nothing once it has finished.
    void cancel();

    // Runs `loop` until the statement has finished (returns at once when it already has).
    void waitIn(QEventLoop& loop);
    // Blocks the calling thread until the statement has finished.
    void waitBlocking();

    // Throws what the statement failed with, if it failed.
    void rethrowFailure() const;

private:
    void runWork();

    Connection& connection_;
    const QString sql_;
    std::function<void()> work_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    QEventLoop* waiting_ = nullptr;
    std::exception_ptr failure_;
    std::thread worker_;
};

// How the thread that started a statement waits for it. The window installs one that keeps
// itself painted and guarded; without one, a local event loop waits (or, with no application
// object, the thread blocks).
using StatementWaiter = std::function<void(StatementRun&)>;
void setStatementWaiter(StatementWaiter waiter);

// Waits for `run` by the installed waiter.
void awaitStatement(StatementRun& run);

}  // namespace catalogue
