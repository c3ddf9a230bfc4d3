#pragma once

#include <functional>

// A seam for tests: the copy loops of backup and restore report each chunk they have written,
// a backup reports the moment it has its file open, and a restore reports the moments around
// putting the new file in place, so that a test can stop, slow down or kill the work at a chosen
// point. Nothing is called when no hook is set.
namespace localdb::progress {

enum class Point {
    DeviceOpened,   // backup: the backup file is open, not yet locked
    ChunkWritten,   // `chunk` = how many chunks are written so far
    BeforeReplace,  // restore: new file complete and synced, old database still in place
    AfterReplace,   // restore: new file renamed into place, leftovers of the old not yet removed
};

using Hook = std::function<void(Point point, long long chunk)>;

void setHook(Hook hook);  // an empty function removes it
void report(Point point, long long chunk = 0);

}  // namespace localdb::progress
