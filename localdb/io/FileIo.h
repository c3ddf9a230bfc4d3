#pragma once

#include "localdb/io/UniqueFd.h"
#include "platform/DurableWrite.h"

#include <sys/types.h>
#include <sys/uio.h>
#include <QString>
#include <cstddef>

// Whole-buffer reads and writes on a descriptor; failures throw Failure with the server's
// "Read on"/"Write on" text naming `device`.
namespace localdb::io::fileio {

// The size of one step of a copy (not to be confused with a chunk of the card format): large enough
// for full disk speed, small enough to keep the engine's memory use far below its bound whatever
// the database's size.
constexpr std::size_t kStepSize = std::size_t(4) << 20;

void writeAll(int fd, const void* data, std::size_t size, off_t offset, const QString& device);
// The pieces one after the other from `offset` on, in as few calls as the kernel takes them.
// `pieces` is used up.
void writeAllPieces(int fd, struct iovec* pieces, int count, off_t offset, const QString& device);
// Reads the pieces one after the other from `offset` on, exactly; `pieces` is used up.
void readAllPieces(int fd, struct iovec* pieces, int count, off_t offset, const QString& device);
// Reads exactly `size` bytes; the end of the file before that is a failure too.
void readAll(int fd, void* data, std::size_t size, off_t offset, const QString& device);
void sync(int fd, const QString& device);

// Creates a new file named `prefix` and six letters or digits, as mkstemp names one, but with
// `mode` less the umask where mkstemp gives 0600. Its name goes to `name`. Returns an invalid
// descriptor, errno set, when it cannot.
UniqueFd createUnique(const QString& prefix, mode_t mode, QByteArray* name);

// Makes the new name `path` durable: a new file reaches the disk only with its directory.
// A failed flush of the directory throws the "Write on" text naming `device`.
void syncNewName(const QString& path, const QString& device);

// Best effort, for a directory whose renames the statement has already reported.
using platform::syncDirectory;

}  // namespace localdb::io::fileio
