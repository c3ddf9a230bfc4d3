#pragma once

#include "dataaccess/port/Connection.h"

#include <sql.h>
#include <mutex>
#include <optional>

namespace dataaccess {

// A connection through the ODBC driver manager, opened with an ODBC connection string.
// Text travels through the narrow calls as UTF-8.
class OdbcConnection final : public Connection {
public:
    struct Options {
        // Bounds the login; a server that accepts and never answers holds the caller for ever
        // otherwise.
        std::optional<int> loginTimeoutSeconds;
        // Hands the connection string to the driver through the wide call. Only for drivers with
        // wide entry points: for the others the driver manager narrows wide text byte by byte.
        bool wideConnectionString = false;
        // The driver's native error numbers are the server's message numbers (SQL Server's),
        // which tell what a failure was whatever the language of its text.
        bool serverMessageNumbers = false;
    };

    // Connects at once; throws Failure with the driver's (or driver manager's) text.
    explicit OdbcConnection(const QString& odbcConnectionString, Options options);
    explicit OdbcConnection(const QString& odbcConnectionString)
        : OdbcConnection(odbcConnectionString, Options{}) {}
    ~OdbcConnection() override;

    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    ResultSet query(const QString& sql, int timeoutSeconds) override;
    long long execute(const QString& sql, const std::vector<Value>& parameters,
                      int timeoutSeconds) override;
    QString identifierQuote() const override { return identifierQuote_; }
    QStringList messages() const override { return messages_; }
    // SQLCancel on the running statement's handle, from the thread that waits for it.
    void cancel() override;

private:
    friend class RunningStatement;
    // A server's progress reports ("N percent processed.") among the messages of one result.
    void notePercentDone(const QStringList& messages);

    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool serverMessageNumbers_ = false;
    std::mutex runningMutex_;
    SQLHSTMT running_ = SQL_NULL_HSTMT;  // the statement being executed, for cancel()
    QString identifierQuote_ = QStringLiteral("\"");
    QStringList messages_;
};

}  // namespace dataaccess
