#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The far copy a backup makes after its card is written and checked, the same for the window,
// the backup command and the scheduled run. It never fails the backup: a copy that could not be
// made is said in one line, recorded in the far state, and sent again by the next run.
namespace far {

struct FarCopyOutcome {
    bool attempted = false;  // a far place is set
    bool failed = false;
    // What to say: the copy made (stdout) or the one line of its failure (stderr, the window).
    QStringList lines;
};

// Sends the card, and every card an earlier run still owes that is still there. With `keepFar`,
// then keeps the newest that many copies checked good and removes the older good ones and the
// pieces no remaining copy names; a copy not known good is never counted nor removed. Never
// throws.
FarCopyOutcome copyToFarPlace(const QString& cardPath, std::optional<int> keepFar = {});

// The piece key of the settings, made and kept there on first use. Throws Failure.
QByteArray settingsPieceKey();

}  // namespace far
