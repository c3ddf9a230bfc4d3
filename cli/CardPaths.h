#pragma once

#include <QString>

// The directory and the card a subcommand is given, checked before any statement runs, so that
// a wrong path gets a message of its own rather than a server's.
namespace cli {

// The full path, in the form the system reports it (symbolic links resolved), of a directory
// that exists and can be read. Throws Failure with a text that names the directory otherwise.
QString existingDirectory(const QString& given);

// The full path of a card file that exists, is a regular file and can be read. Throws Failure
// with a text that names the path otherwise.
QString existingCard(const QString& given);

}  // namespace cli
