/*
 * Works out what a subcommand acts on: the target from the catalogue, the card directory from the
 * command line or the stored settings, and a card checker built on that target, which keeps one
 * query for its checks.
 */
#include "cli/CommandTarget.h"

#include "catalogue/CatalogueStrings.h"
#include "cli/CommandRun.h"
#include "cli/HelpText.h"
#include "common/Failure.h"
#include "config/BackupRecordFile.h"
#include "config/ToolSettings.h"
#include "core/OperationSteps.h"

namespace cli {

std::optional<catalogue::CatalogueTarget> readTarget(const CommandRun& run) {
    run.progress(inUserLanguage("Reading the catalogue ...", "读取基础数据库……"));
    try {
        return catalogue::readCatalogueTarget();
    } catch (...) {
        run.failed(inUserLanguage("Cannot read the suite's catalogue: ",
                                  "数据库备份恢复系统连接基础数据库出错！") +
                   currentFailureText());
        return std::nullopt;
    }
}

QString directoryFor(const QString& given, const QString& databaseName, bool scheduled) {
    if (!given.isEmpty()) {
        return given;
    }
    // With no directory set for it, a scheduled run falls through to the same lookup as a manual
    // one.
    if (scheduled) {
        if (const QString own = config::scheduledDirectory(); !own.isEmpty()) {
            return own;
        }
    }
    // recordDirectory sets the kept directory when the record file cannot hold the path. The
    // record file then still names an older directory, so the kept one must win.
    const QString kept = config::keptDirectory(databaseName);
    return kept.isEmpty() ? config::rememberedDirectory(databaseName) : kept;
}

ServerVerify::ServerVerify(const catalogue::CatalogueTarget& target)
    : query_(QStringLiteral("检查备份卡")) {
    query_.setConnectionString(
        catalogue::masterConnectionString(target.loginFragment, target.serverName));
}

QStringList ServerVerify::operator()(const QString& cardPath) {
    return core::verify(query_, cardPath);
}

}  // namespace cli
