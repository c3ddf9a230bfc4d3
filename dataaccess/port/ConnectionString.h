#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace dataaccess {

// "key=value;key=value" as OLE DB writes it: values unquoted, keys compared without letter case.
class ConnectionString {
public:
    explicit ConnectionString(const QString& text);

    QString value(const QString& key) const;  // empty when absent
    bool has(const QString& key) const;
    const std::vector<std::pair<QString, QString>>& pairs() const { return pairs_; }
    // False when a value opens with a quote that is never closed: in a longer text the value
    // would run on through the keys that follow.
    bool quotesClosed() const { return quotesClosed_; }

private:
    std::vector<std::pair<QString, QString>> pairs_;
    bool quotesClosed_ = true;
};

}  // namespace dataaccess
