#pragma once

#include <QByteArray>

// SQLite reads a backup set where it lies in its card: this VFS opens, read-only and immutable
// (no lock, no journal or log beside it), a database whose bytes a SetLookup gives. Verify
// checks a card this way without a copy of it anywhere. Everything else (SQLite's own temporary
// files) goes to the system's VFS. Registered at the first call.
namespace localdb::card {

class SetLookup;

const char* setVfsName();

// The name that opens, through setVfsName(), the database `reader` reads (for as long as it
// lives; it must outlive the connection).
QByteArray setDatabaseName(SetLookup& reader);

// The failure of the last read through the VFS on this thread (a damaged chunk, an I/O error),
// thrown again; nothing when every read went well. SQLite sees only an I/O error.
void rethrowReadFailure();

}  // namespace localdb::card
