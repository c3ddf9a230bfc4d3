#pragma once

#include "far/CopyManifest.h"
#include "far/FarKeys.h"
#include "far/FarPlace.h"
#include "far/FarState.h"
#include "far/Rclone.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

// The far place as a store of copies (FAR_FORMAT.md): copies/NAME manifests, pieces/ID pieces,
// incoming/RUN what a run is still sending. Every call reaches the far place through rclone and
// throws Failure, naming the place, when it does not answer.
namespace far {

// The rotating check reads one share in this many of the pieces each run.
inline constexpr int kCheckShares = 30;

struct SentCopy {
    QString name;
    int piecesSent = 0;
    int piecesTotal = 0;
    QSet<QString> pieces;  // every piece the copy names, in hex
};

struct CheckReport {
    int piecesRead = 0;
    QStringList badPieces;  // read this time and failed
    QStringList goodCopies;
    QStringList badCopies;
    QStringList otherKeyCopies;  // made with another piece key: not checkable here
};

class FarRepository {
public:
    explicit FarRepository(const FarPlace& place);

    // Sends the card as a new copy: the pieces the far place lacks (or has bad) under a
    // temporary name, read back and compared, moved in, and the manifest last.
    SentCopy sendCard(const QString& cardPath, const QByteArray& recipient,
                      const QByteArray& pieceKey, const QSet<QString>& badPieces);

    // Every copy's manifest (those that cannot be read are named in `unreadable`), newest last.
    QList<CopyManifest> copies(QStringList* unreadable = nullptr);

    // Fetches the copy's pieces, opens and checks each, and writes the card under its own name
    // in `directory`, refusing a name already taken; returns the card's path.
    QString restoreCard(const QString& name, const KeyPair& identity, const QString& directory);

    // Reads this round's share of the pieces and checks every copy's manifest with the piece
    // key; updates the state's bad pieces, copy states and round.
    CheckReport check(const QByteArray& pieceKey, FarState& state);

    // Writes, reads back and removes a small object: the far place can be reached and written.
    void probe();

    // Removes the copies' manifests, then every piece no remaining copy names.
    void removeCopies(const QStringList& names);

private:
    QString workPath(const QString& name) const;
    QSet<QString> storedPieces();

    Rclone rclone_;
    QTemporaryDir work_;
};

}  // namespace far
