#pragma once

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
