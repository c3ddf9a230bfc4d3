#pragma once

#include <QString>

// The texts through which the tool reaches the suite's catalogue database and its SQL Server.
namespace catalogue {

// <program directory>data/VESKAR.mdb, with exactly one separator between the parts.
QString cataloguePath();

// The catalogue through the ODBC data source "corvane", read when the window is shown.
QString catalogueOdbcConnectionString(const QString& password, const QString& path);

// The catalogue file itself, opened by the exit update.
QString catalogueJetConnectionString(const QString& path);

// SQL Server, the target database: the login fragment is pasted unchanged (a run of pairs each
// ending in ";", or empty).
QString targetConnectionString(const QString& loginFragment, const QString& database,
                               const QString& server);

// SQL Server, its master database (where a restore runs).
QString masterConnectionString(const QString& loginFragment, const QString& server);

// The rows of table path that name this server.
QString serverRowsStatement(const QString& serverName);

// Throws Failure when the login fragment does not read as whole pairs on its own (a quote that
// is never closed), as its value would take the keys after it in the connection strings. The
// message leaves the fragment out: it holds the password.
void checkLoginFragment(const QString& fragment);

// Throws Failure when the target database name cannot serve as a file name in the program
// directory (the backup record file is named after it).
void checkTargetDatabaseName(const QString& name);

}  // namespace catalogue
