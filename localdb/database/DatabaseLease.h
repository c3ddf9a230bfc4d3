#pragma once

#include "localdb/io/UniqueFd.h"

namespace localdb::database {

// Whether anyone but the caller has a database file open, asked of the kernel rather than of
// the locks its users may or may not hold: a connection that has opened the file and not yet
// read holds no lock at all, in either journal mode. A write lease can be had only on a file
// nobody else has open, reading or writing; while it is held, an open of the file by anyone
// waits (up to the system's lease-break time) and the lease shows that someone is waiting, so
// the holder can back out before that one gets in.
//
// The kernel leases a file only to its owner or to a process with the capability to lease.
// Where the caller is neither (a member of the group of a shared instance restoring a database
// another member made), the helper program beside the executable, which the package gives that
// capability, takes the lease on the caller's own open file description.
class DatabaseLease {
public:
    enum class State {
        Held,         // nobody else has the file open
        InUse,        // someone else has it open
        Unavailable,  // no lease could be had: no answer
    };

    // Tries once, without waiting, on the open file description of `file`, a descriptor of the
    // caller's own opened for reading and writing (a duplicate of one it keeps, should it wish),
    // above 3, where the helper finds its file.
    // The lease goes with the last descriptor of that description, this one closed last.
    explicit DatabaseLease(io::UniqueFd file);
    DatabaseLease(const DatabaseLease&) = delete;
    DatabaseLease& operator=(const DatabaseLease&) = delete;

    State state() const { return state_; }
    // The errno of the refusal, when Unavailable.
    int error() const { return error_; }

    // Whether someone has begun to open the file since the lease was taken (always false when
    // no lease is held).
    bool broken() const;

    // For a file that no longer has a name: whoever still gets it open, having looked its name
    // up before it went, finds no database in it, rather than the old database beside the log
    // files of the new one.
    void spoil() const;

private:
    io::UniqueFd fd_;
    State state_ = State::Unavailable;
    int error_ = 0;
};

}  // namespace localdb::database
