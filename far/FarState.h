#pragma once

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// What the runs of this machine remember about the far place, in
// $XDG_STATE_HOME/backup-disk/far.json: the cards whose far copy is still owed (sent again by the
// next run), the last problem, how each copy fared in its checks, which pieces failed one, and
// where the rotating check goes on.
namespace far {

struct FarState {
    QStringList owedCards;
    QString lastProblem;
    QDateTime lastProblemAt;
    QMap<QString, QString> copyStates;  // copy name -> "good" or "bad"
    QSet<QString> badPieces;            // hex names
    int checkRound = 0;
};

QString farStatePath();
// A missing or unreadable file gives an empty state.
FarState readFarState();
// Throws Failure when the file cannot be written.
void writeFarState(const FarState& state);

}  // namespace far
