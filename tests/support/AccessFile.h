#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// Copies of the shared Access file (its table DateTest) for tests. No tool on the machine writes
// Access files, and the driver only reads them, so a copy is changed in place: the file keeps
// short texts as runs of single bytes, and overwriting such a run with a text of the same
// length changes that value and nothing else. Each replaced text must be found at least once;
// every place it occurs is replaced.
struct AccessFile {
    // The shared file as it is.
    static QString copy(const QString& directory, const QString& name);
    // The shared file with texts replaced, each pair (text, replacement) of equal length.
    static QString copyReplacing(const QString& directory, const QString& name,
                                 const std::vector<std::pair<QByteArray, QByteArray>>& texts);
};
