#pragma once

#include <QString>

// The tool's own settings, in a file readable by its owner only:
// $XDG_CONFIG_HOME/backup-disk/settings.ini (~/.config when unset).
namespace config {

QString toolSettingsPath();

// The catalogue database's password; default empty. Never logged or shown.
QString cataloguePassword();

// Root directory of the embedded engine's instances; default $XDG_DATA_HOME/backup-disk/localdb.
QString localDbRoot();

// ODBC driver of the SQL Server route; default "FreeTDS".
QString sqlServerDriver();

// Seconds a login to SQL Server may take; default 15.
int sqlServerLoginTimeout();

}  // namespace config
