#pragma once

#include "catalogue/CatalogueTarget.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

class CommandRun;

// The server, database and login keys, read from the catalogue as the window's catalogue stage
// reads them. A failure is printed as the window's warning shows it, and gives nothing.
std::optional<catalogue::CatalogueTarget> readTarget(const CommandRun& run);

// The directory given on the command line, else the one the backup record file remembers for
// the database; empty when there is neither.
QString directoryFor(const QString& given, const QString& databaseName);

// Runs RESTORE VERIFYONLY on the card over the master connection, with no command time-out.
// Returns the server's messages; throws Failure with the server's text.
QStringList verifyCard(const catalogue::CatalogueTarget& target, const QString& cardPath);

}  // namespace cli
