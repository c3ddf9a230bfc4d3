#include "cli/CommandTarget.h"

#include "catalogue/CatalogueStrings.h"
#include "cli/CommandRun.h"
#include "common/Failure.h"
#include "config/BackupRecordFile.h"
#include "core/OperationSteps.h"

namespace cli {

std::optional<catalogue::CatalogueTarget> readTarget(const CommandRun& run) {
    run.progress(QStringLiteral("读取基础数据库……"));
    try {
        return catalogue::readCatalogueTarget();
    } catch (...) {
        run.failed(catalogue::catalogueFailurePrefix() + currentFailureText());
        return std::nullopt;
    }
}

QString directoryFor(const QString& given, const QString& databaseName) {
    return given.isEmpty() ? config::rememberedDirectory(databaseName) : given;
}

CardCheck::CardCheck(const catalogue::CatalogueTarget& target)
    : query_(QStringLiteral("检查备份卡")) {
    query_.setConnectionString(
        catalogue::masterConnectionString(target.loginFragment, target.serverName));
}

QStringList CardCheck::operator()(const QString& cardPath) {
    return core::verify(query_, cardPath);
}

}  // namespace cli
