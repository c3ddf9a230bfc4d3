#pragma once

#include "catalogue/CatalogueTarget.h"
#include "dataaccess/Query.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

class CommandRun;

// The server, database and login keys, read from the catalogue as the window's catalogue stage
// reads them, saying so on a terminal. A failure is printed as the window's warning shows it,
// and gives nothing.
std::optional<catalogue::CatalogueTarget> readTarget(const CommandRun& run);

// The directory given on the command line; else, for the scheduled run, the one set for it in the
// tool's settings; else the directory of the database's last backup: the one the tool's settings
// keep when the backup record file could not hold it, or the one the record file remembers.
// Empty when there is none.
QString directoryFor(const QString& given, const QString& databaseName, bool scheduled = false);

// Has the server check cards: RESTORE VERIFYONLY over the master connection, with no command
// time-out. One login serves every card it checks, however many a retention or a status looks at.
class ServerVerify {
public:
    explicit ServerVerify(const catalogue::CatalogueTarget& target);
    // Returns the server's messages; throws Failure with the server's text.
    QStringList operator()(const QString& cardPath);

private:
    dataaccess::Query query_;
};

}  // namespace cli
