/*
 * Decides where a finished backup's directory is stored so that directoryFor finds it on a later
 * run without --dir. The three outcomes are tried in order, date alone, record file, tool's
 * settings, and the first that fits ends the function.
 */
#include "cli/DirectoryRecord.h"

#include "cli/CommandRun.h"
#include "cli/HelpText.h"
#include "common/Failure.h"
#include "config/BackupRecordFile.h"
#include "config/ToolSettings.h"
#include "core/OperationSteps.h"
#include "core/Texts.h"
#include "platform/FileNames.h"
#include "platform/Mounts.h"

namespace cli {

int recordDirectory(const CommandRun& run, const QString& databaseName, const QString& directory,
                    const QString& given, bool scheduled) {
    try {
        // A scheduled run with --dir, or with no directory set for it, goes on below and records
        // its directory like a manual run.
        if (scheduled && given.isEmpty() && !config::scheduledDirectory().isEmpty()) {
            // The directory stays the window's; the date still tells when the database was
            // last backed up.
            config::writeBackupDate(databaseName, config::shortDateToday());
            return kDone;
        }
        if (config::recordFileCanHold(directory)) {
            core::recordBackup(databaseName, platform::driveTextOf(directory), directory);
            return kDone;
        }
        // The path is escaped only in the notice; the settings get it unchanged.
        config::setKeptDirectory(databaseName, directory);
        // One line, whatever the name holds.
        run.print(inUserLanguage("The backup record file holds one line of code page 936 text "
                                 "only and cannot hold the directory %1; it is kept in the "
                                 "tool's settings %2, and the runs without --dir use it.",
                                 "备份记录文件只能存放一行代码页 936 的文字，记不下目录 %1；"
                                 "它记在工具设置 %2 中，以后不给 --dir 的运行都用它。")
                      .arg(platform::escapedName(directory), config::toolSettingsPath()));
        return kDone;
    } catch (...) {
        // The backup itself is already made here, so kFailed speaks of the record alone.
        return run.failed(texts::recordFailurePrefix(platform::userLanguage()) +
                          currentFailureText());
    }
}

}  // namespace cli
