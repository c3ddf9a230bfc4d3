#pragma once

#include "dataaccess/Connection.h"

#include <QString>
#include <optional>
#include <vector>

namespace localdb::server {

// The one statement the engine runs:
//   BACKUP DATABASE name TO DISK = 'path'   or   RESTORE DATABASE name FROM DISK = 'path'
//   or   RESTORE VERIFYONLY FROM DISK = 'path' (no database: `database` stays empty)
// with an optional ";". The name is a regular identifier, [delimited] or "delimited"; the path a
// 'string' or N'string'. Either may be a ? marker, taken from the parameters in order.
struct Statement {
    enum class Kind { Backup, Restore, VerifyOnly };
    Kind kind;
    QString database;
    QString device;
};

// nullopt for a batch with nothing in it but blanks and comments. Throws Failure with the
// server's text ("Incorrect syntax near '...'." and the like) for anything else.
std::optional<Statement> parseStatement(const QString& sql,
                                        const std::vector<dataaccess::Value>& parameters);

}  // namespace localdb::server
