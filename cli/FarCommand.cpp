// backup-disk far list|restore|check: the copies at the far place.
#include "cli/CardPaths.h"
#include "cli/CardRestore.h"
#include "cli/CommandRun.h"
#include "cli/Commands.h"
#include "cli/HelpText.h"
#include "common/Failure.h"
#include "config/FarSettings.h"
#include "config/ToolSettings.h"
#include "far/FarCopy.h"
#include "far/FarRepository.h"
#include "far/FarState.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {
namespace {

// Throws when no place is set, which runFar's catch turns into a printed failure and exit code 1.
far::FarPlace configuredPlace() {
    const QString address = config::farPlace();
    if (address.isEmpty()) {
        throw Failure(inUserLanguage("No far place is set (far/place in the tool's settings).",
                                     "没有设置异地位置（工具设置中的 far/place）。"));
    }
    return far::parseFarPlace(address, config::farTransportOptions());
}

// A copy that the state has no entry for counts as unchecked, not as bad.
QString checkState(const far::FarState& state, const QString& name) {
    return state.copyStates.value(name, QStringLiteral("unchecked"));
}

// Lists what the far place holds now, but the check column comes from the stored state: listing a
// copy does not check it again.
int listCopies(const CommandRun& run, bool json) {
    far::FarRepository repository(configuredPlace());
    QStringList unreadable;
    const QList<far::CopyManifest> copies = repository.copies(&unreadable);
    const far::FarState state = far::readFarState();
    if (json) {
        QJsonArray array;
        for (const far::CopyManifest& copy : copies) {
            // The time is converted to a fixed offset because Qt's ISO text of a plain local time
            // leaves the offset out. At eight hours east, 08:00 UTC is written as 16:00:00+08:00.
            array.append(
                QJsonObject{{QStringLiteral("name"), copy.name},
                            {QStringLiteral("created"),
                             copy.created.toLocalTime()
                                 .toOffsetFromUtc(copy.created.toLocalTime().offsetFromUtc())
                                 .toString(Qt::ISODate)},
                            {QStringLiteral("size"), copy.size},
                            {QStringLiteral("pieces"), copy.pieces.size()},
                            {QStringLiteral("check"), checkState(state, copy.name)}});
        }
        // An unreadable copy has no manifest to take values from, so its object holds name and
        // check only; a reader of the JSON must not count on the other keys.
        for (const QString& name : unreadable) {
            array.append(QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("check"), QStringLiteral("unreadable")}});
        }
        run.print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        // With --json, unreadable copies show in the array alone and the exit code stays 0; the
        // text form below returns 1 for them.
        return kDone;
    }
    for (const far::CopyManifest& copy : copies) {
        run.print(QStringLiteral("%1\t%2\t%3\t%4")
                      .arg(copy.name, copy.created.toLocalTime().toString(
                                          QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                      .arg(copy.size)
                      .arg(checkState(state, copy.name)));
    }
    for (const QString& name : unreadable) {
        run.failed(
            inUserLanguage("A far copy cannot be read: %1", "一个异地副本无法读取：%1").arg(name));
    }
    return unreadable.isEmpty() ? kDone : kFailed;
}

// Reads one share of the pieces per run and carries the results from run to run in the stored
// state, which listCopies shows.
int checkCopies(const CommandRun& run) {
    far::FarRepository repository(configuredPlace());
    far::FarState state = far::readFarState();
    // Taken before check() is handed the state, so the printed share is the one this run began
    // with. With 30 shares, round 31 gives 31 % 30 = 1, printed as share 2 of 30.
    const int share = state.checkRound % far::kCheckShares;
    const far::CheckReport report = repository.check(far::settingsPieceKey(), state);
    // Written before anything is reported, so bad results are kept too. If check() throws, this is
    // skipped and the stored round stays as it was, so the next run takes the same share.
    far::writeFarState(state);
    run.print(inUserLanguage("Read %1 pieces (share %2 of %3); %4 copies good, %5 bad.",
                             "读取了 %1 个数据块（第 %2 份，共 %3 份）；%4 个副本完好，%5 个损坏。")
                  .arg(report.piecesRead)
                  .arg(share + 1)
                  .arg(far::kCheckShares)
                  .arg(report.goodCopies.size())
                  .arg(report.badCopies.size()));
    for (const QString& piece : report.badPieces) {
        run.failed(
            inUserLanguage("A far piece failed its check: %1", "一个异地数据块没有通过检查：%1")
                .arg(piece));
    }
    for (const QString& copy : report.badCopies) {
        run.failed(inUserLanguage("A far copy is damaged: %1", "一个异地副本已损坏：%1").arg(copy));
    }
    // Copies under another key are only mentioned; they do not change the exit code.
    for (const QString& copy : report.otherKeyCopies) {
        run.print(inUserLanguage("Made with another piece key, not checked here: %1",
                                 "用另一把数据块密钥做的，本机不检查：%1")
                      .arg(copy));
    }
    return report.badCopies.isEmpty() && report.badPieces.isEmpty() ? kDone : kFailed;
}

}  // namespace

