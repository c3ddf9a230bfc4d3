#pragma once

// What a failure was, beside the words it is told in: the embedded engine's messages come in the
// user's language and a server's in its own, so code that acts on a failure asks its kind, never
// its text. Only the faults some code tells apart have a kind of their own.
enum class FailureKind {
    Other,         // the text alone says what it was
    NotACard,      // the device holds no backup card (its file format is wrong)
    CardCutShort,  // the card ends inside a set: its backup was not finished or it was cut
    CardDamaged,   // the structure of a card's backup sets is wrong
    DataDamaged,   // a set's database bytes do not match their checksums
    InUse,         // the database is in use: no exclusive access for the restore
    Canceled,      // the client stopped the statement
    TimedOut,      // the statement ran out of its command time-out
};

// The kind of a server's error, by its message number: what a failure that crossed ODBC is.
// A read that fails is one number, whether the card was cut short or the disk failed, so a cut
// card that crossed ODBC is of no kind of its own.
constexpr FailureKind failureKindOfMessage(int number) {
    switch (number) {
        case 3241:
            return FailureKind::NotACard;
        case 3266:
        case 3189:
            return FailureKind::CardDamaged;
        case 3183:
            return FailureKind::DataDamaged;
        case 3101:
            return FailureKind::InUse;
        default:
            return FailureKind::Other;
    }
}
