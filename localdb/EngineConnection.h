#pragma once

#include "dataaccess/Connection.h"
#include "localdb/database/DatabaseLock.h"
#include "localdb/operations/BackupOperation.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

namespace localdb {

// A connection to one database of an instance of the embedded engine. It runs the server's
// BACKUP DATABASE, RESTORE DATABASE and RESTORE VERIFYONLY statements. While it is open it uses its
// current database, so a restore of that database from any other connection is refused, as the
// server refuses one of a database in use.
class EngineConnection final : public dataaccess::Connection {
public:
    // `database` empty means master; `compression` is how its backups write their sets. Throws
    // Failure when the instance does not exist.
    EngineConnection(QString instanceDirectory, QString database,
                     operations::Compression compression = operations::Compression::On);
    ~EngineConnection() override;

    dataaccess::ResultSet query(const QString& sql, int timeoutSeconds) override;
    long long execute(const QString& sql, const std::vector<dataaccess::Value>& parameters,
                      int timeoutSeconds) override;
    // The running statement stops at its next chunk.
    void cancel() override { cancelled_.store(true); }

    // The informational messages of the last statement ("Processed ... pages ..."); empty
    // after a failure.
    QStringList messages() const override { return messages_; }

    const QString& database() const { return database_; }
    const QString& instanceDirectory() const { return instanceDirectory_; }

private:
    QString instanceDirectory_;
    QString database_;
    operations::Compression compression_;
    std::unique_ptr<database::DatabaseLock> inUse_;
    QStringList messages_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace localdb
