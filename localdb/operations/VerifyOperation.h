#pragma once

#include "localdb/format/MediaReader.h"

#include <QString>
#include <QStringList>

namespace localdb::io {
class Deadline;
}

namespace localdb::operations {

// RESTORE VERIFYONLY FROM DISK = 'device': checks that the file is a backup file whose every
// set is whole and matches its checksum, and that the database of the first set opens and
// passes SQLite's structural check (quick_check). That check reads the set where it lies in the
// card, through a read-only view, so nothing of the instance changes and nothing is written
// anywhere. Returns "The backup set on file 1 is valid."; throws Failure with the server's text.
QStringList verifyBackup(const QString& instanceDirectory, const QString& device,
                         const io::Deadline& deadline);

// The check of one whole set's database bytes that the verify makes of every set: they must begin
// as a database file does and match the trailer's checksum (otherwise Failure with the server's
// error 3183). Each step of kStepSize bytes read is reported as StepChecked, `chunks` counting
// them; the deadline is looked at between steps. In a version 2 set every chunk's two checksums are
// checked too. The card's inspection (CardInspection.h) checks sets with it too.
void checkSetData(int sourceFd, const format::MediaReader::Set& set, const QString& device,
                  const io::Deadline& deadline, long long& chunks);

}  // namespace localdb::operations
