#pragma once

#include <QString>

// The backup record file: "<database>.ini" in the program directory.
namespace config {

QString backupRecordFilePath(const QString& databaseName);

// The directory of the last backup, empty when none is remembered.
QString rememberedDirectory(const QString& databaseName);

struct BackupRecord {
    QString databaseName;
    QString driveText;
    QString date;
    QString directory;
};

// Whether the record file can hold the directory so that it reads back as itself: the file is
// code page 936 text, one value a line, at most 2047 bytes a value.
bool recordFileCanHold(const QString& directory);

// Writes the four keys in order; a failing write stops the rest and throws.
void writeBackupRecord(const BackupRecord& record);

// Writes the database name and the date alone, as the record write does, leaving the drive and
// the directory (the window's) as they are: for a backup made into a directory of its own.
void writeBackupDate(const QString& databaseName, const QString& date);

// The date of the last backup the record file holds, empty when none.
QString recordedDate(const QString& databaseName);

// Today's date in the user's short date format, as the regional settings gave it when the
// program started.
QString shortDateToday();

}  // namespace config
