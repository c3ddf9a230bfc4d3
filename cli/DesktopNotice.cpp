#include "cli/DesktopNotice.h"

#include "cli/HelpText.h"
#include "platform/UserLanguage.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariantMap>

namespace cli {
namespace {

// D-Bus words its errors in English only: in Chinese the error's name stands for them.
QString errorText(const QDBusError& error) {
    return platform::userLanguage() == platform::Language::Chinese ? error.name() : error.message();
}

}  // namespace

bool showDesktopNotice(const QString& summary, const QString& body, QString& why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        why = inUserLanguage("No session bus: %1", "没有会话总线：%1")
                  .arg(errorText(bus.lastError()));
        return false;
    }
    QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications"), bus);
    // Urgency 2 is critical: the desktop keeps the notice until it is closed.
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
        {QStringLiteral("desktop-entry"), QStringLiteral("cn.chengzhou.BackupDisk")}};
    const QDBusReply<uint> reply = notifications.call(
        QStringLiteral("Notify"), QStringLiteral("backup-disk"), uint(0),
        QStringLiteral("backup-disk"), summary, body, QStringList(), hints, int(-1));
    if (!reply.isValid()) {
        why = inUserLanguage("The desktop notice was not sent: %1", "桌面通知没有发出：%1")
                  .arg(errorText(reply.error()));
        return false;
    }
    return true;
}

}  // namespace cli
