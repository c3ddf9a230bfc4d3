#include "cli/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariantMap>

namespace cli {

bool showDesktopNotice(const QString& summary, const QString& body, QString& why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        why = QStringLiteral("没有会话总线：%1").arg(bus.lastError().message());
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
        why = QStringLiteral("桌面通知没有发出：%1").arg(reply.error().message());
        return false;
    }
    return true;
}

}  // namespace cli
