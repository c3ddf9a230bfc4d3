/*
 * Restores the target database from one card file, asking on the terminal first unless told not
 * to. restoreFromCard checks the card, reads the target, compares the card's name with the
 * database's mask and asks, all before it sets up the connection for core::restore. Whatever is
 * thrown on the way becomes a failed run with its text on stderr.
 */
#include "cli/CardRestore.h"

#include "catalogue/CatalogueStrings.h"
#include "cli/CardPaths.h"
#include "cli/CommandRun.h"
#include "cli/CommandTarget.h"
#include "cli/HelpText.h"
#include "common/Failure.h"
#include "core/BackupCards.h"
#include "core/OperationSteps.h"
#include "core/Texts.h"
#include "platform/UserLanguage.h"
#include "platform/Wildcard.h"

#include <unistd.h>
#include <QFileInfo>
#include <cstdio>
#include <string>

namespace cli {
namespace {

// The question the window asks, on the terminal; only "y" or "yes" is a yes.
bool userConfirms(const QString& question) {
    // The question goes to stderr, so stdout carries only the restore's own messages even when it
    // is redirected.
    const QByteArray text = (question + QStringLiteral(" [y/N] ")).toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::fflush(stderr);
    std::string answer;
    // End of input ends the answer as a newline does. Nothing typed leaves it empty, which counts
    // as no; " Yes " is trimmed and lowered to "yes" and counts.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        answer.push_back(char(c));
    }
    const QString given = QString::fromStdString(answer).trimmed().toLower();
    return given == QLatin1String("y") || given == QLatin1String("yes");
}

}  // namespace

std::optional<int> restoreRefusedWithoutTerminal(const CommandRun& run, bool yes) {
    // Standard input is the stream tested because userConfirms reads the answer from it.
    if (!yes && ::isatty(STDIN_FILENO) != 1) {
        return run.badUsage(inUserLanguage(
            "a restore replaces the database: without a terminal to ask on, give --yes",
            "恢复会替换数据库：没有终端可以询问时，要给出 --yes"));
    }
    return std::nullopt;
}

int restoreFromCard(const CommandRun& run, const QString& givenCard, bool yes,
                    StartDataAccess startDataAccess) {
    startDataAccess(true);
    try {
        const QString card = existingCard(givenCard);
        const auto target = readTarget(run);
        if (!target) {
            return run.finish(kFailed);
        }
        const QString database = target->databaseName;
        // The window offers only the database's cards; so does this.
        if (!platform::matchesWildcard(QFileInfo(card).fileName(), cards::cardMask(database))) {
            return run.finish(
                run.failed(inUserLanguage("Not a backup card of the database \"%1\": %2",
                                          "不是数据库【%1】的备份卡：%2")
                               .arg(database, card)));
        }
        if (!yes && !userConfirms(texts::restoreQuestion(database, platform::userLanguage()))) {
            return run.finish(run.failed(inUserLanguage(
                "Nothing restored; the database is unchanged.", "没有恢复，数据库没有改变。")));
        }
        run.progress(
            inUserLanguage("Restoring the database \"%2\" from %1 ...", "从 %1 恢复数据库【%2】……")
                .arg(card, database));
        // The statement runs on a master connection, not on one to the database that is being
        // replaced.
        dataaccess::Query master(QStringLiteral("恢复"));
        master.setConnectionString(
            catalogue::masterConnectionString(target->loginFragment, target->serverName));
        for (const QString& message : core::restore(master, database, card)) {
            run.print(message);
        }
        run.print(texts::restoreDone(database, platform::userLanguage()));
        return run.finish(kDone);
    } catch (...) {
        return run.finish(run.failed(currentFailureText()));
    }
}

}  // namespace cli
