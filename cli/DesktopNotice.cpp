#include "cli/DesktopNotice.h"

#include "cli/HelpText.h"
#include "platform/UserLanguage.h"

#include <unistd.h>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QVariantMap>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace cli {
namespace {

// D-Bus words its errors in English only: in Chinese the error's name stands for them.
bool chineseUser() {
    return platform::userLanguage() == platform::Language::Chinese;
}

QString errorText(const QDBusError& error) {
    return chineseUser() ? error.name() : error.message();
}

QString errorText(const QDBusMessage& reply) {
    return chineseUser() ? reply.errorName() : reply.errorMessage();
}

// The session bus's own default time-out for a call: a bus slower than that is not going to
// answer.
constexpr int kBusAnswerMilliseconds = 10000;

struct Exchange {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool shown = false;
    QString why;
};

void sendNotice(const QString& summary, const QString& body, Exchange& exchange) {
    bool shown = false;
    QString why;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        why = inUserLanguage("No session bus: %1", "没有会话总线：%1")
                  .arg(errorText(bus.lastError()));
    } else {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // Urgency 2 is critical: the desktop keeps the notice until it is closed.
        const QVariantMap hints{
            {QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
            {QStringLiteral("desktop-entry"), QStringLiteral("cn.chengzhou.BackupDisk")}};
        call << QStringLiteral("backup-disk") << uint(0) << QStringLiteral("backup-disk") << summary
             << body << QStringList() << hints << int(-1);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kBusAnswerMilliseconds);
        shown = reply.type() == QDBusMessage::ReplyMessage;
        if (!shown) {
            why = inUserLanguage("The desktop notice was not sent: %1", "桌面通知没有发出：%1")
                      .arg(errorText(reply));
        }
    }
    const std::lock_guard lock(exchange.mutex);
    exchange.shown = shown;
    exchange.why = why;
    exchange.finished = true;
    exchange.done.notify_all();
}

}  // namespace

NoticeResult showDesktopNotice(const QString& summary, const QString& body, QString& why) {
    // Connecting waits on the bus without an end of its own: the exchange runs on a thread of
    // its own, which is given up when the bus keeps silent.
    const auto exchange = std::make_shared<Exchange>();
    std::thread([summary, body, exchange] { sendNotice(summary, body, *exchange); }).detach();
    std::unique_lock lock(exchange->mutex);
    // The connection's time and the call's own.
    constexpr int kWaitMilliseconds = 2 * kBusAnswerMilliseconds;
    if (!exchange->done.wait_for(lock, std::chrono::milliseconds(kWaitMilliseconds),
                                 [&] { return exchange->finished; })) {
        why = inUserLanguage(
                  "The desktop notice was not sent: the session bus did not answer "
                  "in %1 seconds",
                  "桌面通知没有发出：会话总线 %1 秒没有回答")
                  .arg(kWaitMilliseconds / 1000);
        return NoticeResult::BusSilent;
    }
    why = exchange->why;
    return exchange->shown ? NoticeResult::Shown : NoticeResult::NotShown;
}

void endWithoutWaitingForTheBus(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

}  // namespace cli
