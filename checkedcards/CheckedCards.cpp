#include "checkedcards/CheckedCards.h"

#include "checkedcards/CardIdentity.h"
#include "platform/FileNames.h"
#include "platform/Log.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstring>

namespace checkedcards {
namespace {

// Beyond this many cards the record forgets those checked longest ago: a record stays small
// whatever comes and goes in the directories it covers.
constexpr std::size_t kMostCards = 4096;

bool sameFile(const config::CardIdentity& a, const config::CardIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// Whether the file at the entry's path still has the place, size and time recorded, by one
// stat: the digest is left for when the card is looked at.
bool stillThere(const config::CheckedCard& card) {
    struct stat facts {};
    if (::lstat(platform::fileNameBytes(card.path).constData(), &facts) != 0 ||
        !S_ISREG(facts.st_mode)) {
        return false;
    }
    return quint64(facts.st_dev) == card.identity.device &&
           quint64(facts.st_ino) == card.identity.inode && facts.st_size == card.identity.size &&
           qint64(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec ==
               card.identity.modifiedNs;
}

// One entry for each path and each file: what was known of either is replaced.
void put(std::vector<config::CheckedCard>& cards, const CheckedCards::Finding& finding) {
    std::erase_if(cards, [&finding](const config::CheckedCard& card) {
        return card.path == finding.path ||
               (finding.identity && sameFile(card.identity, *finding.identity));
    });
    if (finding.good) {
        cards.push_back({finding.path, *finding.identity, finding.night});
    }
}

}  // namespace

CheckedCards::CheckedCards(bool inUse) : inUse_(inUse) {
    if (inUse_) {
        record_ = config::readCheckedCardRecord();
    }
}

const config::CheckedCard* CheckedCards::entryFor(const config::CardIdentity& identity) const {
    for (const config::CheckedCard& card : record_.cards) {
        if (card.identity == identity) {
            return &card;
        }
    }
    return nullptr;
}

std::optional<qint64> CheckedCards::nightVouchedFor(const QString& path) {
    if (!inUse_) {
        return std::nullopt;
    }
    const auto identity = identifyCard(path);
    const config::CheckedCard* entry = identity ? entryFor(*identity) : nullptr;
    if (!entry) {
        return std::nullopt;
    }
    // A card renamed is the same card: the record follows its name.
    if (entry->path != path) {
        const Finding moved{path, identity, true, entry->night};
        found_.push_back(moved);
        put(record_.cards, moved);
        return moved.night;
    }
    return entry->night;
}

bool CheckedCards::vouchesFor(const QString& path) {
    return nightVouchedFor(path).has_value();
}

void CheckedCards::checkWhole(const QString& path,
                              const std::function<void(const QString&)>& check) {
    const auto identity = inUse_ ? identifyCard(path) : std::nullopt;
    try {
        check(path);
    } catch (...) {
        if (inUse_) {
            found_.push_back({path, identity, false, 0});
            put(record_.cards, found_.back());
        }
        throw;
    }
    if (identity) {
        found_.push_back({path, identity, true, record_.night});
        put(record_.cards, found_.back());
    }
}

void CheckedCards::beginNight() {
    ++record_.night;
    nightBegun_ = true;
}

QSet<QString> CheckedCards::dueTonight(const QStringList& kept, int nights) {
    struct Candidate {
        QString path;
        qint64 night;
        qsizetype age;  // place in `kept` from the newest: higher is older
    };
    std::vector<Candidate> vouched;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (const auto night = nightVouchedFor(kept[i])) {
            vouched.push_back({kept[i], *night, i});
        }
    }
    const qsizetype perNight = std::max(nights, 1);
    const qsizetype share = (kept.size() + perNight - 1) / perNight;
    std::sort(vouched.begin(), vouched.end(), [](const Candidate& a, const Candidate& b) {
        return a.night != b.night ? a.night < b.night : a.age > b.age;
    });
    QSet<QString> due;
    for (const Candidate& candidate : vouched) {
        if (due.size() >= share) {
            break;
        }
        due.insert(candidate.path);
    }
    return due;
}

void CheckedCards::save() {
    if (!inUse_ || (found_.empty() && !nightBegun_)) {
        return;
    }
    // Another run (a status meanwhile) may have written the record since it was read.
    config::CheckedCardRecord record = config::readCheckedCardRecord();
    record.night = std::max(nightBegun_ ? record.night + 1 : record.night, record_.night);
    for (const Finding& finding : found_) {
        put(record.cards, finding);
    }
    std::erase_if(record.cards, [](const config::CheckedCard& card) { return !stillThere(card); });
    if (record.cards.size() > kMostCards) {
        std::sort(record.cards.begin(), record.cards.end(),
                  [](const config::CheckedCard& a, const config::CheckedCard& b) {
                      return a.night > b.night;
                  });
        record.cards.resize(kMostCards);
    }
    if (!config::writeCheckedCardRecord(record)) {
        qCInfo(platform::log::ignored).noquote()
            << "The checked-card record cannot be written:" << config::checkedCardRecordPath()
            << std::strerror(errno);
    }
}

}  // namespace checkedcards
