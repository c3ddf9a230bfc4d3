#include "localdb/card/NewCard.h"

#include "platform/FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QRandomGenerator>
#include <cerrno>
#include <memory>

namespace localdb::card::newcard {
namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr qsizetype kUniqueLength = 6;
constexpr char kMark[] = "~part-";
// The longest file name the file systems in use take.
constexpr qsizetype kNameMax = 255;
constexpr int kAttempts = 100;

struct Place {
    QByteArray directory;  // "." for a bare name
    QByteArray prefix;     // the hidden name's own bytes, before the unique part
};

// A card name too long to take the dot and the unique part is cut short in its hidden name:
// files of two cards whose names share the first 240 bytes share a prefix, which is harmless,
// as only files nobody holds are ever removed.
Place placeOf(const QByteArray& cardPath) {
    const qsizetype slash = cardPath.lastIndexOf('/');
    Place place;
    place.directory = directoryOf(cardPath);
    const QByteArray file = slash < 0 ? cardPath : cardPath.mid(slash + 1);
    const qsizetype room = kNameMax - 1 - qsizetype(sizeof kMark - 1) - kUniqueLength;
    place.prefix = '.' + file.left(room) + kMark;
    return place;
}

QByteArray inDirectory(const Place& place, const QByteArray& name) {
    return place.directory + '/' + name;
}

bool isUniquePart(QByteArrayView tail) {
    if (tail.size() != kUniqueLength) {
        return false;
    }
    for (const char c : tail) {
        const bool letterOrDigit =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            return false;
        }
    }
    return true;
}

bool sameFile(const QByteArray& path, int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

QByteArray directoryOf(const QByteArray& cardPath) {
    const qsizetype slash = cardPath.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : cardPath.left(slash > 0 ? slash : 1);
}

io::UniqueFd create(const QByteArray& cardPath, const QString& database, mode_t mode,
                    QByteArray* name) {
    const Place place = placeOf(cardPath);
    // The tool lists a database's cards by the case-blind mask "*.<database>".
    const QString cardEnding = u'.' + database;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QByteArray file = place.prefix;
        for (qsizetype i = 0; i < kUniqueLength; ++i) {
            file += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)];
        }
        if (platform::fileNameText(file).endsWith(cardEnding, Qt::CaseInsensitive)) {
            continue;
        }
        *name = inDirectory(place, file);
        io::UniqueFd fd(
            ::open(name->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
        if (!fd.valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return fd;
        }
        // Between its making and its lock, a backup clearing stale files may have taken the
        // file for one and removed it: then it is made again under another name.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && sameFile(*name, fd.get())) {
            return fd;
        }
    }
    errno = EEXIST;
    return io::UniqueFd();
}

namespace {

// Whether the hidden file named `file` is one of a card of `database`: "." + a name ending in
// "." + the database + "~part-" + the unique part.
bool isPartOfDatabase(QByteArrayView file, const QString& database) {
    const qsizetype mark = file.lastIndexOf(QByteArrayView(kMark));
    if (!file.startsWith('.') || mark < 2 || !isUniquePart(file.sliced(mark + sizeof kMark - 1))) {
        return false;
    }
    const QString card = platform::fileNameText(file.sliced(1, mark - 1));
    const QString ending = u'.' + database;
    return card.size() > ending.size() && card.endsWith(ending, Qt::CaseInsensitive);
}

bool isPartOfCard(QByteArrayView file, const Place& place) {
    return file.startsWith(place.prefix) && isUniquePart(file.sliced(place.prefix.size()));
}

// Opens the file at `path` and takes its lock, which a backup writing it holds until the file
// has its card's name: an invalid descriptor when it is held, or no regular file.
io::UniqueFd lockedWhenStale(const QByteArray& path, struct stat* st) {
    io::UniqueFd fd(
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.valid() && ::fstat(fd.get(), st) == 0 && S_ISREG(st->st_mode) &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && sameFile(path, fd.get())) {
        return fd;
    }
    return io::UniqueFd();
}

// Calls `found` with each stale hidden file in `directory` that `wanted` takes, locked.
template <typename Wanted, typename Found>
void forEachStale(const QByteArray& directory, Wanted wanted, Found found) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.constData()), ::closedir);
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArrayView file(entry->d_name);
        if (!wanted(file)) {
            continue;
        }
        const QByteArray path = directory + '/' + file.toByteArray();
        struct stat st {};
        const io::UniqueFd fd = lockedWhenStale(path, &st);
        if (fd.valid()) {
            found(path, st);
        }
    }
}

}  // namespace

void removeStale(const QByteArray& cardPath, const QString& database) {
    const Place place = placeOf(cardPath);
    forEachStale(
        place.directory,
        [&](QByteArrayView file) {
            return isPartOfCard(file, place) || isPartOfDatabase(file, database);
        },
        [](const QByteArray& path, const struct stat&) { ::unlink(path.constData()); });
}

std::vector<StalePart> staleParts(const QByteArray& directory, const QString& database) {
    std::vector<StalePart> parts;
    forEachStale(
        directory, [&](QByteArrayView file) { return isPartOfDatabase(file, database); },
        [&](const QByteArray& path, const struct stat& st) {
            parts.push_back({path, qint64(st.st_size)});
        });
    return parts;
}

int publish(const QByteArray& temporary, const QByteArray& cardPath) {
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, cardPath.constData(),
                    RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // File systems that cannot rename on that condition (network ones among them) refuse the
    // flag as such; a new link fails just as surely where a name is taken.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (::link(temporary.constData(), cardPath.constData()) != 0) {
        return errno;
    }
    ::unlink(temporary.constData());
    return 0;
}

}  // namespace localdb::card::newcard
