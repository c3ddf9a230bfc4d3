// The verify's look-ups of a set's pages where they lie in the card: the pages of chunks stored
// as they are come from a mapping of the card, the others from its reads. A card cut short while
// it is read must fail each read of what it no longer has as a read of a file that ended does
// ("Read on ... failed: 38(Reached the end of the file.)"), never bring the process down, and
// give every page it still has as the database holds it.
#include "common/Failure.h"
#include "localdb/card/SetLookup.h"
#include "localdb/format/MediaReader.h"
#include "support/BackupStatements.h"
#include "support/LocalDbInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <QFileInfo>
#include <string>
#include <vector>

namespace {

const QString kSales = QStringLiteral("sales");

struct Case {
    const char* label;
    localdb::operations::Compression compression;
    bool compressible;  // rows of text, else random bytes
};

class LocalDbSetLookupCutShort : public testing::TestWithParam<Case> {};

TEST_P(LocalDbSetLookupCutShort, FailsAsAReadPastTheEndAndGivesTheRestSound) {
    LocalDbInstance instance;
    instance.setCompression(GetParam().compression);
    if (GetParam().compressible) {
        instance.makeCompressibleDatabase(kSales, 20000);
    } else {
        instance.makeDatabase(kSales, 3000, 1000);
    }
    const QString card = instance.card(QStringLiteral("card"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
    const QByteArray database = dbcheck::fileBytes(instance.databaseFile(kSales));

    const int fd = ::open(card.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const localdb::format::MediaReader reader(fd, card, QFileInfo(card).size());
    const localdb::format::MediaReader::Set set =
        reader.setAt(localdb::format::MediaReader::firstSetOffset());
    ASSERT_EQ(set.status, localdb::format::MediaReader::Set::Status::Whole);
    const std::uint32_t pageSize = set.header.pageSize;
    ASSERT_EQ(set.header.databaseLength, std::uint64_t(database.size()));
    {
        localdb::card::SetLookup lookup(fd, set, card, std::size_t(1) << 20, nullptr);
        std::vector<char> page(pageSize);
        // Cut in the middle of the database's stored bytes once the look-up has begun (and holds
        // the index block of the one group, at the group's end), at a page of memory's edge: the
        // bytes past the end in the file's last page of memory would be read as zeros, which
        // only the set's checksums tell, as ever for a look-up (SetLookup.h).
        lookup.read(page.data(), pageSize, 0);
        const off_t memoryPage = ::sysconf(_SC_PAGESIZE);
        ASSERT_EQ(::truncate(card.toUtf8().constData(),
                             (set.dataOffset + off_t(set.header.dataLength / 2)) / memoryPage *
                                 memoryPage),
                  0);
        const std::string pastTheEnd =
            "Read on \"" + card.toStdString() + "\" failed: 38(Reached the end of the file.)";
        int sound = 0;
        int failed = 0;
        int wrong = 0;
        for (std::uint64_t at = 0; at < set.header.databaseLength; at += pageSize) {
            try {
                lookup.read(page.data(), pageSize, at);
                ++sound;
                wrong += std::memcmp(page.data(), database.constData() + at, pageSize) != 0;
            } catch (const Failure& f) {
                ++failed;
                EXPECT_EQ(f.message().toStdString(), pastTheEnd) << "page at " << at;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(sound, 0);
        EXPECT_GT(failed, 0);
    }
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, LocalDbSetLookupCutShort,
    testing::Values(Case{"raw_card", localdb::operations::Compression::Off, false},
                    Case{"compressed_card_of_random_rows", localdb::operations::Compression::On,
                         false},
                    Case{"compressed_card_of_text", localdb::operations::Compression::On, true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

}  // namespace
