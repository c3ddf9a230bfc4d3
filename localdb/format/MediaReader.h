#pragma once

#include "localdb/format/BackupFormat.h"

#include <sys/types.h>
#include <QString>

namespace localdb::format {

// Reads the blocks of an open backup file. I/O errors throw Failure with the server's
// "Read on ... failed" text for `device` (the path as the statement gave it).
class MediaReader {
public:
    MediaReader(int fd, QString device, off_t fileSize);

    bool hasMediaHeader() const;

    struct Set {
        enum class Status { Whole, CutShort, Malformed };
        Status status = Status::Malformed;
        format::SetHeader header;
        format::SetTrailer trailer;
        off_t dataOffset = 0;
        off_t end = 0;  // just past the trailer: where the next set begins
    };
    // The set whose header begins at `offset`. Whole only with a trailer that matches the
    // header; CutShort when the file ends before the set's end.
    Set setAt(off_t offset) const;

    static constexpr off_t firstSetOffset() { return format::kMediaHeaderSize; }

private:
    QByteArray readAt(off_t offset, std::size_t size) const;  // fewer bytes at the end

    int fd_;
    QString device_;
    off_t fileSize_;
};

}  // namespace localdb::format
