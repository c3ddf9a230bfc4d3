#pragma once

#include <sys/types.h>
#include <QString>
#include <cstddef>

// The two steps every durable write on this system takes, in one place.
namespace platform {

// Writes all `size` bytes at `offset`, going on after short writes and interruptions. Returns
// false with errno set when it cannot (ENOSPC when the disk takes no more).
bool writeAll(int fd, const void* data, std::size_t size, off_t offset);

// Makes a rename or a new name in `directory` durable: a new name reaches the disk only with
// its directory. Best effort; a directory that cannot be opened is left as it is.
void syncDirectory(const QString& directory);

}  // namespace platform
