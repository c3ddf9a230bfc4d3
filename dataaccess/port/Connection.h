#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace dataaccess {

using Value = std::optional<QString>;  // nullopt is SQL NULL
using Row = std::vector<Value>;

struct ColumnInfo {
    QString name;
    bool isText = true;      // character column (empty text may be stored), else any other kind
    bool comparable = true;  // its text form can locate the row again (not a binary column)
};

struct ResultSet {
    std::vector<ColumnInfo> columns;
    std::vector<Row> rows;
    QString baseTable;  // the table the rows come from, when the route can tell; else empty
};

// One open connection of one query. Every call is synchronous and throws Failure with the
// route's own diagnostic text.
class Connection {
public:
    virtual ~Connection() = default;

    // Runs a statement and fetches its first result's rows.
    virtual ResultSet query(const QString& sql, int timeoutSeconds) = 0;

    // Runs a statement that returns no rows, draining every result the server sends.
    // Returns the number of rows affected (-1 when unknown).
    virtual long long execute(const QString& sql, const std::vector<Value>& parameters,
                              int timeoutSeconds) = 0;

    // The server's informational messages of the last statement run by execute() (progress
    // reports and the like), in the order they came; those before a failure included.
    virtual QStringList messages() const { return {}; }

    // The character that delimits identifiers in this route's SQL.
    virtual QString identifierQuote() const { return QStringLiteral("\""); }

    // Called from another thread while a statement runs on this connection: stops it as soon as
    // the route can, and the statement then fails with the route's own text. Does nothing when
    // no statement runs.
    virtual void cancel() {}

    // How far the running (or last) statement has come, in percent; -1 while the route cannot
    // tell. Safe to read from any thread. A connection that wraps another answers for it.
    virtual int percentDone() const { return percentDone_.load(); }
    // How many bytes the running (or last) statement has moved; -1 while the route cannot tell.
    // As percentDone().
    virtual long long bytesDone() const { return bytesDone_.load(); }
    // Whether the running statement waits for a lock another program holds on its database.
    // As percentDone().
    virtual bool waitingForLock() const { return waitingForLock_.load(); }

protected:
    void reportPercentDone(int percent) { percentDone_.store(percent); }
    void reportBytesDone(long long bytes) { bytesDone_.store(bytes); }
    void reportWaitingForLock(bool waiting) { waitingForLock_.store(waiting); }

private:
    std::atomic<int> percentDone_{-1};
    std::atomic<long long> bytesDone_{-1};
    std::atomic<bool> waitingForLock_{false};
};

}  // namespace dataaccess
