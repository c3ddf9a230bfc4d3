/*
 * Judges a backup card by opening it, walking its sets in order and turning the first thing wrong
 * into a verdict. walkSets() fills the caller's CardInspection as it goes, so what it learned
 * before an early end is kept. Faults in the card's contents end the walk with a plain return,
 * while other failures leave it as a Failure that inspectCard() turns into a verdict and a
 * message.
 */
#include "localdb/operations/CardInspection.h"

#include "common/Failure.h"
#include "localdb/format/MediaReader.h"
#include "localdb/io/Deadline.h"
#include "localdb/io/OsError.h"
#include "localdb/io/UniqueFd.h"
#include "localdb/messages/ServerMessages.h"
#include "localdb/operations/VerifyOperation.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>

namespace localdb::operations {
namespace {

using Verdict = CardInspection::Verdict;

// Walks the sets as the verify does, from the first to the end of the file.
void walkSets(int fd, off_t length, const QString& device, const io::Deadline& deadline,
              CardInspection& found) {
    const format::MediaReader reader(fd, device, length);
    if (!reader.hasMediaHeader()) {
        found.verdict = Verdict::NotACard;
        return;
    }
    off_t offset = format::MediaReader::firstSetOffset();
    // Handed by reference to every checkSetData() call, so the count runs on across sets instead
    // of starting again with each.
    long long chunks = 0;
    // The test comes last, so a file that ends right after its media header still has a set looked
    // for and cannot pass as Intact with none.
    do {
        const format::MediaReader::Set set = reader.setAt(offset);
        // A set whose header checks out has its data's place, whatever its trailer.
        if (offset == format::MediaReader::firstSetOffset() && set.dataOffset != 0) {
            found.firstSetKnown = true;
            found.database = set.header.database;
            found.startedMs = set.header.startedMs;
        }
        switch (set.status) {
            case format::MediaReader::Set::Status::Whole:
                break;
            case format::MediaReader::Set::Status::CutShort:
                found.verdict = Verdict::CutShort;
                return;
            case format::MediaReader::Set::Status::Malformed:
                found.verdict = Verdict::Malformed;
                return;
        }
        try {
            checkSetData(fd, set, device, deadline, chunks);
        } catch (const Failure& failure) {
            // checkSetData() reports a checksum mismatch by this text, built from the name in the
            // set's own header. Any other failure says nothing about the data and goes on to
            // inspectCard().
            if (failure.message() != messages::damagedPage(set.header.database)) {
                throw;
            }
            found.verdict = Verdict::DataDamaged;
            return;
        }
        // Counted only after the data check, so damage in the third set leaves 2 here.
        ++found.wholeSets;
        offset = set.end;
    } while (offset < length);
    found.verdict = Verdict::Intact;
}

}  // namespace

CardInspection inspectCard(const QString& path, const std::atomic<bool>* stop) {
    CardInspection found;
    // Non-blocking, so that a FIFO at that path cannot hold the look.
    const io::UniqueFd fd(::open(platform::fileNameBytes(path).constData(),
                                 O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        // Saved at once, before a later call can overwrite errno.
        const int e = errno;
        found.verdict = Verdict::Unreadable;
        found.message = messages::cannotOpenDevice(
            path, e == ENOENT ? io::missingFileText(path) : io::osErrorText(e));
        return found;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        found.verdict = Verdict::NotACard;
        return found;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const io::Deadline deadline(0, stop);
    try {
        // The length is taken once, so bytes appended during the walk are not looked at.
        walkSets(fd.get(), st.st_size, path, deadline, found);
    } catch (const Failure& failure) {
        // A stop request takes precedence: once it is set, the failure counts as Stopped whatever
        // its text.
        found.verdict = deadline.stopRequested() ? Verdict::Stopped : Verdict::Unreadable;
        found.message = failure.message();
    }
    return found;
}

}  // namespace localdb::operations
