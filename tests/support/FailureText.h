#pragma once

#include "common/Failure.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

// The text of the Failure that `action` throws, as UTF-8 so that a mismatch prints readably;
// "<no failure>" when it throws none.
std::string failureOf(const std::function<void()>& action);

// The Failure that `action` throws, none when it throws none.
std::optional<Failure> caughtFailure(const std::function<void()>& action);

namespace localdb::messages {

// A failure's kind by its number, in a test's report.
inline void PrintTo(FailureKind kind, std::ostream* out) {
    *out << "FailureKind " << static_cast<int>(kind);
}

}  // namespace localdb::messages
