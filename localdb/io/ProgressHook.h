#pragma once

#include <functional>

// The copy loops of backup and restore report how many steps they will write and each step
// they have written, every statement reports the moment it has its card open, and a restore reports
// the moments around putting the new file in place. Two kinds of listener hear them: the
// statement's own (on the thread that runs it), from which the connection tells its client how far
// the statement has come; and a process-wide hook, a seam for tests to stop, slow down or kill the
// work at a chosen point.
namespace localdb::io::progress {

enum class Point {
    Planned,          // `step` = how many StepWritten reports the copy will make
    DeviceOpened,     // the backup card is open, not yet locked
    Waiting,          // another connection's lock holds the statement up; it waits until that
                      // lock goes, its time is up or its client cancels it
    StepWritten,      // `step` = how many steps are written so far
    StepChecked,      // verify: `step` = how many steps of the card's sets are checked so far
    CardComplete,     // backup: a new card whole and on disk, not yet under its name
    BeforeReplace,    // restore: new file complete and synced, old database still in place
    OldDatabaseHeld,  // restore: the old database at rest and held alone, not yet replaced
    AfterReplace,     // restore: new database in place, nothing of the old one left
};

using Hook = std::function<void(Point point, long long step)>;

void setHook(Hook hook);  // an empty function removes it
void report(Point point, long long step = 0);

// Hears the reports made on the calling thread while it lives.
class Listener {
public:
    explicit Listener(Hook hook);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    friend void report(Point point, long long step);
    Hook hook_;
    Listener* outer_;
};

// How many steps of `stepSize` bytes a copy of `bytes` writes.
inline long long stepsFor(unsigned long long bytes, unsigned long long stepSize) {
    return static_cast<long long>((bytes + stepSize - 1) / stepSize);
}

}  // namespace localdb::io::progress
