#pragma once

#include "core/Operation.h"
#include "platform/UserLanguage.h"

#include <QString>

// What the window's boxes and the command line's lines both say. The window speaks Chinese, as
// its design does; the command line passes the user's language (platform::userLanguage()).
namespace texts {

using platform::Language;

QString backupQuestion(const QString& databaseName);
QString restoreQuestion(const QString& databaseName, Language language = Language::Chinese);
QString backupDone(const QString& databaseName, Language language = Language::Chinese);
QString restoreDone(const QString& databaseName, Language language = Language::Chinese);
// A card of the new card's name is there already.
QString cardNameTaken(Language language = Language::Chinese);
// Put before the failure's own text when the backup record file cannot be written.
QString recordFailurePrefix(Language language = Language::Chinese);

// No directory given, and the backup record file remembers none for the database.
QString noDirectoryRemembered(const QString& databaseName, Language language = Language::Chinese);

// Under the stop question: what stopping keeps.
QString whatStoppingKeeps(core::Operation operation);
// After a stop the user asked for: what was kept.
QString stoppedOnRequest(core::Operation operation, const QString& databaseName);

// A size as the window's hints and the command line's status give it: "512 字节",
// "16.0 KB（16,384 字节）" ("16.0 KB (16,384 bytes)"): 1024-based, one decimal, and the exact
// count.
QString readableSize(qint64 bytes, Language language = Language::Chinese);

}  // namespace texts
