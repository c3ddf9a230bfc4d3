#pragma once

#include <QString>

namespace toolkit {

// The system's own text for an errno value.
QString systemErrorText(int errorNumber);

}  // namespace toolkit
