#pragma once

#include <cstddef>

namespace localdb::card {

// Which chunks of a copy a compressor tries to compress. libzstd's fast level spends as long on a
// chunk that does not shrink as on one that does, several times what the rest of the copy spends
// on it. Once kRunBeforeGlance chunks in a row have not shrunk (scanned documents, archives), a
// chunk is tried only when a glance at its bytes finds what compression feeds on
// (looksCompressible), and every kRetryEvery-th chunk all the same, for what the glance misses.
// The first chunk that shrinks has every chunk tried again. One per compressor: it follows the
// chunks that compressor is given, one after the other.
class CompressionTries {
public:
    static constexpr unsigned kRunBeforeGlance = 8;
    static constexpr unsigned kRetryEvery = 32;

    // Whether to try the chunk [bytes, bytes + size); a chunk let through must be told of with
    // `tried`.
    bool worthTrying(const char* bytes, std::size_t size);
    void tried(bool shrank);

private:
    unsigned failedInRow_ = 0;
    unsigned untried_ = 0;  // chunks stored as they are since the last try
};

// Whether a sample of [bytes, bytes + size) shows what compression feeds on: 8-byte words that
// come again, or so few distinct byte values that coding them alone saves a sixteenth.
bool looksCompressible(const char* bytes, std::size_t size);

}  // namespace localdb::card
