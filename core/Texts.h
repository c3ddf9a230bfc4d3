#pragma once

#include "core/Operation.h"

#include <QString>

// What the window's boxes and the command line's lines both say.
namespace texts {

QString backupQuestion(const QString& databaseName);
QString restoreQuestion(const QString& databaseName);
QString backupDone(const QString& databaseName);
QString restoreDone(const QString& databaseName);
// A card of the new card's name is there already.
QString cardNameTaken();
// Put before the failure's own text when the backup record file cannot be written.
QString recordFailurePrefix();

// No directory given, and the backup record file remembers none for the database.
QString noDirectoryRemembered(const QString& databaseName);

// Under the stop question: what stopping keeps.
QString whatStoppingKeeps(core::Operation operation);
// After a stop the user asked for: what was kept.
QString stoppedOnRequest(core::Operation operation, const QString& databaseName);

// A size as the window's hints and the command line's status give it: "512 字节",
// "16.0 KB（16,384 字节）": 1024-based, one decimal, and the exact count.
QString readableSize(qint64 bytes);

}  // namespace texts
