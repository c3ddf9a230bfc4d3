#pragma once

#include <QString>

// The statements the window sends, for the database `name` and the backup file `path`.
QString backupSql(const QString& name, const QString& path);
QString restoreSql(const QString& name, const QString& path);
