// backup-disk check-setup: after installing, what this machine still lacks for the tool to
// work, each with the step that mends it.
#include "catalogue/CatalogueStrings.h"
#include "catalogue/CatalogueTarget.h"
#include "cli/CommandRun.h"
#include "cli/Commands.h"
#include "cli/HelpText.h"
#include "common/Failure.h"
#include "config/ModeFile.h"
#include "config/ToolSettings.h"
#include "core/DataAccess.h"
#include "dataaccess/OdbcDataSources.h"
#include "dataaccess/Providers.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace cli {
namespace {

const QString kDataSource = QStringLiteral("corvane");

// One thing the tool needs: present, or missing with the step that mends it.
struct Check {
    explicit Check(QString name) : what(std::move(name)) {}
    QString what;
    bool present = false;
    QString finding;  // what was found, or what is missing
    QString mend;     // the step that mends it, when missing
};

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
    const QString path = catalogue::cataloguePath();
    Check check(inUserLanguage("The suite's catalogue", "账套信息文件"));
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
    if (!target) {
        check.finding = inUserLanguage("which instance is known once the catalogue is read",
                                       "要先读到账套信息，才知道用哪个实例");
        check.mend = inUserLanguage("mend the catalogue first", "先补上账套信息文件");
        return check;
    }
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

Check modeFileCheck() {
    const QString path = config::modeFilePath();
    Check check(inUserLanguage("The mode file", "模式文件"));
    check.present = isReadableFile(path);
    if (check.present) {
        check.finding = path;
        return check;
    }
    check.finding = inUserLanguage("%1 does not exist", "%1 不存在").arg(path);
    check.mend = inUserLanguage(
        "the suite writes this file before it starts the tool; until then, open the window "
        "from the menu (backup-disk --choose, or its actions --backup and --restore), which "
        "needs none",
        "管理系统启动本工具前会写这个文件；在那之前，从菜单打开窗口（backup-disk --choose，"
        "或菜单的“备份数据库”“恢复数据库”：--backup、--restore），不需要它");
    return check;
}

}  // namespace

int runCheckSetup(int argc, char** argv) {
    CommandRun run(
        argc, argv, "check-setup",
        inUserLanguage("Lists what the tool needs on this machine (the ODBC data "
                       "source corvane, the suite's catalogue, the embedded engine's "
                       "instance, the mode file), each present or missing with the "
                       "step that mends it. Exits 1 when anything is missing.",
                       "列出本工具在本机需要的设置（ODBC 数据源 corvane、账套信息文件、"
                       "本机数据库引擎的实例、模式文件），逐项说明是否具备，缺少的给出补救"
                       "方法。有缺少的项时退出码为 1。"));
    if (const auto code = run.parseOptionsOnly()) {
        return *code;
    }

    core::startDataAccess();
    std::optional<catalogue::CatalogueTarget> target;
    const Check dataSource = dataSourceCheck();
    const Check catalogueFile = catalogueCheck(target);
    const Check checks[] = {dataSource, catalogueFile, instanceCheck(target), modeFileCheck()};
    int missing = 0;
    for (const Check& check : checks) {
        run.print(inUserLanguage("%1 %2: %3", "%1 %2：%3")
                      .arg(check.present ? inUserLanguage("[present]", "[具备]")
                                         : inUserLanguage("[missing]", "[缺少]"),
                           check.what, check.finding));
        if (!check.present) {
            ++missing;
            run.print(inUserLanguage("       mend: ", "       补救：") +
                      QString(check.mend).replace(u'\n', QStringLiteral("\n       ")));
        }
    }
    run.print(missing == 0
                  ? inUserLanguage("Everything is set up.", "设置齐全。")
                  : inUserLanguage("%1 missing; mend them and run backup-disk check-setup again.",
                                   "缺少 %1 项，补上后再运行 backup-disk check-setup。")
                        .arg(missing));
    return run.finish(missing == 0 ? kDone : kFailed);
}

}  // namespace cli
