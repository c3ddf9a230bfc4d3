/*
 * Keeps a small ini file for each database with its name, drive text, date and directory, read and
 * written through the private profile functions. What writeBackupRecord stores as the directory is
 * what rememberedDirectory reads, and either writer's date is what recordedDate reads, so section
 * and key names must agree between them. For a database name that can have no file, the readers
 * return an empty string and the writers throw. No writer asks recordFileCanHold, so a caller that
 * needs the directory to read back unchanged must ask it first.
 */
#include "config/BackupRecordFile.h"

#include "common/Failure.h"
#include "config/IniText.h"
#include "config/PrivateProfile.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QDate>
#include <QLocale>

namespace config {
namespace {

// The database name comes from the catalogue; with a "/" in it the record file would lie
// outside the program directory, so such a name has no record file.
bool namesAFileOfItsOwn(const QString& databaseName) {
    // A zero character is refused as well, since it would end the path early in a C file call.
    return !databaseName.contains(u'/') && !databaseName.contains(QChar(0));
}

}  // namespace

// Joins the name unchecked; the readers and writers here test it before they touch the file.
QString backupRecordFilePath(const QString& databaseName) {
    return platform::joinPath(platform::programDirectory(), databaseName + QStringLiteral(".ini"));
}

bool recordFileCanHold(const QString& directory) {
    // What getPrivateProfileString reads back at most.
    constexpr qsizetype kMaxValueBytes = 2047;
    if (platform::holdsForeignBytes(directory)) {
        return false;
    }
    const QByteArray bytes = platform::toCp936(directory);
    // The limit counts encoded bytes, not characters: a Chinese character takes two in this code
    // page, so 1023 of them (2046 bytes) fit and 1024 (2048 bytes) do not. Converting back and
    // comparing catches characters the code page lacks.
    return bytes.size() <= kMaxValueBytes && platform::fromCp936(bytes) == directory &&
           ini::canWrite(QStringLiteral("bflj01"), QStringLiteral("备份路径01"), directory);
}

QString rememberedDirectory(const QString& databaseName) {
    if (!namesAFileOfItsOwn(databaseName)) {
        return QString();
    }
    // The empty QString is the default, so a missing key looks the same as a name without a file.
    return getPrivateProfileString(QStringLiteral("bflj01"), QStringLiteral("备份路径01"),
                                   QString(), backupRecordFilePath(databaseName));
}

void writeBackupRecord(const BackupRecord& record) {
    const QString path = backupRecordFilePath(record.databaseName);
    // The path built above serves only as text for the message here; nothing is written under such
    // a name.
    if (!namesAFileOfItsOwn(record.databaseName)) {
        throw Failure(QStringLiteral("Unable to write to ") + path);
    }
    writePrivateProfileString(QStringLiteral("bfmc"), QStringLiteral("备份名称"),
                              record.databaseName, path);
    writePrivateProfileString(QStringLiteral("bflj"), QStringLiteral("备份路径"), record.driveText,
                              path);
    writePrivateProfileString(QStringLiteral("bfrq"), QStringLiteral("备份日期"), record.date,
                              path);
    // Written last, so when an earlier write throws, the file still holds the directory of the
    // previous backup.
    writePrivateProfileString(QStringLiteral("bflj01"), QStringLiteral("备份路径01"),
                              record.directory, path);
}

QString shortDateToday() {
    // Qt reads the regional settings once, when the application starts.
    return QLocale::system().toString(platform::localNow().date(), QLocale::ShortFormat);
}

// Uses the same sections and keys as writeBackupRecord; a change to one must be made in the other.
void writeBackupDate(const QString& databaseName, const QString& date) {
    const QString path = backupRecordFilePath(databaseName);
    if (!namesAFileOfItsOwn(databaseName)) {
        throw Failure(QStringLiteral("Unable to write to ") + path);
    }
    writePrivateProfileString(QStringLiteral("bfmc"), QStringLiteral("备份名称"), databaseName,
                              path);
    writePrivateProfileString(QStringLiteral("bfrq"), QStringLiteral("备份日期"), date, path);
}

QString recordedDate(const QString& databaseName) {
    if (!namesAFileOfItsOwn(databaseName)) {
        return QString();
    }
    // Gives the date back as the text that was written, in whatever format that was, without
    // parsing it.
    return getPrivateProfileString(QStringLiteral("bfrq"), QStringLiteral("备份日期"), QString(),
                                   backupRecordFilePath(databaseName));
}

}  // namespace config
