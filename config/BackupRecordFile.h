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

// Writes the four keys in order; a failing write stops the rest and throws.
void writeBackupRecord(const BackupRecord& record);

// Today's date in the user's short date format, as the regional settings gave it when the
// program started.
QString shortDateToday();

}  // namespace config
