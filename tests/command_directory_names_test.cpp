// Card directories whose names the backup record file cannot hold, or that are no UTF-8 at all,
// given to the subcommands as bytes: the card lands in the directory named, the next run without
// --dir finds it again, and the JSON status stays valid UTF-8 with the bytes kept beside it.
#include "config/BackupRecordFile.h"
#include "platform/FileNames.h"
#include "support/ProgramWorld.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

const QString kSales = QStringLiteral("sales");

// The names in a directory, read by its bytes.
QList<QByteArray> entriesOf(const QByteArray& directory) {
    QList<QByteArray> names;
    DIR* stream = ::opendir(directory.constData());
    if (stream == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] != '.') {
            names.append(QByteArray(entry->d_name));
        }
    }
    ::closedir(stream);
    return names;
}

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

struct NameCase {
    const char* what;
    QByteArray name;
    bool relative;         // given relative to the working directory
    bool recordFileHolds;  // code page 936 text on one line
};

TEST(CommandDirectoryNames, TheCardGoesWhereTheBytesSayAndTheNextRunsFindIt) {
    const NameCase cases[] = {
        {"bytes that are no UTF-8, absolute", "\xff\xfe", false, false},
        {"bytes that are no UTF-8, relative", "\xff\xfe", true, false},
        {"an emoji", "\xe5\xa4\x87\xe4\xbb\xbd\xf0\x9f\x98\x80", false, false},
        {"plain Chinese", "\xe5\xa4\x87\xe4\xbb\xbd\xe7\x9b\xae\xe5\xbd\x95", false, true},
        {"a line end", "cards\nnight", false, false},
    };
    // Each case in a function of its own, so that one that stops stops only itself.
    const auto check = [](const NameCase& c) {
        ProgramWorld world;
        ASSERT_TRUE(world.isValid());
        const QByteArray work =
            QFile::encodeName(QFileInfo(world.environment().workDirectory()).canonicalFilePath());
        const QByteArray directory = work + '/' + c.name;
        ASSERT_EQ(::mkdir(directory.constData(), 0755), 0);
        const QByteArray given = c.relative ? c.name : directory;
        const QByteArray program = QFile::encodeName(world.program());

        const auto backup = world.runBytes({program, "backup", "--dir", given});
        // A program that lost the name would have written into "/"; it goes, whatever the test
        // says about it.
        for (const QByteArray& stray : entriesOf("/")) {
            if (stray.endsWith(".sales")) {
                ::unlink(("/" + stray).constData());
            }
        }

        ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString() << backup.out.toStdString();
        EXPECT_EQ(backup.err, QString());
        const QList<QByteArray> cards = entriesOf(directory);
        ASSERT_EQ(cards.size(), 1) << "the card is in the directory named, not elsewhere";
        const QByteArray card = cards.first();
        EXPECT_TRUE(backup.outBytes.contains(QByteArray("Backup card: ") + directory + '/' + card))
            << backup.outBytes.toStdString();
        if (c.recordFileHolds) {
            EXPECT_EQ(config::rememberedDirectory(kSales), platform::fileNameText(directory));
        } else {
            EXPECT_FALSE(QFileInfo::exists(config::backupRecordFilePath(kSales)))
                << "a record file that cannot hold the directory is left as it was";
            const qsizetype notice = backup.out.indexOf(QStringLiteral("The backup record file"));
            ASSERT_GE(notice, 0) << backup.out.toStdString();
            const QString line = backup.out.mid(notice, backup.out.indexOf(u'\n', notice) - notice);
            EXPECT_TRUE(line.endsWith(QStringLiteral("and the runs without --dir use it.")))
                << "the notice is one line: " << line.toStdString();
        }

        for (const QList<QByteArray>& arguments :
             {QList<QByteArray>{program, "list"},
              QList<QByteArray>{program, "list", "--dir", given}}) {
            const auto list = world.runBytes(arguments);
            EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
            EXPECT_TRUE(list.outBytes.startsWith(card + '\t')) << list.outBytes.toStdString();
        }

        const auto verify = world.runBytes({program, "verify", given + '/' + card});
        EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();

        for (const QList<QByteArray>& arguments :
             {QList<QByteArray>{program, "status", "--json"},
              QList<QByteArray>{program, "status", "--json", "--dir", given}}) {
            const auto status = world.runBytes(arguments);
            EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
            EXPECT_TRUE(isValidUtf8(status.outBytes)) << status.outBytes.toStdString();
            EXPECT_FALSE(status.out.contains(QStringLiteral("\\ud"))) << status.out.toStdString();
            QJsonParseError error{};
            const QJsonObject object = QJsonDocument::fromJson(status.outBytes, &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError) << status.out.toStdString();
            EXPECT_EQ(object.value(QStringLiteral("ok")), QJsonValue(true));
            const QString text = platform::fileNameText(directory);
            EXPECT_EQ(object.value(QStringLiteral("directory")).toString(),
                      platform::readableName(text));
            if (platform::holdsForeignBytes(text)) {
                EXPECT_EQ(object.value(QStringLiteral("directory_bytes")).toString(),
                          platform::escapedName(text));
                const QJsonObject newest = object.value(QStringLiteral("newest_card")).toObject();
                EXPECT_EQ(newest.value(QStringLiteral("path_bytes")).toString(),
                          platform::escapedName(platform::fileNameText(directory + '/' + card)));
            } else {
                EXPECT_FALSE(object.contains(QStringLiteral("directory_bytes")));
            }
        }
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

// A directory kept in the tool's settings gives way to the next one the record file can hold,
// the window's as well as the command line's.
TEST(CommandDirectoryNames, TheRecordFileTakesOverAgainOnceItCanHoldTheDirectory) {
    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    const QByteArray work =
        QFile::encodeName(QFileInfo(world.environment().workDirectory()).canonicalFilePath());
    const QByteArray emoji = work + "/\xf0\x9f\x98\x80";
    ASSERT_EQ(::mkdir(emoji.constData(), 0755), 0);
    const QByteArray program = QFile::encodeName(world.program());
    ASSERT_EQ(world.runBytes({program, "backup", "--dir", emoji}).exitCode, 0);
    ASSERT_EQ(world.runBytes({program, "list"}).exitCode, 0);

    const QString plain = QFileInfo(world.cards()).canonicalFilePath();
    const auto backup = world.runBytes({program, "backup", "--dir", QFile::encodeName(plain)});

    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(config::rememberedDirectory(kSales), plain);
    const auto status = world.runBytes({program, "status", "--json"});
    EXPECT_EQ(QJsonDocument::fromJson(status.outBytes)
                  .object()
                  .value(QStringLiteral("directory"))
                  .toString(),
              plain)
        << status.out.toStdString();
}

// The problem names the directory; the JSON says it in UTF-8, with the bytes escaped beside it.
TEST(CommandDirectoryNames, AProblemWithANameThatIsNoUtf8IsValidJson) {
    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    const QByteArray missing = "/nowhere/\xff";

    const auto status =
        world.runBytes({QFile::encodeName(world.program()), "status", "--json", "--dir", missing});

    EXPECT_EQ(status.exitCode, 1);
    EXPECT_TRUE(isValidUtf8(status.outBytes)) << status.outBytes.toStdString();
    EXPECT_FALSE(status.out.contains(QStringLiteral("\\ud"))) << status.out.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(status.outBytes).object();
    EXPECT_EQ(object.value(QStringLiteral("problem")).toString(),
              QStringLiteral("The backup directory does not exist: /nowhere/\ufffd"));
    EXPECT_EQ(object.value(QStringLiteral("problem_bytes")).toString(),
              QStringLiteral("The backup directory does not exist: /nowhere/\\xff"));
}

}  // namespace
