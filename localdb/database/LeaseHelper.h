#pragma once

namespace localdb::database {

// Runs the helper program backup-disk-lease, which lies beside the running executable, on the
// open file description of `fd` (a regular file opened for reading and writing), and waits for
// it. Returns 0 once the description holds a write lease, the errno of the helper's refusal
// (EAGAIN: someone else has the file open), or ENOENT, EACCES, ... when the helper could not be
// run at all.
int leaseThroughHelper(int fd);

}  // namespace localdb::database
