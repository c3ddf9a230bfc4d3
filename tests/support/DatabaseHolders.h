#pragma once

#include <sqlite3.h>
#include <QString>

// The ways another connection can have a database open while a restore wants to replace it:
// what the connection does once open, and then keeps. A restore must see every one of them.
struct DatabaseHolder {
    const char* what;
    const char* sql;
};

inline constexpr DatabaseHolder kReadingHolders[] = {
    {"opened, never read", ""},
    {"idle after a read", "SELECT count(*) FROM t"},
    {"in a read transaction", "BEGIN; SELECT count(*) FROM t"},
};

inline constexpr DatabaseHolder kWritingHolder = {
    "in a write transaction", "BEGIN IMMEDIATE; INSERT INTO t(payload) VALUES (x'01')"};

// A connection of the test's own to a database file holding the table "t" above.
inline sqlite3* openDatabase(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return db;
}

// The rows of "t", or -1 when they cannot be counted.
inline long long rowCount(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return n;
}
