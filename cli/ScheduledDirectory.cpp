/*
 * Shows the scheduled backup's directory setting in two forms, a line of text and a JSON member.
 * Both read the setting anew at each call, and both show an unset directory openly instead of
 * leaving it out.
 */
#include "cli/ScheduledDirectory.h"

#include "cli/HelpText.h"
#include "cli/JsonNames.h"
#include "config/ToolSettings.h"
#include "platform/FileNames.h"

namespace cli {

QString scheduledDirectoryLine() {
    const QString directory = config::scheduledDirectory();
    return directory.isEmpty()
               ? inUserLanguage(
                     "Scheduled backup directory: not set, the scheduled backup uses "
                     "the last backup's directory",
                     "定时备份目录：没有设置，定时备份用上次备份的目录")
               : inUserLanguage("Scheduled backup directory: ", "定时备份目录：") +
                     platform::escapedName(directory);
}

void insertScheduledDirectory(QJsonObject& object) {
    const QString key = QStringLiteral("scheduled_directory");
    // Null goes in first because insertName puts nothing for an empty name; a directory that is
    // set overwrites it.
    object.insert(key, QJsonValue::Null);
    insertName(object, key, config::scheduledDirectory());
}

}  // namespace cli
