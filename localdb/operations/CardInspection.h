#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

namespace localdb::operations {

// What a look at a backup card finds: the sets RESTORE VERIFYONLY would find and whether each is
// whole and matches its checksum. The database inside is not opened (its integrity check takes
// minutes on a large card), so a card that passes here may still fail a verify.
struct CardInspection {
    enum class Verdict {
        Intact,       // every set whole and matching its checksum
        NotACard,     // no backup file of the engine: no media header, or no regular file
        CutShort,     // the file ends inside a set
        Malformed,    // a set's header or trailer does not check out
        DataDamaged,  // a set's database bytes do not match its checksum
        Unreadable,   // the file cannot be opened or read: `message` says why
        Stopped,      // stopped on request before the end; nothing is known
    };
    Verdict verdict = Verdict::NotACard;
    // Of the first set, when its header checks out.
    bool firstSetKnown = false;
    QString database;
    std::int64_t startedMs = 0;  // when its backup began, ms since 1970-01-01 UTC
    int wholeSets = 0;           // the sets that check out, counted from the start
    QString message;             // the engine's text for an Unreadable card
};

// Reads the card at `path` with the engine's own reading of sets and their checks. It takes no
// lock on the card, so that a backup may append to it meanwhile (a set it finds cut short then
// may be one being written). Stops between chunks once `stop` is set.
CardInspection inspectCard(const QString& path, const std::atomic<bool>* stop = nullptr);

}  // namespace localdb::operations
