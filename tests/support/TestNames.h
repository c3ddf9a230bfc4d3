#pragma once

#include <string>

// Test names show each case in letters, digits and "_" only, which any test runner takes.
std::string caseLabel(const char* text);
