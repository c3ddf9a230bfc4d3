#include "checkedcards/CardIdentity.h"

#include "localdb/card/CardIndexDigest.h"
#include "localdb/io/UniqueFd.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace checkedcards {
namespace {

config::CardIdentity identityOf(const struct stat& facts) {
    return {quint64(facts.st_dev), quint64(facts.st_ino), qint64(facts.st_size),
            qint64(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec, QByteArray()};
}

}  // namespace

std::optional<config::CardIdentity> identifyCard(const QString& path) {
    // Not through a link, and without waiting on a FIFO under a card's name.
    const localdb::io::UniqueFd fd(
        ::open(platform::fileNameBytes(path).constData(),
               O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat before {};
    if (!fd.valid() || ::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode)) {
        return std::nullopt;
    }
    const auto digest = localdb::card::cardIndexDigest(fd.get(), before.st_size);
    struct stat after {};
    if (!digest || ::fstat(fd.get(), &after) != 0) {
        return std::nullopt;
    }
    config::CardIdentity identity = identityOf(before);
    // A card written meanwhile is not the one whose index was read.
    if (identityOf(after) != identity) {
        return std::nullopt;
    }
    identity.indexDigest = *digest;
    return identity;
}

}  // namespace checkedcards
