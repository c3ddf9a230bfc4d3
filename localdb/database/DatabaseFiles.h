#pragma once

#include <QString>

// Where an instance keeps its databases. Instance NAME of the data source "(localdb)\NAME" is
// the directory <root>/NAME; database D of it is the SQLite file <root>/NAME/<encoded D>.mdf,
// `master` included. Putting such a file there creates the database; nothing else lists them.
namespace localdb::database {

// <root>/NAME. An instance name is one plain path component: not empty, not "." or "..", and
// without "/" or NUL; anything else names no instance (returns empty).
QString instanceDirectory(const QString& root, const QString& instance);

// The file-name form of a database name: bytes of its UTF-8 outside [A-Za-z0-9_-] are written
// as %XX (upper-case hex), so every name gives one file name of its own, with no "." in it.
// A form longer than 200 bytes keeps its first 180 and adds "~" and 16 hex digits of the
// SHA-256 of the name, which keeps file names within the file system's limit.
QString encodeDatabaseName(const QString& name);

// <instance directory>/<encoded name>.mdf
QString databaseFilePath(const QString& instanceDirectory, const QString& name);

// Beside the database file: the lock every connection to the database shares, and the prefix
// of the temporary files a restore writes before it puts one in the database's place.
QString lockFilePath(const QString& instanceDirectory, const QString& name);
QString restoreFilePrefix(const QString& instanceDirectory, const QString& name);

// The file a BACKUP or RESTORE statement names: a relative path is taken from the instance
// directory, as the server takes one from its own backup directory.
QString devicePath(const QString& instanceDirectory, const QString& device);

// A statement's database name or backup file path holding NUL would be cut short where the
// operating system reads it, and name another file: it is refused as a name of wrong syntax,
// with the server's text for a device it cannot open. Throws Failure.
void refuseCutShortNames(const QString& database, const QString& device);

// Creates the instance directory with its master database (both kept when they exist).
void createInstance(const QString& instanceDirectory);

// Creates an empty database (kept when it exists). Throws Failure.
void createDatabase(const QString& instanceDirectory, const QString& name);

}  // namespace localdb::database
