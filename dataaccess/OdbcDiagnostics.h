#pragma once

#include "common/Failure.h"

#include <sql.h>
#include <QString>
#include <QStringList>

namespace dataaccess {

// Collects the diagnostic records that ODBC calls leave on a handle, and tells errors from the
// informational messages (a server's progress reports, "changed database context", ...).
class OdbcDiagnostics {
public:
    // `serverMessageNumbers`: the driver's native error numbers are the server's message numbers
    // (the SQL Server driver's), and tell what a failure was.
    explicit OdbcDiagnostics(bool serverMessageNumbers = false)
        : serverMessageNumbers_(serverMessageNumbers) {}

    // Reads every record the last call left on the handle. `returnCode` is that call's result:
    // when it is SQL_ERROR the call failed even if its records look informational.
    void collect(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN returnCode);

    // Whether the last collect() found a record that is an error.
    bool lastCallFailed() const { return lastCallFailed_; }
    bool hasErrors() const { return !errors_.isEmpty(); }
    // The error texts exactly as the driver (or driver manager) wrote them, one per line.
    QString errorText() const { return errors_.join('\n'); }
    // The informational texts of every collect() so far, as the driver wrote them.
    const QStringList& messages() const { return messages_; }
    // The SQLSTATEs of the records of the last collect().
    const QStringList& lastStates() const { return lastStates_; }
    // The texts of every record of the last collect(), informational ones included.
    const QStringList& lastMessages() const { return lastMessages_; }

    // Throws Failure with the error texts when there were any, of the kind of the first error
    // whose SQLSTATE or message number tells one.
    void throwIfFailed() const;

    // The SQLSTATEs the last call left on the handle, read without recording anything.
    static QStringList peekStates(SQLSMALLINT handleType, SQLHANDLE handle);

private:
    QStringList errors_;
    QStringList messages_;
    QStringList lastStates_;
    QStringList lastMessages_;
    bool lastCallFailed_ = false;
    bool serverMessageNumbers_ = false;
    FailureKind failureKind_ = FailureKind::Other;
};

}  // namespace dataaccess
