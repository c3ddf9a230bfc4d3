#pragma once

#include <QByteArray>
#include <QString>

namespace localdb::database {

class OldDatabaseHold;

// Puts a restored database, complete and on disk under the name `temporary`, in the place of
// `databaseFile` (`old`: the hold on the database there to replace, none where there is none),
// so that nobody ever works on a mix of the two: not while anyone else has the old database
// open, read or not, in either journal mode; and no log file of the old database is left for the
// new one. Throws Failure: the server's in-use text when someone has the old database open or
// opens it meanwhile (the old database stays as it was), the cannot-make-sure text when the
// kernel cannot tell, "Write on" when the files cannot be changed. Once it returns, the name
// `temporary` is gone.
void replaceDatabase(const QByteArray& temporary, const QString& databaseFile,
                     OldDatabaseHold* old);

}  // namespace localdb::database
