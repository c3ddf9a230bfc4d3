#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace catalogue {

// "key=value;key=value" as OLE DB writes it: values unquoted, keys compared without letter case.
class ConnectionString {
public:
    explicit ConnectionString(const QString& text);

    QString value(const QString& key) const;  // empty when absent
    bool has(const QString& key) const;
    const std::vector<std::pair<QString, QString>>& pairs() const { return pairs_; }

private:
    std::vector<std::pair<QString, QString>> pairs_;
};

}  // namespace catalogue
