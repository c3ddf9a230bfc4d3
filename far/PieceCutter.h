#pragma once

#include <QtGlobal>

// Where a card is cut into pieces: at places its own bytes choose (a rolling hash over the last
// 64 bytes), so that a change in one part of the card moves no cut elsewhere and the pieces
// around it are the same as the night before, even when the change made the card longer or
// shorter. A piece holds from kMinPiece to kMaxPiece bytes, about 1.25 MiB on average.
namespace far {

inline constexpr qsizetype kMinPiece = qsizetype(256) << 10;
inline constexpr qsizetype kMaxPiece = qsizetype(4) << 20;

// The length of the piece that begins at `data`, of the `size` bytes there (at most kMaxPiece):
// the first cut the bytes choose, else `size` (all of it: the end of the card, or a piece of the
// greatest length).
qsizetype pieceLength(const char* data, qsizetype size);

}  // namespace far
