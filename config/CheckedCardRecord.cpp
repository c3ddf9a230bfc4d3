/*
 * Remembers in a JSON file under the state home which backup cards were checked, each with its
 * file identity and the night of its check. Reading is forgiving: a file that cannot be used gives
 * an empty record, and a bad entry is dropped without losing the others. Writing builds a complete
 * temporary file beside the record, syncs it and renames it over the old one, so a reader finds
 * either the old record or the new one, never half of one. Both directions share the key names and
 * the number format below.
 */
#include "config/CheckedCardRecord.h"

#include "platform/DurableWrite.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdlib>

namespace config {
namespace {

// These names are the file format: with "night" renamed, a record already on disk would read as
// empty, and with an entry's key renamed, its entries would be dropped.
const QString kNight = QStringLiteral("night");
const QString kCards = QStringLiteral("cards");
const QString kPath = QStringLiteral("path");
const QString kDevice = QStringLiteral("device");
const QString kInode = QStringLiteral("inode");
const QString kSize = QStringLiteral("size");
const QString kModifiedNs = QStringLiteral("modified_ns");
const QString kIndexDigest = QStringLiteral("index_digest");
const QString kCheckedNight = QStringLiteral("checked_night");

// A record larger than this is no record the tool wrote (an entry takes about 300 bytes).
constexpr qint64 kMostRecordBytes = qint64(16) << 20;

// Numbers of 64 bits go as text: JSON's numbers hold 53 bits exactly.
QJsonValue number(qint64 value) {
    return QString::number(value);
}

std::optional<qint64> numberFrom(const QJsonValue& value) {
    bool ok = false;
    // Only text is accepted: for a JSON number toString() gives an empty string, which does not
    // convert, so the result is nothing.
    const qint64 n = value.toString().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// Device and inode use the full unsigned range; a value above 9223372036854775807 would fail in
// numberFrom.
std::optional<quint64> unsignedFrom(const QJsonValue& value) {
    bool ok = false;
    const quint64 n = value.toString().toULongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

QJsonObject entryJson(const CheckedCard& card) {
    // Escaped here and unescaped in entryFrom; the two must stay a pair for the path to come back
    // the same.
    return {{kPath, platform::escapedName(card.path)},
            {kDevice, QString::number(card.identity.device)},
            {kInode, QString::number(card.identity.inode)},
            {kSize, number(card.identity.size)},
            {kModifiedNs, number(card.identity.modifiedNs)},
            {kIndexDigest, QString::fromLatin1(card.identity.indexDigest.toHex())},
            {kCheckedNight, number(card.night)}};
}

std::optional<CheckedCard> entryFrom(const QJsonObject& object) {
    const auto path = platform::unescapedName(object.value(kPath).toString());
    const auto device = unsignedFrom(object.value(kDevice));
    const auto inode = unsignedFrom(object.value(kInode));
    const auto size = numberFrom(object.value(kSize));
    const auto modified = numberFrom(object.value(kModifiedNs));
    const auto night = numberFrom(object.value(kCheckedNight));
    const QByteArray digest = QByteArray::fromHex(object.value(kIndexDigest).toString().toLatin1());
    // An entry counts whole or not at all. The tests ask whether a number was read, not whether it
    // is zero, so a size of "0" is kept, while a missing digest decodes to empty and drops the
    // entry.
    if (!path || path->isEmpty() || !device || !inode || !size || !modified || !night ||
        digest.isEmpty()) {
        return std::nullopt;
    }
    return CheckedCard{*path, {*device, *inode, *size, *modified, digest}, *night};
}

// The record's directory, private to its owner when it is made here.
bool makeDirectory(const QString& directory) {
    if (QFileInfo(directory).isDir()) {
        return true;
    }
    // Only the parents are made here, with ordinary rights; the last directory is left to mkdir,
    // which can set its mode to 0700 from the start.
    if (!QDir().mkpath(QFileInfo(directory).path())) {
        return false;
    }
    // EEXIST counts as success, as another process may have made the directory since the test
    // above.
    return ::mkdir(platform::fileNameBytes(directory).constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

QString checkedCardRecordPath() {
    return platform::joinPath(platform::stateHome(),
                              QStringLiteral("backup-disk/checked-cards.json"));
}

CheckedCardRecord readCheckedCardRecord() {
    // Opened without waiting for a writer, so that a FIFO under the record's name is passed
    // over rather than waited on.
    const int fd = ::open(platform::fileNameBytes(checkedCardRecordPath()).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A record that was never written ends here too, and reads as empty.
    if (fd < 0) {
        return {};
    }
    struct stat facts {};
    QFile file;
    // The facts come from the open descriptor, so they describe the very file that is read. A FIFO
    // or a directory fails S_ISREG; a file of exactly 16777216 bytes still passes. QFile's open
    // stands last: once it succeeds, the QFile owns the descriptor and closes it, so the close by
    // hand belongs to the refusals alone.
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > kMostRecordBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // Text that is not valid JSON gives an empty object, which then fails the test for the night
    // below.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    CheckedCardRecord record;
    const auto night = numberFrom(object.value(kNight));
    if (!night) {
        return {};
    }
    record.night = *night;
    for (const QJsonValue& entry : object.value(kCards).toArray()) {
        if (auto card = entryFrom(entry.toObject())) {
            record.cards.push_back(std::move(*card));
        }
    }
    return record;
}

bool writeCheckedCardRecord(const CheckedCardRecord& record) {
    QJsonArray cards;
    for (const CheckedCard& card : record.cards) {
        cards.append(entryJson(card));
    }
    const QByteArray contents =
        QJsonDocument(QJsonObject{{kNight, number(record.night)}, {kCards, cards}}).toJson();
    const QString path = checkedCardRecordPath();
    const QString directory = QFileInfo(path).path();
    if (!makeDirectory(directory)) {
        return false;
    }
    // mkstemp makes the file readable by its owner alone.
    QByteArray name = platform::fileNameBytes(
        platform::joinPath(directory, QStringLiteral(".checked-cards.json~XXXXXX")));
    // mkstemp replaces the X's inside name itself, so the rename and unlink below use the name it
    // chose. The file lies in the record's own directory because rename cannot cross file systems.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return false;
    }
    // Synced before the rename, so that after a crash the record's name does not lead to contents
    // that never reached the disk.
    const bool written =
        platform::writeAll(fd, contents.constData(), std::size_t(contents.size()), 0) &&
        ::fsync(fd) == 0;
    // Saved at once, because close may change errno.
    const int writeError = errno;
    // close stands first so that it runs even when the write failed; the rename is reached only
    // when both went well.
    if (::close(fd) != 0 || !written ||
        ::rename(name.constData(), platform::fileNameBytes(path).constData()) != 0) {
        // After a failed write its saved error counts; otherwise errno comes from the close or the
        // rename.
        const int e = written ? errno : writeError;
        ::unlink(name.constData());
        // Set again for the caller, as unlink may have overwritten it.
        errno = e;
        return false;
    }
    // Makes the rename itself last through a crash. Its outcome does not change the result, as the
    // new record is already in place.
    platform::syncDirectory(directory);
    return true;
}

}  // namespace config
