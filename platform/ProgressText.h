#pragma once

#include "platform/UserLanguage.h"

#include <QString>
#include <QtGlobal>

// How the progress of long work reads, in the window's progress line and on a terminal alike:
// percent done (when known), time elapsed, time left once it can be estimated, and the rate
// (when the work counts its bytes).
namespace progress {

// "已完成 25%   已用时间 0:00:10   剩余约 0:00:30   25.0 MB/秒"; `percent` and `bytesDone` -1
// when the work cannot tell. The window's line is Chinese; a terminal's in the user's language.
QString progressText(int percent, qint64 elapsedMs, qint64 bytesDone,
                     platform::Language language = platform::Language::Chinese);

// "0:01:23"
QString elapsedText(qint64 elapsedMs);
// "剩余约 0:00:20" once the work has run long enough and come far enough to tell; else empty.
QString timeLeftText(int percent, qint64 elapsedMs,
                     platform::Language language = platform::Language::Chinese);
// "23.4 MB/秒"; empty when the bytes are not known.
QString rateText(qint64 bytesDone, qint64 elapsedMs,
                 platform::Language language = platform::Language::Chinese);

}  // namespace progress
