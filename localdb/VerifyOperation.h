#pragma once

#include <QString>
#include <QStringList>

namespace localdb {

class Deadline;

// RESTORE VERIFYONLY FROM DISK = 'device': checks that the file is a backup file whose every
// set is whole and matches its checksum, and that the database of the first set opens and
// passes SQLite's integrity check. That check runs on a copy in a temporary directory outside
// the instance, so nothing of the instance changes. Returns "The backup set on file 1 is
// valid."; throws Failure with the server's text.
QStringList verifyBackup(const QString& instanceDirectory, const QString& device,
                         const Deadline& deadline);

}  // namespace localdb
