// backup-disk list: the cards of the target database in a directory, as the window lists them.
#include "cli/CardPaths.h"
#include "cli/CommandRun.h"
#include "cli/CommandTarget.h"
#include "cli/Commands.h"
#include "cli/HelpText.h"
#include "cli/StaleParts.h"
#include "common/Failure.h"
#include "core/CardListing.h"
#include "core/Texts.h"
#include "platform/FileNames.h"
#include "platform/UserLanguage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {
namespace {

QString timeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// ISO 8601 with the offset from UTC, so that the time means one moment wherever it is read.
QString withOffset(const QDateTime& local) {
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// A name that is not UTF-8 is given as people read it and, as "name_bytes", escaped so that it
// reads back to its bytes.
QString asJson(const std::vector<cards::CardFile>& cards) {
    QJsonArray array;
    for (const cards::CardFile& card : cards) {
        QJsonObject object{{QStringLiteral("name"), platform::readableName(card.name)},
                           {QStringLiteral("size"), card.size},
                           {QStringLiteral("modified"), withOffset(card.modified)}};
        if (platform::holdsForeignBytes(card.name)) {
            object.insert(QStringLiteral("name_bytes"), platform::escapedName(card.name));
        }
        array.append(object);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace

int runList(int argc, char** argv, StartDataAccess startDataAccess) {
    CommandRun run(
        argc, argv, "list",
        inUserLanguage("Lists the backup cards of the target database in a directory, oldest "
                       "first, as the window lists them: name, size in bytes and "
                       "modification time, one card a line.",
                       "列出目录中目标数据库的备份卡，按窗口的顺序（最旧的在前）："
                       "每行一张卡，依次是名称、字节数和修改时间。"));
    const QCommandLineOption directory = run.addDirectoryOption(
        inUserLanguage("Directory to list (default: the directory of the last backup).",
                       "要列出的目录（默认：上次备份的目录）。"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  inUserLanguage("Print the list as one JSON array of objects with "
                                                 "name, size and modified, and name_bytes "
                                                 "(escaped) where the name is not UTF-8.",
                                                 "以一个 JSON 数组输出列表，每张卡一个对象："
                                                 "name、size、modified；名称不是 UTF-8 时另有 "
                                                 "name_bytes（转义后的字节）。"));
    run.parser().addOption(json);
    if (const auto code = run.parseOptionsOnly()) {
        return *code;
    }
    const std::variant<QString, int> directoryGiven = run.givenDirectory(directory);
    if (const int* code = std::get_if<int>(&directoryGiven)) {
        return *code;
    }

    startDataAccess(true);
    try {
        const auto target = readTarget(run);
        if (!target) {
            return run.finish(kFailed);
        }
        const QString given = directoryFor(std::get<QString>(directoryGiven), target->databaseName);
        if (given.isEmpty()) {
            return run.finish(run.failed(
                texts::noDirectoryRemembered(target->databaseName, platform::userLanguage())));
        }
        const QString listed = existingDirectory(given);
        const auto cards = cards::listCards(listed, target->databaseName);
        // On stderr, so that the list stays a list.
        if (const StaleParts parts = findStaleParts(listed, target->databaseName); !parts.empty()) {
            run.tell(stalePartsLine(parts));
        }
        if (run.parser().isSet(json)) {
            run.print(asJson(cards));
            return run.finish(kDone);
        }
        for (const cards::CardFile& card : cards) {
            // One card a line, its fields apart by tabs, whatever its name holds.
            run.print(QStringLiteral("%1\t%2\t%3")
                          .arg(platform::escapedName(card.name), QString::number(card.size),
                               timeText(card.modified)));
        }
        return run.finish(kDone);
    } catch (...) {
        return run.finish(run.failed(currentFailureText()));
    }
}

}  // namespace cli
