#pragma once

#include "dataaccess/port/Connection.h"
#include "dataaccess/port/ConnectionString.h"

#include <QString>
#include <memory>
#include <optional>

namespace dataaccess {

// Opens the route the connection string's Provider names:
//   "MSDASQL.1"                ODBC data source (DSN), the Initial Catalog as its database file
//   "Microsoft.Jet.OLEDB.4.0"  the catalogue file itself (SQLite or Access driver by its format)
//   "SQLOLEDB.1"               (localdb)\NAME: the embedded engine; else SQL Server over ODBC
// Anything else fails with "Provider cannot be found. It may not be properly installed."
// A zero character anywhere fails before any route is opened: "The connection string holds a
// zero character."
std::unique_ptr<Connection> openConnection(const QString& connectionString);

// The instance a server name "(localdb)\NAME" names on the embedded engine; nothing for a
// server the engine does not stand for.
std::optional<QString> embeddedInstance(const QString& serverName);

}  // namespace dataaccess
