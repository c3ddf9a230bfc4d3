#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <optional>

namespace localdb::card {

// What stands for a card's contents without reading them: its media header and, of each set,
// the header, the chunk index's footer (a version 2 set) and the trailer, hashed together. The
// trailer holds the checksum of the set's database bytes and ties itself to the header; the
// footer holds the checksum of the group index, which holds those of the index blocks, which
// hold the chunks'. A card written again with other contents thus has another digest, and
// taking it costs a few small reads a set. Nothing when the file open as `fd` is no card of
// the engine's whose sets are all whole, or cannot be read.
std::optional<QByteArray> cardIndexDigest(int fd, off_t fileSize);

}  // namespace localdb::card
