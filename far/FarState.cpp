/*
 * Keeps what the runs remember as one JSON object, read whole and replaced whole. Reading and
 * writing meet only in the key names and value forms, so a field changed in one function must be
 * changed in the other as well, or it is lost at the next write. Nothing here locks the file: of
 * two processes that each read, change and write it, the later write wins.
 */
#include "far/FarState.h"

#include "common/Failure.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace far {

QString farStatePath() {
    return platform::joinPath(platform::stateHome(), QStringLiteral("backup-disk/far.json"));
}

FarState readFarState() {
    FarState state;
    QFile file(farStatePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return state;
    }
    // Text that is not JSON gives a null document and so an empty object. Each value below then
    // takes its default, as it does when a single key is missing: empty lists and text, an invalid
    // time, round 0.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue& card : json.value(QStringLiteral("owed_cards")).toArray()) {
        state.owedCards.append(card.toString());
    }
    state.lastProblem = json.value(QStringLiteral("last_problem")).toString();
    // An empty string parses to an invalid time, which writeFarState turns back into an empty
    // string.
    state.lastProblemAt = QDateTime::fromString(
        json.value(QStringLiteral("last_problem_at")).toString(), Qt::ISODate);
    const QJsonObject copies = json.value(QStringLiteral("copies")).toObject();
    for (auto copy = copies.begin(); copy != copies.end(); ++copy) {
        state.copyStates.insert(copy.key(), copy.value().toString());
    }
    for (const QJsonValue& piece : json.value(QStringLiteral("bad_pieces")).toArray()) {
        state.badPieces.insert(piece.toString());
    }
    state.checkRound = json.value(QStringLiteral("check_round")).toInt();
    return state;
}

void writeFarState(const FarState& state) {
    QJsonObject copies;
    for (auto copy = state.copyStates.cbegin(); copy != state.copyStates.cend(); ++copy) {
        copies.insert(copy.key(), copy.value());
    }
    // A set has no fixed order; sorting makes the same state give the same file.
    QStringList badPieces(state.badPieces.cbegin(), state.badPieces.cend());
    badPieces.sort();
    const QJsonObject json{
        {QStringLiteral("owed_cards"), QJsonArray::fromStringList(state.owedCards)},
        {QStringLiteral("last_problem"), state.lastProblem},
        {QStringLiteral("last_problem_at"), state.lastProblemAt.isValid()
                                                ? state.lastProblemAt.toString(Qt::ISODateWithMs)
                                                : QString()},
        {QStringLiteral("copies"), copies},
        {QStringLiteral("bad_pieces"), QJsonArray::fromStringList(badPieces)},
        {QStringLiteral("check_round"), state.checkRound}};
    const QString path = farStatePath();
    // QSaveFile does not make directories. If this fails, the open below fails too and throws.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    // The bytes go to a temporary file that takes the real name only in commit(), so a failure at
    // any of these steps leaves the former state in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0 ||
        !file.commit()) {
        throw Failure(QStringLiteral("Unable to write to ") + path);
    }
}

}  // namespace far
