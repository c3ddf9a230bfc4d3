#pragma once

#include "far/FarKeys.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The small file that makes a far copy count: written last, after every piece it names is at the
// far place and has been read back. Its header is plain (what a check and the retention need
// without the secret key); what names the card and lets a restore check the pieces is sealed to
// the recipient; a keyed check closes it (FAR_FORMAT.md).
namespace far {

struct PieceRef {
    QByteArray id;      // kIdBytes
    qint64 length = 0;  // plain bytes
};

struct CopyManifest {
    QString name;
    QDateTime created;       // UTC
    qint64 size = 0;         // the card's bytes
    QList<PieceRef> pieces;  // in the card's order; a piece may come more than once
    QByteArray keyId;        // which piece key made it (16 bytes of a keyed hash)
    QByteArray sealed;       // the sealed part
    QByteArray bytes;        // the whole file as read or written
};

// What the sealed part holds; only a restore with the secret key sees it.
struct SealedFacts {
    QString cardName;
    QByteArray pieceKey;
    QByteArray cardHash;  // BLAKE2b-256 of the whole card
};

QByteArray pieceKeyId(const QByteArray& pieceKey);

// The manifest's file; sets `bytes` and `sealed`.
QByteArray writeManifest(CopyManifest& manifest, const SealedFacts& facts,
                         const QByteArray& recipient, const QByteArray& pieceKey);
// The plain header of a manifest file; throws Failure when it is none.
CopyManifest readManifest(const QByteArray& bytes);
// Whether the manifest was closed with this piece key.
bool manifestCheckHolds(const CopyManifest& manifest, const QByteArray& pieceKey);
// Opens the sealed part and checks the whole manifest with the piece key found there; throws
// Failure when the key is not the recipient's or anything was altered.
SealedFacts openManifest(const CopyManifest& manifest, const KeyPair& identity);

}  // namespace far
