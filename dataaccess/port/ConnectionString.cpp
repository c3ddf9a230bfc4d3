#include "dataaccess/port/ConnectionString.h"

namespace dataaccess {
namespace {

// Reads a value that opens with a quote character up to its closing quote, a doubled quote
// standing for one. Returns false (and leaves `pos`) when the quote is never closed.
bool readQuotedValue(const QString& text, qsizetype& pos, QString& value) {
    const QChar quote = text[pos];
    QString result;
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            result += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            result += quote;
            ++i;
        } else {
            value = result;
            pos = i + 1;
            return true;
        }
    }
    return false;
}

}  // namespace

ConnectionString::ConnectionString(const QString& text) {
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        const qsizetype equals = text.indexOf(u'=', pos);
        const qsizetype semicolon = text.indexOf(u';', pos);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // A piece without "=" carries no pair.
            if (semicolon < 0) {
                break;
            }
            pos = semicolon + 1;
            continue;
        }
        const QString key = text.mid(pos, equals - pos).trimmed();
        pos = equals + 1;
        while (pos < size && text[pos].isSpace()) {
            ++pos;
        }
        QString value;
        const bool quoted = pos < size && (text[pos] == u'"' || text[pos] == u'\'');
        const bool closed = quoted && readQuotedValue(text, pos, value);
        if (quoted && !closed) {
            quotesClosed_ = false;
        }
        if (closed) {
            const qsizetype end = text.indexOf(u';', pos);
            pos = end < 0 ? size : end + 1;
        } else {
            const qsizetype end = text.indexOf(u';', pos);
            value = text.mid(pos, (end < 0 ? size : end) - pos).trimmed();
            pos = end < 0 ? size : end + 1;
        }
        if (!key.isEmpty()) {
            pairs_.emplace_back(key, value);
        }
    }
}

// When a key is given twice the later one counts, so keys written after the login fragment
// (Initial Catalog, Data Source) cannot be overridden from inside it.
QString ConnectionString::value(const QString& key) const {
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
        if (it->first.compare(key, Qt::CaseInsensitive) == 0) {
            return it->second;
        }
    }
    return {};
}

bool ConnectionString::has(const QString& key) const {
    for (const auto& pair : pairs_) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace dataaccess
