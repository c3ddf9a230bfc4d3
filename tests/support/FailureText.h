#pragma once

#include <functional>
#include <string>

// The text of the Failure that `action` throws, as UTF-8 so that a mismatch prints readably;
// "<no failure>" when it throws none.
std::string failureOf(const std::function<void()>& action);
