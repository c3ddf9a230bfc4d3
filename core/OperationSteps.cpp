#include "core/OperationSteps.h"

#include "config/BackupRecordFile.h"
#include "config/ToolSettings.h"
#include "core/BackupCards.h"
#include "core/ServerStatements.h"
#include "platform/Clock.h"

namespace core {
namespace {

// Operations run for as long as the database or the card is big: no command time-out, as the
// server's own tools wait too.
QStringList runWithoutTimeout(dataaccess::Query& query, const QString& statement) {
    query.close();
    query.clearSql();
    query.addSql(statement);
    query.setCommandTimeout(0);
    query.execSql();
    return query.messages();
}

}  // namespace

QString newCardName(const QString& databaseName) {
    return cards::cardName(platform::localNow(), databaseName);
}

bool cardNameTaken(const QString& directory, const QString& cardName) {
    return cards::pathTaken(cards::cardPath(directory, cardName));
}

QStringList backUp(dataaccess::Query& query, const QString& databaseName, const QString& cardPath) {
    const QStringList messages =
        runWithoutTimeout(query, statements::backupStatement(databaseName, cardPath));
    query.release();
    return messages;
}

QStringList restore(dataaccess::Query& query, const QString& databaseName,
                    const QString& cardPath) {
    const QStringList messages =
        runWithoutTimeout(query, statements::restoreStatement(databaseName, cardPath));
    query.release();
    return messages;
}

QStringList verify(dataaccess::Query& query, const QString& cardPath) {
    return runWithoutTimeout(query, statements::verifyStatement(cardPath));
}

void recordBackup(const QString& databaseName, const QString& driveText, const QString& directory) {
    config::writeBackupRecord({databaseName, driveText, config::shortDateToday(), directory});
    // The record file holds the directory again: a directory kept in the tool's settings for
    // the command line, once the file could not, would otherwise win over it.
    config::forgetKeptDirectory(databaseName);
}

}  // namespace core
