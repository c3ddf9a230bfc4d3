#pragma once

// Qt ends the program with abort() when its platform plugin cannot be loaded or started (an
// unknown -platform, no display to reach): a crash outside the program's exit codes. While one of
// these stands, such an end prints what happened in the user's language and ends the program with
// exit code 1, as any other failure does; Qt's other messages pass on as they were.
namespace app {

class PlatformFailure {
public:
    PlatformFailure();
    ~PlatformFailure();
    PlatformFailure(const PlatformFailure&) = delete;
    PlatformFailure& operator=(const PlatformFailure&) = delete;
};

}  // namespace app
