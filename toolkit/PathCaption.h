#pragma once

#include <QFontMetrics>
#include <QString>

namespace toolkit {

// A directory as a caption no wider than width: the whole path when it fits, else the leading
// directories give way to "..." ("/.../backups/2024"), and in the end the last name itself is
// cut with "...".
QString shortenedPath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace toolkit
