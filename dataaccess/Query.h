#pragma once

#include "dataaccess/port/Connection.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace dataaccess {

// The query component of the window: a connection string, a statement, and the rows the
// statement returned. It holds its own connection from the first Open or Execute until its
// connection string changes or it is released.
class Query {
public:
    static constexpr int kDefaultCommandTimeout = 30;

    explicit Query(QString name);
    ~Query();

    const QString& name() const { return name_; }

    // Only stored; a different string drops the connection. Refused while open.
    void setConnectionString(const QString& text);
    const QString& connectionString() const { return connectionString_; }

    // The statement text, a list of lines.
    void clearSql();
    void addSql(const QString& line);
    QString sql() const;

    void open();
    void close();
    bool isOpen() const { return open_; }
    bool hasConnection() const { return connection_ != nullptr; }

    // Current row's value as text; empty for NULL and when there is no row.
    QString fieldAsText(const QString& column) const;

    // Begins editing the current row (a new row when there is none).
    void edit();
    // Sets a column from text: a character column takes it as it is; for any other kind of
    // column the empty text stores NULL.
    void setFieldText(const QString& column, const QString& text);
    // Stores the edited row: an update matched by the row's original values, or an insert.
    void post();

    void execSql();  // a statement that returns no rows
    // The server's informational messages of the last execSql(); empty once released.
    QStringList messages() const;

    // Frees the connection; the query is not used again (any later use fails).
    void release();
    bool isReleased() const { return released_; }

    void setCommandTimeout(int seconds) { commandTimeout_ = seconds; }

private:
    void ensureConnected();
    void ensureUsable() const;
    void ensureOpen() const;
    int columnIndex(const QString& column) const;
    bool hasCurrentRow() const { return currentRow_ < result_.rows.size(); }
    QString quotedIdentifier(const QString& name) const;
    void postUpdate();
    void postInsert();

    QString name_;
    QString connectionString_;
    QStringList sql_;
    std::unique_ptr<Connection> connection_;
    ResultSet result_;
    std::size_t currentRow_ = 0;
    bool open_ = false;
    bool released_ = false;
    int commandTimeout_ = kDefaultCommandTimeout;

    enum class EditState { Browse, Edit, Insert };
    EditState editState_ = EditState::Browse;
    Row editBuffer_;
    std::vector<bool> changed_;  // per column: set since edit() began
};

}  // namespace dataaccess
