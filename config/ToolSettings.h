#pragma once

#include <QString>

// The tool's own settings, in a file readable by its owner only:
// $XDG_CONFIG_HOME/backup-disk/settings.ini (~/.config when unset).
//
// Reading a missing file or key gives the default and creates nothing. Writing creates the
// directory (0700) and the file (0600) as needed. Reading the password tightens a file of
// ours that others may read back to 0600, since the password is the one secret it holds.
namespace config {

QString toolSettingsPath();

// The catalogue database's password; default empty. Never logged or shown.
QString cataloguePassword();
void setCataloguePassword(const QString& password);

// Root directory of the embedded engine's instances; default $XDG_DATA_HOME/backup-disk/localdb
// (~/.local/share when unset).
QString localDbRoot();
void setLocalDbRoot(const QString& directory);

// ODBC driver of the SQL Server route; default "FreeTDS".
QString sqlServerDriver();
void setSqlServerDriver(const QString& driver);

// Seconds a login to SQL Server may take; default 15. A value that is no whole number above
// zero gives the default: zero would let a login wait for ever.
int sqlServerLoginTimeout();
void setSqlServerLoginTimeout(int seconds);

// How the embedded engine's backups compress their cards. The default compresses every chunk that
// shrinks, on any device; "always" does the same (the value is still read and written); only
// false, no, off or 0 turn it off, for an uncompressed card written at the disk's own speed: a
// value mistyped keeps the default's smaller cards.
enum class CardCompression { AsTheDeviceAllows, Always, Off };
CardCompression localDbCompression();
void setLocalDbCompression(CardCompression compression);

// Where the failure of a scheduled backup is mailed (notice/mail); default empty: the user's
// own local mailbox.
QString failureMailAddress();
void setFailureMailAddress(const QString& address);
// The program that sends mail (notice/sendmail); default /usr/sbin/sendmail. No mail is sent
// where it does not exist.
QString sendmailProgram();
void setSendmailProgram(const QString& program);

// The directory of a database's last backup when the backup record file cannot hold it (see
// config::recordFileCanHold); empty when none is kept. Kept escaped (platform::escapedName), so
// that any name, a line end or bytes that are no UTF-8 included, reads back as itself.
QString keptDirectory(const QString& databaseName);
void setKeptDirectory(const QString& databaseName, const QString& directory);
// Forgets it, once the record file holds the directory again; a file or key that is not there
// is left so, and nothing is created.
void forgetKeptDirectory(const QString& databaseName);

// The directory of the scheduled run's cards, so that a backup made elsewhere does not move
// the nightly one; empty when none is set. Kept escaped as above.
QString scheduledDirectory();
void setScheduledDirectory(const QString& directory);

}  // namespace config
