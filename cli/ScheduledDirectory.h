#pragma once

#include <QJsonObject>
#include <QString>

// The scheduled run's own directory (config::scheduledDirectory), as status and check-setup
// show it.
namespace cli {

// One line, the name escaped as platform::escapedName escapes it; says when none is set.
QString scheduledDirectoryLine();

// "scheduled_directory": the directory, or null when none is set (see insertName for a name
// that is no UTF-8).
void insertScheduledDirectory(QJsonObject& object);

}  // namespace cli
