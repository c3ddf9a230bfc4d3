#include "support/SlowDisk.h"

#include "localdb/ProgressHook.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <thread>

SlowDisk::SlowDisk(int copyMilliseconds, std::function<void(long long)> afterChunk) {
    localdb::progress::setHook(
        [this, copyMilliseconds, afterChunk](localdb::progress::Point point, long long chunk) {
            if (point == localdb::progress::Point::Planned) {
                planned_.store(std::max(chunk, 1LL));
            } else if (point == localdb::progress::Point::ChunkWritten) {
                if (afterChunk) {
                    afterChunk(chunk);
                }
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(copyMilliseconds / std::max(planned_.load(), 1LL)));
            }
        });
}

SlowDisk::~SlowDisk() {
    localdb::progress::setHook({});
}

void onUiThread(std::function<void()> action) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action),
                              Qt::QueuedConnection);
}
