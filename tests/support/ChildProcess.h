#pragma once

#include "localdb/io/ProgressHook.h"

#include <sys/types.h>
#include <functional>
#include <string>

// Work of the engine run in a child process, as another program using the same files would run
// it: its locks, descriptors and death are its own. The work returns its result as text (a
// failure's message, or empty text for success), which the parent reads back.
using ChildWork = std::function<std::string()>;

// Runs `work` in a child process and waits for it; returns its result, or a text saying how the
// child ended when it gave none.
std::string inChildProcess(const ChildWork& work);

// A child process that runs `work` and stops itself (SIGSTOP) the first time the engine
// reaches `point` (for StepWritten: once `chunk` chunks are written), so that the test can
// act while the engine stands at that point, then kill it or let it go on.
class StoppedChild {
public:
    StoppedChild(localdb::io::progress::Point point, long long chunk, const ChildWork& work);
    ~StoppedChild();
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;

    // Whether it stopped at the point (false: it ended before reaching it).
    bool stopped() const { return stopped_; }
    pid_t pid() const { return pid_; }
    // Kills it where it stands (kill -9).
    void kill();
    // Lets it go on to the end; returns its result as inChildProcess does.
    std::string resume();

private:
    pid_t pid_ = -1;
    int resultPipe_ = -1;
    bool stopped_ = false;
    bool ended_ = false;
};

// A child process that runs `work` while the test goes on, for work that may wait on the
// engine (an open that waits for a restore to let go of the database).
class RunningChild {
public:
    explicit RunningChild(const ChildWork& work);
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for it to end; returns its result as inChildProcess does.
    std::string wait();

private:
    pid_t pid_ = -1;
    int resultPipe_ = -1;
    bool ended_ = false;
};

// A child process that takes hold of something with `hold` (a connection, a transaction, a
// snapshot), says so, and keeps it until it is killed, as an idle program would.
class HoldingChild {
public:
    // `hold` returns false when it could not take hold.
    explicit HoldingChild(const std::function<bool()>& hold);
    ~HoldingChild();
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    bool holding() const { return holding_; }
    void kill();  // kill -9: what it held goes with it

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};
