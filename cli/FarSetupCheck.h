#pragma once

#include "cli/SetupCheck.h"

#include <optional>

namespace cli {

// The far place, when one is set: its address and public key well-formed, and a test object
// written, read back and removed there.
std::optional<Check> farPlaceCheck();

}  // namespace cli
