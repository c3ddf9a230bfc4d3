#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The texts the engine reports, worded as the database server words its own messages, so that
// the window shows what a user of the real server would see: in Simplified Chinese for a user
// whose locale is Chinese, in English otherwise (MessageTable.h holds both).
namespace localdb::messages {

enum class Statement { Backup, Restore, Verify };

// The second line of every failed BACKUP/RESTORE: "... is terminating abnormally."
QString terminating(Statement statement, const QString& message);

// Runs a statement's work and gives any failure of it the statement's second line. A time-out
// and a cancel are the client's own reports, not the statement's, and pass unchanged.
QStringList reportingTermination(Statement statement, const std::function<QStringList()>& work);

QString incorrectSyntax(const QString& nearText);        // 102
QString unclosedQuotation(const QString& afterText);     // 105
QString identifierTooLong(const QString& startingWith);  // 103
QString emptyIdentifier();                               // 1038
QString parameterMissing(int number);                    // 8178

QString cannotOpenDevice(const QString& device, const QString& osError);  // 3201
QString readFailed(const QString& device, const QString& osError);        // 3203
QString writeFailed(const QString& device, const QString& osError);       // 3202
QString databaseDoesNotExist(const QString& database);                    // 911
QString databaseIsRestoring(const QString& database);                     // 927
QString notADatabaseFile(const QString& file);                            // 5172
QString exclusiveAccess();                                                // 3101
QString otherDatabase(const QString& existingDatabase);                   // 3154
QString incorrectlyFormed(const QString& device);                         // 3241
QString damagedTail(const QString& device);                               // 3266
QString damagedPage(const QString& database);                             // 3183
QString backupSetDamaged();                                               // 3189
// A card that ends inside its first set: its read ran out of bytes.
QString cardCutShort(const QString& device);  // 3203
// The time-out and the cancel are the client's own reports, not the server's messages. The
// time-out keeps the client library's wording in every language; the cancel, which a user's own
// stop brings, is told in the user's language.
QString queryTimeout();
// A database in write-ahead-log mode whose log index cannot be shared (a directory the engine
// may not write into).
QString logIndexUnavailable(const QString& file);
QString operationCanceled();  // the client cancelled the statement

QString instanceDoesNotExist();  // connection to an instance that has no directory

// A restore that cannot learn from the kernel whether anyone else has the database file open.
QString cannotMakeSureAlone(const QString& file);
// A restore over a database file that is a symbolic link.
QString databaseFileIsLink(const QString& file);

// The answer of RESTORE VERIFYONLY when the card checks out.
QString backupSetValid(int setNumber);  // 3262

// The informational messages of a statement that succeeded.
QStringList processed(Statement statement, const QString& database, const QString& logicalFile,
                      int setNumber, long long pages, long long bytes, long long milliseconds);

}  // namespace localdb::messages
