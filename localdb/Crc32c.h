#pragma once

#include <cstddef>
#include <cstdint>

namespace localdb {

// CRC-32C (Castagnoli), the checksum of every block of the backup file. Uses the processor's
// CRC instruction when it has one; a backup streams gigabytes through this.
// Continue a running checksum by passing the previous result as `crc` (start with 0).
std::uint32_t crc32c(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace localdb
