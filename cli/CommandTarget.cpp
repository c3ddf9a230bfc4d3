#include "cli/CommandTarget.h"

#include "MC_Backup_Disk/ServerStatements.h"
#include "catalogue/CatalogueStrings.h"
#include "cli/CommandRun.h"
#include "config/BackupRecordFile.h"
#include "toolkit/Application.h"

namespace cli {

std::optional<catalogue::CatalogueTarget> readTarget(const CommandRun& run) {
    try {
        return catalogue::readCatalogueTarget();
    } catch (...) {
        run.failed(catalogue::catalogueFailurePrefix() +
                   toolkit::Application::currentFailureText());
        return std::nullopt;
    }
}

QString directoryFor(const QString& given, const QString& databaseName) {
    return given.isEmpty() ? config::rememberedDirectory(databaseName) : given;
}

QStringList verifyCard(const catalogue::CatalogueTarget& target, const QString& cardPath) {
    catalogue::Query master(QStringLiteral("ADOQuery2"));
    master.setConnectionString(
        catalogue::masterConnectionString(target.loginFragment, target.serverName));
    // A check reads the whole card, which takes as long as the card is large.
    master.setCommandTimeout(0);
    master.clearSql();
    master.addSql(statements::verifyStatement(cardPath));
    master.execSql();
    return master.messages();
}

}  // namespace cli
