#pragma once

#include "far/FarKeys.h"

#include <QByteArray>
#include <QByteArrayView>

// One piece of a card as the far place keeps it (FAR_FORMAT.md): named by a keyed hash of its
// plain bytes, compressed, encrypted to the recipient under a key of its own, and closed by a
// check that the piece key makes, so that the nightly run can check it without the secret key.
namespace far {

inline constexpr qsizetype kIdBytes = 32;

// The keyed hash that names a piece: the same bytes give the same name under the same piece key,
// and nobody without the key can test a guess of what a piece holds.
QByteArray pieceId(const QByteArray& pieceKey, QByteArrayView plain);

// The piece as stored. Throws Failure when compression fails.
QByteArray sealPiece(const QByteArray& id, QByteArrayView plain, const QByteArray& recipient,
                     const QByteArray& pieceKey);

// Whether the stored piece is the one sealed under that name with that piece key.
bool pieceCheckHolds(const QByteArray& id, const QByteArray& stored, const QByteArray& pieceKey);

// The plain bytes, once they decrypt, decompress and give back the name; throws Failure
// otherwise (an altered piece is never given back).
QByteArray openPiece(const QByteArray& id, const QByteArray& stored, const KeyPair& identity,
                     const QByteArray& pieceKey);

// The keyed check of `bytes` and then `more` in a domain of its own (pieces, copies): 32 bytes.
QByteArray keyedCheck(const QByteArray& pieceKey, QByteArrayView domain, QByteArrayView bytes,
                      QByteArrayView more = {});

}  // namespace far
