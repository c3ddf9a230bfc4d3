#pragma once

#include "localdb/EngineConnection.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

// An instance of the embedded engine in a temporary directory: <temp>/root/TEST holds the
// databases, <temp>/cards is a directory for backup files.
class LocalDbInstance {
public:
    LocalDbInstance();

    QString root() const;
    QString directory() const;  // the instance directory
    QString cards() const;
    QString card(const QString& name) const;  // a path in cards()
    QString databaseFile(const QString& name) const;

    // A database of `rows` rows of `rowBytes` random bytes each, in table t(id, payload).
    // `wal` puts it in write-ahead-log mode.
    void makeDatabase(const QString& name, int rows, int rowBytes = 100, bool wal = false) const;
    // A database of `rows` rows of text that compresses well, in table t(id, payload), with an
    // index on it.
    void makeCompressibleDatabase(const QString& name, int rows) const;

    // How the backups of connections made from now on write their sets (the engine's default:
    // compressed).
    void setCompression(localdb::operations::Compression compression) {
        compression_ = compression;
    }

    std::unique_ptr<localdb::EngineConnection> connect(const QString& database) const;

    // Runs one statement on a fresh connection to `database`; returns the failure text (UTF-8,
    // so that a test shows it readably), or empty text on success.
    std::string run(const QString& database, const QString& sql, int timeoutSeconds = 30) const;

private:
    QTemporaryDir temp_;
    localdb::operations::Compression compression_ = localdb::operations::Compression::On;
};

// What a test compares databases by.
namespace dbcheck {

QByteArray fileBytes(const QString& path);
// Row count and a digest of every row of table t, for comparing a restored database's data.
QString contentDigest(const QString& databaseFile);
QString integrityCheck(const QString& databaseFile);  // "ok" for a sound database
// Damages a sound database of makeDatabase so that it fails its integrity check: page 2, the
// root of table t, gets a page type no b-tree page has. Throws Failure when it cannot.
void damageTableRoot(const QString& databaseFile);
// SQL text of a statement's path: the quote character doubled.
QString literal(const QString& text);
QString bracketed(const QString& name);

}  // namespace dbcheck
