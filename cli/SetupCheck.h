#pragma once

#include <QString>
#include <utility>

namespace cli {

// One thing check-setup looks at: present, missing with the step that mends it, or a fact
// worth knowing that is no fault.
struct Check {
    explicit Check(QString name) : what(std::move(name)) {}
    QString what;
    bool present = false;
    bool onlyInformation = false;  // not present, and nothing is wrong with that
    QString finding;               // what was found, or what is missing
    QString mend;                  // the step that mends it, or the one to take when wanted
};

}  // namespace cli
