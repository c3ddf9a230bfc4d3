#pragma once

#include <atomic>
#include <thread>

// A loopback TCP port that passes connections on to another loopback port, each only after a
// delay: to its client the server behind it is slow to answer the first words of a login. One
// connection at a time, on a thread of its own, for the life of this object.
class SlowLoopbackProxy {
public:
    SlowLoopbackProxy(int targetPort, int delayMs);
    ~SlowLoopbackProxy();
    SlowLoopbackProxy(const SlowLoopbackProxy&) = delete;
    SlowLoopbackProxy& operator=(const SlowLoopbackProxy&) = delete;

    int port() const { return port_; }  // 0 when it could not listen

private:
    void serve();
    bool pass(int client);  // false once told to stop

    const int targetPort_;
    const int delayMs_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};  // a byte here stops the thread
    std::thread thread_;
};

// A loopback TCP port that accepts connections (the kernel does, from the backlog) and never
// says a word: a server that does not answer a login.
class SilentLoopbackServer {
public:
    SilentLoopbackServer();
    ~SilentLoopbackServer();
    SilentLoopbackServer(const SilentLoopbackServer&) = delete;
    SilentLoopbackServer& operator=(const SilentLoopbackServer&) = delete;

    int port() const { return port_; }  // 0 when it could not listen

private:
    int listener_ = -1;
    int port_ = 0;
};
