/*
 * Turns instance and database names into paths, and creates the directories and SQLite files
 * behind them. The lock file's path and the prefix for restore files both extend
 * databaseFilePath(), so they share its directory and encoded name. createInstance() makes the
 * directory before `master`, because SQLite creates a file but not the directory it lies in.
 */
#include "localdb/database/DatabaseFiles.h"

#include "common/Failure.h"
#include "localdb/io/OsError.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/FileNames.h"

#include <sqlite3.h>
#include <QCryptographicHash>
#include <QDir>
#include <cerrno>
#include <memory>

namespace localdb::database {
namespace {

// A shortened form has 180 + 1 + 16 = 197 characters at most, so it stays within this limit too.
constexpr qsizetype kMaxEncodedLength = 200;
constexpr qsizetype kKeptPrefixLength = 180;

// Compares ASCII ranges, so the locale has no say. '%' and '~' are not plain and get escaped,
// which keeps them free as marks of the encoding.
bool isPlain(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

}  // namespace

QString instanceDirectory(const QString& root, const QString& instance) {
    if (instance.isEmpty() || instance == u"." || instance == u".." || instance.contains(u'/') ||
        instance.contains(QChar(0))) {
        return {};
    }
    return QDir(root).filePath(instance);
}

QString encodeDatabaseName(const QString& name) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = name.toUtf8();
    QByteArray encoded;
    encoded.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isPlain(c)) {
            encoded += c;
        } else {
            // A plain char may be negative, which would make the shift give a negative index. Byte
            // 0xC3 gives 12 and 3, written "%C3".
            const auto b = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += hex[b >> 4];
            encoded += hex[b & 0xF];
        }
    }
    if (encoded.size() > kMaxEncodedLength) {
        // A '%' at index 179 has lost both digits, so 179 characters are kept; one at 178 has lost
        // its second digit, so 178 are. An escape starting at 177 ends at 179 and fits.
        qsizetype keep = kKeptPrefixLength;
        // Never cut a %XX in two.
        if (encoded[keep - 1] == '%') {
            keep -= 1;
        } else if (encoded[keep - 2] == '%') {
            keep -= 2;
        }
        // The digest covers the whole name, so long names that agree in the kept part still get
        // different endings.
        const QByteArray digest =
            QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(16);
        encoded = encoded.left(keep) + '~' + digest;
    }
    return QString::fromLatin1(encoded);
}

QString databaseFilePath(const QString& instanceDirectory, const QString& name) {
    return QDir(instanceDirectory).filePath(encodeDatabaseName(name) + QStringLiteral(".mdf"));
}

// The encoding writes '.' as %2E, so a database called "a.mdf.lock" cannot take the lock file of
// database "a".
QString lockFilePath(const QString& instanceDirectory, const QString& name) {
    return databaseFilePath(instanceDirectory, name) + QStringLiteral(".lock");
}

QString restoreFilePrefix(const QString& instanceDirectory, const QString& name) {
    return databaseFilePath(instanceDirectory, name) + QStringLiteral(".restore-");
}

// QDir::filePath() returns an absolute path unchanged.
QString devicePath(const QString& instanceDirectory, const QString& device) {
    return QDir(instanceDirectory).filePath(device);
}

void refuseCutShortNames(const QString& database, const QString& device) {
    if (database.contains(QChar(0)) || device.contains(QChar(0))) {
        throw Failure(messages::cannotOpenDevice(device, io::osErrorText(EINVAL)));
    }
}

void createInstance(const QString& instanceDirectory) {
    // mkpath() also succeeds when the directory is already there.
    if (!QDir().mkpath(instanceDirectory)) {
        throw Failure(
            QStringLiteral("Cannot create the instance directory '%1'.").arg(instanceDirectory));
    }
    createDatabase(instanceDirectory, QStringLiteral("master"));
}

void createDatabase(const QString& instanceDirectory, const QString& name) {
    const QByteArray path = platform::fileNameBytes(databaseFilePath(instanceDirectory, name));
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands back a handle even when the open fails. It is owned before `rc` is
    // tested, so it is closed on each way out and still open when the error text is read from it.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    // Writing the header page makes the file a database of its own right away.
    if (rc != SQLITE_OK ||
        sqlite3_exec(raw, "PRAGMA user_version = 0", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw Failure(QStringLiteral("Cannot create database '%1': %2")
                          .arg(name, QString::fromUtf8(sqlite3_errmsg(raw))));
    }
}

}  // namespace localdb::database