// Arguments are checked in full before the far place is contacted. After that, failures thrown by
// any of the three actions end in the one catch at the bottom.
int runFar(int argc, char** argv, StartDataAccess startDataAccess) {
    CommandRun run(
        argc, argv, "far",
        inUserLanguage(
            "The copies at the far place: far list [--json]; far restore NAME "
            "--identity FILE [--dir DIR] [--yes] fetches, decrypts and checks the "
            "copy, writes its card into DIR (default: the current directory) and "
            "restores the database from it; far check reads this run's share of "
            "the pieces (all of them once in 30 runs).",
            "异地位置上的副本：backup-disk far list [--json]；backup-disk far restore 名称 "
            "--identity 文件 "
            "[--dir 目录] [--yes] 取回、解密并检查副本，把备份卡写入目录（默认：当前"
            "目录），再从它恢复数据库；backup-disk far check 读取本次轮到的一份数据块（30 次读遍"
            "全部）。"));
    // This entry only shapes the help text. The parser does not limit the number of arguments, so
    // the counts are tested by hand below.
    run.parser().addPositionalArgument(QStringLiteral("list|restore|check"), QString());
    const QCommandLineOption json(
        QStringLiteral("json"), inUserLanguage("list: one JSON array.", "list：输出 JSON 数组。"));
    const QCommandLineOption identity(
        QStringLiteral("identity"),
        inUserLanguage("restore: the secret key file.", "restore：私钥文件。"),
        QStringLiteral("FILE"));
    const QCommandLineOption yes({QStringLiteral("y"), QStringLiteral("yes")},
                                 inUserLanguage("restore: without asking.", "restore：不询问。"));
    const QCommandLineOption directory = run.addDirectoryOption(
        inUserLanguage("restore: where the card goes (default: the current directory).",
                       "restore：备份卡的去处（默认：当前目录）。"));
    run.parser().addOption(json);
    run.parser().addOption(identity);
    run.parser().addOption(yes);
    if (const auto code = run.parse()) {
        return *code;
    }
    const QStringList arguments = run.parser().positionalArguments();
    // value(0) gives an empty string when there are no arguments, which matches no action and so
    // ends as a usage error.
    const QString action = arguments.value(0);
    if (!(action == u"list" && arguments.size() == 1) &&
        !(action == u"check" && arguments.size() == 1) &&
        !(action == u"restore" && arguments.size() == 2)) {
        return run.badUsage(inUserLanguage(
            "give: far list, far restore NAME or far check",
            "用法：backup-disk far list、backup-disk far restore 名称 或 backup-disk far check"));
    }
    // Only restore looks at --identity, --dir and --yes; list and check accept them without
    // effect.
    if (action == u"restore" && !run.parser().isSet(identity)) {
        return run.badUsage(inUserLanguage("far restore needs --identity FILE, the secret key",
                                           "backup-disk far restore 需要 --identity 文件（私钥）"));
    }
    try {
        if (action == u"list") {
            // finish() replaces the result when a stop signal came: with SIGTERM, number 15, the
            // exit code is 128 + 15 = 143.
            return run.finish(listCopies(run, run.parser().isSet(json)));
        }
        if (action == u"check") {
            return run.finish(checkCopies(run));
        }
        const bool yesGiven = run.parser().isSet(yes);
        // Asked before the fetch, so a run refused here ends without having written a card.
        if (const auto code = restoreRefusedWithoutTerminal(run, yesGiven)) {
            return *code;
        }
        const std::variant<QString, int> given = run.givenDirectory(directory);
        if (const int* code = std::get_if<int>(&given)) {
            return *code;
        }
        // An empty string here means that --dir was not given, since givenDirectory has already
        // refused an empty value.
        const QString into = existingDirectory(
            std::get<QString>(given).isEmpty() ? QDir::currentPath() : std::get<QString>(given));
        // The key is read before the repository is opened, so an unreadable key file ends the run
        // with nothing fetched.
        const far::KeyPair keys = far::readSecretKeyFile(run.parser().value(identity));
        run.progress(
            inUserLanguage("Fetching the far copy %1 ...", "取回异地副本 %1 ……").arg(arguments[1]));
        far::FarRepository repository(configuredPlace());
        const QString card = repository.restoreCard(arguments[1], keys, into);
        // Printed before the restore begins, so the card's path is known even if the restore then
        // fails.
        run.print(
            inUserLanguage("The far copy is back as the card %1.", "异地副本已取回为备份卡 %1。")
                .arg(card));
        // The only action that needs the database, and so the only one that is handed
        // startDataAccess.
        return restoreFromCard(run, card, yesGiven, startDataAccess);
    } catch (...) {
        // failed() prints the reason and gives 1; finish() still puts the signal's code in its
        // place when a stop caused the failure.
        return run.finish(run.failed(currentFailureText()));
    }
}

}  // namespace cli
