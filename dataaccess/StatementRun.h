#pragma once

#include "dataaccess/port/Connection.h"

#include <QString>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class QEventLoop;

namespace dataaccess {

// What ODBC calls a statement stopped on request (SQLSTATE HY008), and what a stop asked for
// before a statement was sent reports too, in the user's language (platform::userLanguage()).
QString operationCanceledText();

// One statement running on a worker thread of its own, login included, so that the thread that
// started it can keep its window alive meanwhile (a server that does not answer holds a login up
// for the whole login time-out). Only the worker uses the connection while the statement runs;
// the starting thread may only ask how far it has come, or cancel it.
class StatementRun {
public:
    // Starts `work` at once. It logs in if it must, tells `loggedIn` the connection, and runs the
    // statement on it.
    StatementRun(QString sql, std::function<void(StatementRun&)> work);
    // Waits for the worker.
    ~StatementRun();
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;

    const QString& sql() const { return sql_; }
    bool finished() const;
    // Percent done as the route reports it; -1 while it cannot tell, and during the login.
    int percentDone() const;
    // Bytes moved as the route reports them; -1 while it cannot tell, and during the login.
    long long bytesDone() const;
    // Whether the statement waits for a lock another program holds on its database.
    bool waitingForLock() const;
    // Asks the route to stop the statement; nothing once it has finished. A login cannot be
    // stopped: asked during one, the statement is not sent once the login is done.
    void cancel();

    // For the work, on the worker: the statement is about to run on `connection`, which a
    // cancel reaches from now on. Throws Failure ("Operation canceled") when a cancel came
    // during the login.
    void loggedIn(Connection& connection);

    // Runs `loop` until the statement has finished (returns at once when it already has).
    void waitIn(QEventLoop& loop);
    // Blocks the calling thread until the statement has finished.
    void waitBlocking();

    // Throws what the statement failed with, if it failed.
    void rethrowFailure() const;
    // Whether a cancel reached the statement: it was asked while the statement ran, or during
    // the login that then kept it from being sent. A login that failed on its own is not one.
    bool cancelReachedStatement() const;

private:
    void runWork();

    const QString sql_;
    std::function<void(StatementRun&)> work_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    Connection* connection_ = nullptr;  // once logged in
    bool cancelled_ = false;            // asked to stop during the login
    bool cancelReached_ = false;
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

// Waits for `run` by the installed waiter; returns only once the statement has finished.
void awaitStatement(StatementRun& run);

}  // namespace dataaccess
