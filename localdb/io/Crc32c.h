#pragma once

#include <cstddef>
#include <cstdint>

namespace localdb::io {

// CRC-32C (Castagnoli), the checksum of every block of the backup file. Uses the processor's
// CRC instruction when it has one; a backup streams gigabytes through this.
// Continue a running checksum by passing the previous result as `crc` (start with 0).
std::uint32_t crc32c(std::uint32_t crc, const void* data, std::size_t size);

// crc32c over A then B, from crc32c(0, A) = `first` and crc32c(0, B) = `second`, B being
// `secondLength` bytes long: a set's checksum made of its chunks' without reading them again.
std::uint32_t crc32cCombine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

// The ways crc32c can take, each with crc32c's contract, so that tests can hold them against
// each other and the benchmark can time them.
namespace crc32c_ways {

std::uint32_t byTable(std::uint32_t crc, const void* data, std::size_t size);
bool hasInstruction();
// Only where hasInstruction(): one chain of the instruction, and three chains run side by side
// over three lanes of a block whose results are then joined (crc32c itself).
std::uint32_t byInstructionOneChain(std::uint32_t crc, const void* data, std::size_t size);
std::uint32_t byInstruction(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace crc32c_ways

}  // namespace localdb::io
