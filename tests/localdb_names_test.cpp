// Database names become file names of the instance directory: one safe name each.
#include "localdb/database/DatabaseFiles.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <ostream>
#include <string>

namespace {

// Checks how database and instance names turn into paths. One table fixes the encoded file name
// for given names; further tests demand that different names never meet in one file, that the
// longest name still fits the file system, and that an instance name cannot lead out of its root
// directory. Apart from the creation of one real database, only strings are compared.
struct Encoding {
    const char* name;
    const char* fileName;
};

void PrintTo(const Encoding& c, std::ostream* os) {
    *os << caseLabel(c.name);
}

class DatabaseFileName : public testing::TestWithParam<Encoding> {};

TEST_P(DatabaseFileName, IsTheEncodedNameWithMdf) {
    EXPECT_EQ(QFileInfo(localdb::database::databaseFilePath(QStringLiteral("/i"),
                                                            QString::fromUtf8(GetParam().name)))
                  .fileName()
                  .toStdString(),
              GetParam().fileName);
}

// Letters, digits, "-" and "_" stay; other characters become %XX for each UTF-8 byte, so "../x"
// gives "%2E%2E%2Fx". The percent sign is encoded too, or "a%2Eb" would meet "a.b".
INSTANTIATE_TEST_SUITE_P(
    Table, DatabaseFileName,
    testing::Values(Encoding{"sales", "sales.mdf"}, Encoding{"A-b_9", "A-b_9.mdf"},
                    Encoding{"a]b", "a%5Db.mdf"}, Encoding{".hidden", "%2Ehidden.mdf"},
                    Encoding{"../x", "%2E%2E%2Fx.mdf"}, Encoding{"a b%", "a%20b%25.mdf"},
                    Encoding{"销售", "%E9%94%80%E5%94%AE.mdf"}));

TEST(DatabaseFileNames, DifferentNamesNeverShareAFile) {
    // Chosen to collide under a careless scheme: names that look encoded, names ending like the
    // engine's own files, and two long ones that differ only in the last character, which plain
    // shortening would merge.
    const QStringList names = {
        QStringLiteral("a.b"),       QStringLiteral("a%2Eb"),
        QStringLiteral("A.b"),       QStringLiteral("a.b.mdf"),
        QStringLiteral("a"),         QStringLiteral("a.mdf"),
        QStringLiteral("a.lock"),    QStringLiteral("a.mdf.lock"),
        QString(128, QChar(0x9500)), QString(127, QChar(0x9500)) + QChar(0x9501),
    };
    QSet<QString> files;
    for (const QString& name : names) {
        const QString file = localdb::database::databaseFilePath(QStringLiteral("/i"), name);
        EXPECT_TRUE(file.startsWith(u"/i/")) << file.toStdString();
        EXPECT_FALSE(file.mid(3).contains(u'/')) << file.toStdString();
        files.insert(file);
        files.insert(localdb::database::lockFilePath(QStringLiteral("/i"), name));
    }
    // Ten names give 20 paths, so no lock file may coincide with a database file either.
    EXPECT_EQ(files.size(), 2 * names.size());
}

TEST(DatabaseFileNames, LongestNameStillMakesARealFile) {
    QTemporaryDir dir;
    const QString name(128, QChar(0x9500));  // 128 characters, 1152 bytes once encoded
    const QString file = localdb::database::databaseFilePath(dir.path(), name);
    // The suffix takes 15 bytes, which leaves at most 240 for the file name within the usual limit
    // of 255.
    EXPECT_LE(
        QFileInfo(file).fileName().toUtf8().size() + QByteArrayLiteral(".restore-XXXXXX").size(),
        255);
    localdb::database::createDatabase(dir.path(), name);
    EXPECT_GT(QFileInfo(file).size(), 0) << "the database has no header page";
}

TEST(InstanceDirectory, OnlyOnePlainPathComponentNamesAnInstance) {
    EXPECT_EQ(localdb::database::instanceDirectory(QStringLiteral("/r"), QStringLiteral("ZT")),
              u"/r/ZT");
    EXPECT_EQ(localdb::database::instanceDirectory(QStringLiteral("/r"), QStringLiteral("账套")),
              u"/r/账套");
    // An empty result is the refusal, so callers must check for it before using the path.
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) {
        EXPECT_EQ(
            localdb::database::instanceDirectory(QStringLiteral("/r"), QString::fromUtf8(bad)),
            QString())
            << bad;
    }
}

}  // namespace
