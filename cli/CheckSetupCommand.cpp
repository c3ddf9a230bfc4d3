// backup-disk check-setup: after installing, what this machine still lacks for the tool to
// work, each with the step that mends it.
#include "catalogue/CatalogueStrings.h"
#include "catalogue/CatalogueTarget.h"
#include "cli/CardPaths.h"
#include "cli/CommandRun.h"
#include "cli/CommandTarget.h"
#include "cli/Commands.h"
#include "cli/FarSetupCheck.h"
#include "cli/HelpText.h"
#include "cli/SetupCheck.h"
#include "cli/WriteAccessChecks.h"
#include "common/Failure.h"
#include "config/BackupRecordFile.h"
#include "config/ModeFile.h"
#include "config/ScheduledRunRecord.h"
#include "config/ToolSettings.h"
#include "dataaccess/OdbcDataSources.h"
#include "dataaccess/Providers.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cli {
namespace {

// One name serves the lookup, the title of the check and the section shown in the mending text, so
// the advice always fits what was looked up.
const QString kDataSource = QStringLiteral("corvane");

// stat follows symbolic links, so a link to a regular file passes while a directory does not.
// access then asks whether the user running the tool may read it.
bool isReadableFile(const QString& path) {
    const QByteArray bytes = platform::fileNameBytes(path);
    struct stat status {};
    return ::stat(bytes.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(bytes.constData(), R_OK) == 0;
}

bool isDirectory(const QString& path) {
    struct stat status {};
    return ::stat(platform::fileNameBytes(path).constData(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

Check dataSourceCheck() {
    Check check(inUserLanguage("ODBC data source %1", "ODBC 数据源 %1").arg(kDataSource));
    // An empty driver name is the only sign that the source is not set up. Whether the driver
    // works is not tried here.
    const QString driver = dataaccess::dataSourceDriver(kDataSource);
    check.present = !driver.isEmpty();
    if (check.present) {
        check.finding = inUserLanguage("set up, driver: ", "已设置，驱动：") + driver;
        return check;
    }
    check.finding = inUserLanguage("not set up", "没有设置");
    check.mend = inUserLanguage(
                     "add to /etc/odbc.ini (every user) or ~/.odbc.ini (one user):\n"
                     "  [%1]\n"
                     "  Driver=MDBTools\n"
                     "(Driver names the Access driver of /etc/odbcinst.ini, see odbcinst -q -d; "
                     "the tool gives the catalogue's path, the data source need not)",
                     "在 /etc/odbc.ini（所有用户）或 ~/.odbc.ini（本用户）中加入：\n"
                     "  [%1]\n"
                     "  Driver=MDBTools\n"
                     "（Driver 写 /etc/odbcinst.ini 中 Access 驱动的名称，用 odbcinst -q -d 查看；"
                     "账套信息文件的位置由本工具给出，不必写在数据源里）")
                     .arg(kDataSource);
    return check;
}

// The catalogue file, and whether the tool can read the target from it.
Check catalogueCheck(std::optional<catalogue::CatalogueTarget>& target) {
    // target is set only when the catalogue was really read. On both failing paths it stays empty,
    // and the later checks take that as the sign that server and database are unknown.
    const QString path = catalogue::cataloguePath();
    Check check(inUserLanguage("The suite's catalogue", "账套信息文件"));
    // Tested apart from the reading, so that an absent file gets the advice to copy it rather than
    // advice about the driver and the password.
    if (!isReadableFile(path)) {
        check.finding =
            inUserLanguage("%1 does not exist or cannot be read", "%1 不存在或无法读取").arg(path);
        check.mend = inUserLanguage(
                         "copy the suite's catalogue VESKAR.mdb to %1, readable and writable by "
                         "the tool's users (group backup-disk, mode 664)",
                         "把管理系统的账套信息文件 VESKAR.mdb 复制到 %1，并让使用本工具的用户"
                         "可以读写它（所在组 backup-disk，权限 664）")
                         .arg(path);
        return check;
    }
    // A failure to read is a finding like the others: it is caught here, so the remaining checks
    // still run and the user sees the whole list at once.
    try {
        target = catalogue::readCatalogueTarget();
        check.present = true;
        check.finding = inUserLanguage("%1: server %2, database %3", "%1：服务器 %2，数据库 %3")
                            .arg(path, target->serverName, target->databaseName);
    } catch (...) {
        check.finding = inUserLanguage("%1 cannot be read: %2", "%1 读取失败：%2")
                            .arg(path, currentFailureText());
        check.mend =
            inUserLanguage(
                "set up the ODBC data source first; if it is, check that the catalogue is whole "
                "and that the catalogue password in the tool's settings is right "
                "(catalogue/password in %1)",
                "先补上 ODBC 数据源；若数据源已设置，检查账套信息文件是否完整、工具设置文件中的"
                "账套信息密码是否正确（%1 中的 catalogue/password）")
                .arg(config::toolSettingsPath());
    }
    return check;
}

// The engine's instance the catalogue names, when it names the embedded engine.
Check instanceCheck(const std::optional<catalogue::CatalogueTarget>& target) {
    Check check(inUserLanguage("The embedded engine's instance", "本机数据库引擎的实例"));
    // Without a target this is reported as missing too, so an unreadable catalogue shows up in two
    // entries; mending the first lets the second be judged.
    if (!target) {
        check.finding = inUserLanguage("which instance is known once the catalogue is read",
                                       "要先读到账套信息，才知道用哪个实例");
        check.mend = inUserLanguage("mend the catalogue first", "先补上账套信息文件");
        return check;
    }
    // No instance means the server name is not one of the embedded engine's. Nothing is then
    // needed on this machine, so the check counts as present.
    const auto instance = dataaccess::embeddedInstance(target->serverName);
    if (!instance) {
        check.present = true;
        check.finding = inUserLanguage(
                            "the catalogue names the database server %1, not the "
                            "embedded engine",
                            "账套信息指定的是数据库服务器 %1，不用本机引擎")
                            .arg(target->serverName);
        return check;
    }
    const QString directory = platform::joinPath(config::localDbRoot(), *instance);
    // The name is tested for being empty as well, since an empty one would leave only the
    // instances' root directory to look at, and its existence proves nothing about an instance.
    check.present = !instance->isEmpty() && isDirectory(directory);
    if (check.present) {
        check.finding = inUserLanguage("instance %1: %2", "实例 %1：%2").arg(*instance, directory);
        return check;
    }
    check.finding =
        inUserLanguage("the directory %2 of instance %1 does not exist", "实例 %1 的目录 %2 不存在")
            .arg(*instance, directory);
    check.mend = inUserLanguage(
                     "make the directory %1 (the database files go in it), or point root= in the "
                     "[localdb] section of the tool's settings %2 to the instances' directory",
                     "建立目录 %1（数据库文件放在其中），或在工具设置文件 %2 的 [localdb] 一节中用 "
                     "root= 指向实例所在的目录")
                     .arg(directory, config::toolSettingsPath());
    return check;
}

// The suite writes the mode file when it starts the tool; a machine where it has not yet done
// so lacks nothing.
Check modeFileCheck() {
    const QString path = config::modeFilePath();
    Check check(inUserLanguage("The mode file", "模式文件"));
    check.present = isReadableFile(path);
    if (check.present) {
        check.finding = path;
        return check;
    }
    // Marks the entry as a note: it is printed with its advice but left out of the count of
    // missing things, so it does not change the exit code.
    check.onlyInformation = true;
    check.finding = inUserLanguage("%1 does not exist", "%1 不存在").arg(path);
    check.mend = inUserLanguage(
        "the suite writes this file before it starts the tool; until then, open the window "
        "from the menu (backup-disk --choose, or its actions --backup and --restore), which "
        "needs none",
        "管理系统启动本工具前会写这个文件；在那之前，从菜单打开窗口（backup-disk --choose，"
        "或菜单的“备份数据库”“恢复数据库”：--backup、--restore），不需要它");
    return check;
}

// The directory the scheduled run writes its cards into, and whether this user may.
Check scheduledDirectoryCheck(const catalogue::CatalogueTarget& target) {
    // The empty first argument stands for no directory given on the command line, so the result
    // comes from what is stored: the set directory or else the last backup's.
    const QString directory = directoryFor(QString(), target.databaseName, true);
    // No directory at all is only a note, because a machine without scheduled backups can do
    // without one.
    if (directory.isEmpty()) {
        Check check(inUserLanguage("The scheduled backup's directory", "定时备份的目录"));
        check.onlyInformation = true;
        check.finding = inUserLanguage("not set, and no last backup's directory either",
                                       "没有设置，也没有上次备份的目录");
        check.mend = inUserLanguage(
            "set it with backup-disk check-setup --scheduled-dir DIR; unset, the scheduled "
            "backup uses the last backup's directory",
            "用 backup-disk check-setup --scheduled-dir DIR 设定；"
            "不设定时，定时备份用上次备份的目录");
        return check;
    }
    // Changes only the title, so the user can tell a directory that was set from one that follows
    // the last backup. The write check is the same for both.
    const bool own = !config::scheduledDirectory().isEmpty();
    return directoryWriteCheck(
        own ? inUserLanguage("The scheduled backup's directory", "定时备份的目录")
            : inUserLanguage("The scheduled backup's directory (the last backup's directory)",
                             "定时备份的目录（上次备份的目录）"),
        directory);
}

// What a backup writes besides its card: each must be writable by this user, or the backup
// is made and then fails.
std::vector<Check> writeChecks(const std::optional<catalogue::CatalogueTarget>& target) {
    std::vector<Check> checks;
    // The record file's path and the scheduled directory depend on the database's name, so without
    // a target these two checks are left out: four checks with one, two without.
    if (target) {
        checks.push_back(
            fileWriteCheck(inUserLanguage("Writing the backup record file", "写入备份记录文件"),
                           config::backupRecordFilePath(target->databaseName)));
    }
    checks.push_back(
        fileWriteCheck(inUserLanguage("Writing the tool's settings", "写入工具设置文件"),
                       config::toolSettingsPath()));
    checks.push_back(
        fileWriteCheck(inUserLanguage("Writing the scheduled run's record", "写入定时备份记录"),
                       config::scheduledRunRecordPath()));
    if (target) {
        checks.push_back(scheduledDirectoryCheck(*target));
    }
    return checks;
}

// present is looked at first, so onlyInformation matters just for a check that did not pass.
QString mark(const Check& check) {
    if (check.present) {
        return inUserLanguage("[present]", "[具备]");
    }
    return check.onlyInformation ? inUserLanguage("[note]", "[提示]")
                                 : inUserLanguage("[missing]", "[缺少]");
}

}  // namespace

int runCheckSetup(int argc, char** argv, StartDataAccess startDataAccess) {
    CommandRun run(
        argc, argv, "check-setup",
        inUserLanguage("Lists what the tool needs on this machine (the ODBC data "
                       "source corvane, the suite's catalogue, the embedded engine's "
                       "instance, that this user may write the backup record file, the "
                       "tool's settings, the scheduled run's record and the directory of "
                       "the scheduled run's cards), each present or missing with the step "
                       "that mends it, and whether the suite has written its mode file. "
                       "Exits 1 when anything is missing.",
                       "列出本工具在本机需要的设置（ODBC 数据源 corvane、账套信息文件、"
                       "本机数据库引擎的实例，本用户能否写备份记录文件、工具设置文件、定时备份"
                       "记录和定时备份的目录），逐项说明是否具备，缺少的给出补救方法；另外说明"
                       "管理系统是否已写了模式文件。有缺少的项时退出码为 1。"));
    const QCommandLineOption scheduledDirectory(
        QStringLiteral("scheduled-dir"),
        inUserLanguage("First set DIR as the directory of the scheduled run's cards, kept in "
                       "the tool's settings: a backup made elsewhere no longer moves it.",
                       "先把 DIR 设为定时备份的目录（记在工具设置中）：在别处做的备份不再"
                       "改变它。"),
        QStringLiteral("DIR"));
    run.parser().addOption(scheduledDirectory);
    // A code here means the run is over already, after the help text or a usage error, before any
    // setting is changed or data access started.
    if (const auto code = run.parseOptionsOnly()) {
        return *code;
    }
    // Comes before the checks, so that the list below already judges the new directory.
    if (run.parser().isSet(scheduledDirectory)) {
        const std::variant<QString, int> given = run.givenDirectory(scheduledDirectory);
        // The variant holds either the directory or an exit code; with a code, the usage error has
        // already been printed.
        if (const int* code = std::get_if<int>(&given)) {
            return *code;
        }
        try {
            // existingDirectory throws for a path that is absent, not a directory or unreadable,
            // so such a path never reaches the settings. The stored form is absolute with its
            // links resolved, and does not depend on where the command was started.
            const QString directory = existingDirectory(std::get<QString>(given));
            config::setScheduledDirectory(directory);
            run.print(inUserLanguage("The scheduled backup's directory is now ",
                                     "定时备份的目录已设为 ") +
                      platform::escapedName(directory));
        } catch (...) {
            // Ends the command without running the checks: the user asked for a change that was
            // not made, and a long list would bury that message.
            return run.finish(run.failed(currentFailureText()));
        }
    }

    startDataAccess(true);
    std::optional<catalogue::CatalogueTarget> target;
    // The order matters: catalogueCheck fills target, which instanceCheck and writeChecks then
    // read. Run earlier, they would report the catalogue as unread even when it is fine.
    const Check dataSource = dataSourceCheck();
    const Check catalogueFile = catalogueCheck(target);
    std::vector<Check> checks = {dataSource, catalogueFile, instanceCheck(target)};
    for (Check& check : writeChecks(target)) {
        checks.push_back(std::move(check));
    }
    checks.push_back(modeFileCheck());
    // An empty result means there is nothing to report about a far place, and the list gets no
    // entry for it.
    if (std::optional<Check> far = farPlaceCheck()) {
        checks.push_back(std::move(*far));
    }
    int missing = 0;
    for (const Check& check : checks) {
        // All three values go into one arg call, which replaces the markers in a single pass. A
        // path in the finding that itself holds "%1" is therefore printed as it stands.
        run.print(
            inUserLanguage("%1 %2: %3", "%1 %2：%3").arg(mark(check), check.what, check.finding));
        if (!check.present) {
            // With one check missing, one note and the rest present, missing ends at 1. Both the
            // missing check and the note print a second line.
            missing += check.onlyInformation ? 0 : 1;
            // Each further line of a longer text, such as the odbc.ini section, is indented by the
            // same seven spaces as the first, so it stays visibly part of its check.
            run.print((check.onlyInformation ? inUserLanguage("       note: ", "       说明：")
                                             : inUserLanguage("       mend: ", "       补救：")) +
                      QString(check.mend).replace(u'\n', QStringLiteral("\n       ")));
        }
    }
    run.print(missing == 0
                  ? inUserLanguage("Everything is set up.", "设置齐全。")
                  : inUserLanguage("%1 missing; mend them and run backup-disk check-setup again.",
                                   "缺少 %1 项，补上后再运行 backup-disk check-setup。")
                        .arg(missing));
    // Scripts can rely on the code: notes alone still give kDone, while a single missing entry
    // gives kFailed. finish replaces either one if a stop signal came in.
    return run.finish(missing == 0 ? kDone : kFailed);
}

}  // namespace cli
