/*
 * Brings the far place up to date after a backup: it gathers the cards still to be sent, sends
 * them one by one through a FarRepository, thins out old copies when asked, and records the
 * result. The steps share one FarState, read before the sending and written after it on success
 * and on failure alike, so the next run knows what is owed.
 */
#include "far/FarCopy.h"

#include "common/Failure.h"
#include "config/FarSettings.h"
#include "config/ToolSettings.h"
#include "far/FarLanguage.h"
#include "far/FarRepository.h"
#include "far/FarState.h"

#include <QFileInfo>

namespace far {

// Piece names are computed with this key, so it has to stay the same between runs: under another
// key, pieces already stored would not be recognised. A text that is present but malformed throws
// and is not replaced.
QByteArray settingsPieceKey() {
    const QString text = config::farPieceKey();
    if (!text.isEmpty()) {
        return pieceKeyFromText(text);
    }
    const QByteArray key = newPieceKey();
    config::setFarPieceKey(QString::fromLatin1(key.toHex()));
    return key;
}

namespace {

// copies() gives the oldest first, so the walk goes backwards. With keep 2 and good copies A, B, C
// by age, C and B stay and A goes; a copy marked bad or without a state takes up no place.
QStringList keepNewestGoodCopies(FarRepository& repository, FarState& state, int keep) {
    QStringList unreadable;
    QList<CopyManifest> copies = repository.copies(&unreadable);
    QStringList going;
    int kept = 0;
    for (auto copy = copies.crbegin(); copy != copies.crend(); ++copy) {
        if (state.copyStates.value(copy->name) != u"good") {
            continue;
        }
        if (kept < keep) {
            ++kept;
        } else {
            going.append(copy->name);
        }
    }
    if (!going.isEmpty()) {
        repository.removeCopies(going);
    }
    QStringList lines;
    for (const QString& name : going) {
        state.copyStates.remove(name);
        lines.append(said("Removed the far copy %1", "已删除异地副本 %1").arg(name));
    }
    return lines;
}

}  // namespace

FarCopyOutcome copyToFarPlace(const QString& cardPath, std::optional<int> keepFar) {
    FarCopyOutcome outcome;
    const QString address = config::farPlace();
    if (address.isEmpty()) {
        return outcome;
    }
    outcome.attempted = true;
    FarState state = readFarState();
    QStringList cards;
    // Owed cards that no longer exist are dropped here, and the current card is left out so that
    // it is not sent twice.
    for (const QString& owed : state.owedCards) {
        if (owed != cardPath && QFileInfo(owed).isFile()) {
            cards.append(owed);
        }
    }
    cards.append(cardPath);
    try {
        const FarPlace place = parseFarPlace(address, config::farTransportOptions());
        const QByteArray recipient = recipientKey(config::farRecipient());
        const QByteArray pieceKey = settingsPieceKey();
        FarRepository repository(place);
        while (!cards.isEmpty()) {
            const SentCopy sent =
                repository.sendCard(cards.first(), recipient, pieceKey, state.badPieces);
            // A piece found bad that this copy needs was sent again.
            state.badPieces.subtract(sent.pieces);
            state.copyStates.insert(sent.name, QStringLiteral("good"));
            outcome.lines.append(said("Far copy: %1 of %2 (%3 of %4 pieces sent)",
                                      "异地副本：%1，来自 %2（发送了 %4 个数据块中的 %3 个）")
                                     .arg(sent.name, cards.first())
                                     .arg(sent.piecesSent)
                                     .arg(sent.piecesTotal));
            // A card leaves the list only once it is sent, so the list is what the catch block
            // records as owed. With a, b, c to send and a failure at b, the state owes b and c.
            cards.removeFirst();
        }
        state.owedCards.clear();
        if (keepFar) {
            outcome.lines += keepNewestGoodCopies(repository, state, *keepFar);
        }
    } catch (...) {
        outcome.failed = true;
        state.owedCards = cards;
        state.lastProblem = currentFailureText();
        state.lastProblemAt = QDateTime::currentDateTime();
        outcome.lines.append(said("The card is backed up here, but its far copy was not made "
                                  "(the next backup sends it again): %1",
                                  "备份卡已在本机写好，但异地副本没有做成（下次备份会再发送）：%1")
                                 .arg(state.lastProblem));
    }
    try {
        writeFarState(state);
    } catch (...) {
        outcome.failed = true;
        outcome.lines.append(currentFailureText());
    }
    return outcome;
}

}  // namespace far
