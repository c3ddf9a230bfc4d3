#pragma once

#include "localdb/io/UniqueFd.h"

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <vector>

// A card that does not exist yet is written under a hidden name of its own beside the name it is
// to have, and takes that name only once it is whole: a backup cut off at any moment leaves no
// file that a listing of cards shows or a restore could take for a card. The hidden name is
// "." + the card's file name + "~part-" + six letters or digits; it starts with a dot, so that
// no listing shows it, and it never ends as a card of the database being backed up does.
//
// The file is held under an exclusive `flock` for as long as it is written, so that a file of
// that form nobody holds is known to be left by a backup that died: the next backup of the
// same database into that directory removes it, whatever card it was for.
namespace localdb::card::newcard {

// Creates the hidden file for a card at `cardPath` (bytes), with `mode` less the umask, locked;
// its path goes to `name`. Returns an invalid descriptor, errno set, when it cannot.
io::UniqueFd create(const QByteArray& cardPath, const QString& database, mode_t mode,
                    QByteArray* name);

// The directory that holds the card at `cardPath`.
QByteArray directoryOf(const QByteArray& cardPath);

// Removes the hidden files that no live process holds of the card at `cardPath` and of every
// card of `database` ("*.<database>", letter case aside) in its directory.
void removeStale(const QByteArray& cardPath, const QString& database);

// A hidden file left by a backup that died.
struct StalePart {
    QByteArray path;
    qint64 size = 0;
};

// The hidden files of cards of `database` in `directory` that no live process holds; nothing
// is removed.
std::vector<StalePart> staleParts(const QByteArray& directory, const QString& database);

// Gives the file named `temporary` the name `cardPath`, but never in place of a file that has
// that name already. Returns 0, or the errno of the failure: EEXIST when a file is there.
int publish(const QByteArray& temporary, const QByteArray& cardPath);

}  // namespace localdb::card::newcard
