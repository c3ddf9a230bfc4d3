/*
 * Serves the bytes of a SetLookup to SQLite as a read-only main database, under a file name that
 * carries the reader's address. setDatabaseName() writes that name, openFile() turns it back into
 * a pointer, and SQLite's reads then reach the reader through kMethods. A C++ exception must not
 * cross SQLite's C frames, so readFile() keeps it in a thread-local slot until
 * rethrowReadFailure() is called on the same thread.
 */
#include "localdb/card/SetVfs.h"

#include "localdb/card/SetLookup.h"

#include <sqlite3.h>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

namespace localdb::card {
namespace {

constexpr char kPrefix[] = "/localdb-set/";

// Shared by every set read on this thread: a later failure replaces an earlier one.
thread_local std::exception_ptr lastFailure;

bool isOurs(const char* name) {
    return name != nullptr && std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0;
}

sqlite3_vfs* systemVfs() {
    static sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// `base` must stay first, because SQLite knows the object only as a sqlite3_file and the casts
// here rely on the shared address. The reader is borrowed, so closeFile() has nothing to release.
struct SetFile {
    sqlite3_file base;
    SetLookup* reader;
};

SetLookup& readerOf(sqlite3_file* file) {
    return *reinterpret_cast<SetFile*>(file)->reader;
}

int closeFile(sqlite3_file*) {
    return SQLITE_OK;
}

int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    SetLookup& reader = readerOf(file);
    auto* p = static_cast<char*>(buffer);
    const std::uint64_t size = reader.size();
    const std::uint64_t from = std::uint64_t(offset);
    // Testing `from >= size` first keeps `size - from` from wrapping round. With size 10000,
    // offset 8192 and amount 4096, 1808 bytes come from the reader and 2288 are zeroed.
    const std::size_t inside =
        from >= size ? 0 : std::size_t(std::min<std::uint64_t>(std::uint64_t(amount), size - from));
    try {
        reader.read(p, inside, from);
    } catch (...) {
        lastFailure = std::current_exception();
        return SQLITE_IOERR_READ;
    }
    if (inside < std::size_t(amount)) {
        // SQLite reads past the end of a file and expects zeros there.
        std::memset(p + inside, 0, std::size_t(amount) - inside);
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int refuseWrite(sqlite3_file*, const void*, int, sqlite3_int64) {
    return SQLITE_READONLY;
}

int refuseTruncate(sqlite3_file*, sqlite3_int64) {
    return SQLITE_READONLY;
}

int nothingToSync(sqlite3_file*, int) {
    return SQLITE_OK;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    *size = sqlite3_int64(readerOf(file).size());
    return SQLITE_OK;
}

int noLock(sqlite3_file*, int) {
    return SQLITE_OK;
}

int noReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

int noFileControl(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file*) {
    return 4096;
}

int immutable(sqlite3_file*) {
    return SQLITE_IOCAP_IMMUTABLE;
}

// At version 1 SQLite looks at nothing past xDeviceCharacteristics, so the shared-memory and
// mapping entries can be null.
const sqlite3_io_methods kMethods = {
    .iVersion = 1,
    .xClose = closeFile,
    .xRead = readFile,
    .xWrite = refuseWrite,
    .xTruncate = refuseTruncate,
    .xSync = nothingToSync,
    .xFileSize = fileSize,
    .xLock = noLock,
    .xUnlock = noLock,
    .xCheckReservedLock = noReservedLock,
    .xFileControl = noFileControl,
    .xSectorSize = sectorSize,
    .xDeviceCharacteristics = immutable,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    if (!isOurs(name)) {
        return systemVfs()->xOpen(systemVfs(), name, file, flags, outFlags);
    }
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the
    // reader is known.
    file->pMethods = nullptr;
    if (!(flags & SQLITE_OPEN_MAIN_DB) || (flags & SQLITE_OPEN_READWRITE)) {
        return SQLITE_CANTOPEN;
    }
    std::uintptr_t address = 0;
    if (std::sscanf(name + sizeof kPrefix - 1, "%" SCNxPTR, &address) != 1 || address == 0) {
        return SQLITE_CANTOPEN;
    }
    reinterpret_cast<SetFile*>(file)->reader = reinterpret_cast<SetLookup*>(address);
    file->pMethods = &kMethods;
    if (outFlags != nullptr) {
        *outFlags = SQLITE_OPEN_READONLY;
    }
    return SQLITE_OK;
}

// Nothing lies beside a set: no journal, no log.
int access(sqlite3_vfs*, const char* name, int flags, int* result) {
    if (isOurs(name)) {
        *result = 0;
        return SQLITE_OK;
    }
    return systemVfs()->xAccess(systemVfs(), name, flags, result);
}

int fullPathname(sqlite3_vfs*, const char* name, int room, char* out) {
    if (!isOurs(name)) {
        return systemVfs()->xFullPathname(systemVfs(), name, room, out);
    }
    // The size counts the closing NUL. The name is copied unchanged, as openFile() needs its
    // prefix and address intact.
    const std::size_t size = std::strlen(name) + 1;
    if (size > std::size_t(room)) {
        return SQLITE_CANTOPEN;
    }
    std::memcpy(out, name, size);
    return SQLITE_OK;
}

sqlite3_vfs* registered() {
    // Starting from a copy keeps the system's own methods for everything not replaced below, such
    // as time and randomness.
    static sqlite3_vfs vfs = *systemVfs();
    vfs.zName = "localdb-set";
    vfs.pNext = nullptr;
    // SQLite allocates this many bytes per file, and the same VFS opens both SetFile objects and
    // the system's files, so the larger size is needed.
    vfs.szOsFile = std::max<int>(vfs.szOsFile, sizeof(SetFile));
    vfs.xOpen = openFile;
    vfs.xAccess = access;
    vfs.xFullPathname = fullPathname;
    sqlite3_vfs_register(&vfs, 0);
    return &vfs;
}

}  // namespace

const char* setVfsName() {
    static sqlite3_vfs* const vfs = registered();
    return vfs->zName;
}

QByteArray setDatabaseName(SetLookup& reader) {
    // Drops a failure left by an earlier set, which would otherwise be reported against this one.
    lastFailure = nullptr;
    return QByteArray(kPrefix) +
           QByteArray::number(qulonglong(reinterpret_cast<std::uintptr_t>(&reader)), 16);
}

void rethrowReadFailure() {
    if (lastFailure) {
        // The slot is emptied before the throw, so a second call does not report the same failure
        // again.
        std::rethrow_exception(std::exchange(lastFailure, nullptr));
    }
}

}  // namespace localdb::card
