#include "MC_Backup_Disk/CardHint.h"

#include "core/Texts.h"

#include <QDateTime>
#include <QStringList>

namespace cardhint {
namespace {

using Verdict = localdb::operations::CardInspection::Verdict;

// Thousands apart by commas, as office software shows a count of bytes, whatever the locale.
QString sizeLine(qint64 size) {
    return QStringLiteral("大小：") + texts::readableSize(size);
}

QString timeText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString statusLine(const QString& status) {
    return QStringLiteral("状态：") + status;
}

// The faults in the words the engine's messages use for them (localdb/messages/MessageTable.cpp),
// so that the hint, verify and restore tell a fault alike.
QString status(const localdb::operations::CardInspection& card) {
    switch (card.verdict) {
        case Verdict::Intact:
            // The hint reads the sets and their checksums, not the database inside them, whose
            // check (verify's) takes minutes on a large card: it says what it checked.
            return QStringLiteral("完整，校验和正确（数据库内部没有检查）");
        case Verdict::NotACard:
            return QStringLiteral("不是备份卡（文件格式不对），不能用来恢复");
        case Verdict::CutShort:
            return QStringLiteral("不完整：备份没有写完或文件被截断了");
        case Verdict::Malformed:
            return QStringLiteral("已损坏：备份集的结构不对");
        case Verdict::DataDamaged:
            return QStringLiteral("已损坏：数据与校验值不符");
        case Verdict::Unreadable:
            return QStringLiteral("无法检查：") + card.message;
        case Verdict::Stopped:
            break;
    }
    return QStringLiteral("正在检查…");
}

}  // namespace

QString checking(qint64 size) {
    QStringList lines;
    if (size >= 0) {
        lines << sizeLine(size);
    }
    lines << statusLine(QStringLiteral("正在检查…"));
    return lines.join(u'\n');
}

QString unjudged(const QString& name, qint64 size, qint64 modifiedMs) {
    const QString nameLine = QStringLiteral("文件：") + name;
    if (size < 0) {
        return QStringList{nameLine, statusLine(QStringLiteral("文件已不存在"))}.join(u'\n');
    }
    return QStringList{nameLine, sizeLine(size),
                       QStringLiteral("修改时间：") + timeText(modifiedMs),
                       statusLine(QStringLiteral("由数据库服务器读取，恢复时由服务器检查"))}
        .join(u'\n');
}

QString checked(const localdb::operations::CardInspection& card, qint64 size) {
    QStringList lines;
    if (card.firstSetKnown) {
        lines << QStringLiteral("数据库：") + card.database
              << QStringLiteral("备份时间：") + timeText(card.startedMs);
    }
    if (size >= 0) {
        lines << sizeLine(size);
    }
    if (card.verdict == Verdict::Intact) {
        lines << QStringLiteral("备份集：%1 个").arg(card.wholeSets);
    } else if (card.verdict != Verdict::NotACard && card.verdict != Verdict::Unreadable) {
        // The sets before the damage can still be read.
        lines << QStringLiteral("完整的备份集：%1 个").arg(card.wholeSets);
    }
    lines << statusLine(status(card));
    return lines.join(u'\n');
}

}  // namespace cardhint
