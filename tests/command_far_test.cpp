// The far copy of every backup, run as the program itself against real far places: a plain
// directory and an OpenSSH server on loopback started here, with rclone between. What lies there
// is read byte for byte; what a restore from it gives back is the database as it was.
#include "config/FarSettings.h"
#include "config/ToolSettings.h"
#include "support/ProgramWorld.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

const QString kSales = QStringLiteral("sales");
// About 7 MiB of random rows: a card of several pieces that does not compress.
constexpr int kRows = 60000;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool execute(const QString& databaseFile, const QString& sql) {
    sqlite3* db = nullptr;
    const bool done =
        sqlite3_open(databaseFile.toUtf8().constData(), &db) == SQLITE_OK &&
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// Every file under `directory` (relative names), sorted.
QStringList filesUnder(const QString& directory) {
    QStringList files;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(directory).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

QStringList piecesUnder(const QString& place) {
    return QDir(place + QStringLiteral("/pieces")).entryList(QDir::Files, QDir::Name);
}

// The far copies `far list --json` names, oldest first.
QJsonArray farCopies(const ProgramWorld& world) {
    const auto run =
        world.run({QStringLiteral("far"), QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out.toUtf8()).array();
}

class CommandFar : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.isValid());
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty())
            << "rclone is needed (scripts/install-deps)";
        ASSERT_TRUE(scratch.isValid());
        place = scratch.filePath(QStringLiteral("far place"));
        keyFile = scratch.filePath(QStringLiteral("far.key"));
        const auto key = world.run({QStringLiteral("key"), QStringLiteral("new"), keyFile});
        ASSERT_EQ(key.exitCode, 0) << key.err.toStdString();
        config::setFarPlace(place);
    }

    // A backup into a card directory of its own (two in one minute would share a name).
    ProgramWorld::Run backUp(const QStringList& more = {}) {
        const QString directory = scratch.filePath(QStringLiteral("cards %1").arg(++backups));
        EXPECT_TRUE(QDir().mkpath(directory));
        auto run = world.run(
            QStringList{QStringLiteral("backup"), QStringLiteral("--dir"), directory} + more);
        lastCards = directory;
        return run;
    }

    QString lastCard() const {
        const QStringList names = QDir(lastCards).entryList(QDir::Files);
        return names.size() == 1 ? lastCards + u'/' + names[0] : QString();
    }

    ProgramWorld world{kSales, QString::fromLatin1(ProgramWorld::kServer), {}, {}, kRows};
    QTemporaryDir scratch;
    QString place;
    QString keyFile;
    QString lastCards;
    int backups = 0;
};

TEST_F(CommandFar, KeyNewWritesAPrivateSecretKeyPutsThePublicHalfInTheSettingsAndNeverOverwrites) {
    struct stat facts {};
    ASSERT_EQ(::stat(keyFile.toUtf8().constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    const QString recipient = config::farRecipient();
    EXPECT_TRUE(recipient.startsWith(QStringLiteral("backup-disk-far1:")))
        << recipient.toStdString();
    EXPECT_FALSE(fileBytes(keyFile).contains(recipient.mid(17).toLatin1()))
        << "the secret file holds the secret half, not the public one";

    const QByteArray before = fileBytes(keyFile);
    const auto again = world.run({QStringLiteral("key"), QStringLiteral("new"), keyFile});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("never overwritten"))) << again.err.toStdString();
    EXPECT_EQ(fileBytes(keyFile), before);
    EXPECT_EQ(config::farRecipient(), recipient);

    const auto chinese = [&] {
        world.environment().setVariable("LC_ALL", QStringLiteral("zh_CN.UTF-8"));
        return world.run({QStringLiteral("key"), QStringLiteral("new"),
                          scratch.filePath(QStringLiteral("second.key"))});
    }();
    EXPECT_EQ(chinese.exitCode, 0);
    EXPECT_TRUE(chinese.out.contains(QStringLiteral("没有它就无法读取异地副本")))
        << chinese.out.toStdString();
}

// The lost machine: nothing but the far place and the secret key brings the database back.
TEST_F(CommandFar, ARestoreFromOnlyTheFarPlaceAndTheSecretKeyGivesBackTheDatabase) {
    const auto backup = backUp();
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_TRUE(backup.out.contains(QStringLiteral("Far copy: "))) << backup.out.toStdString();
    const QString card = lastCard();
    const QByteArray cardBytes = fileBytes(card);
    const QByteArray database = fileBytes(world.databaseFile(kSales));
    ASSERT_FALSE(piecesUnder(place).isEmpty());

    // The machine is gone: its cards, its state, its settings but the far place.
    ASSERT_TRUE(QDir(lastCards).removeRecursively());
    ASSERT_TRUE(QDir(qEnvironmentVariable("XDG_STATE_HOME")).removeRecursively());
    ASSERT_TRUE(QFile::remove(config::toolSettingsPath()));
    config::setFarPlace(place);
    ASSERT_TRUE(execute(world.databaseFile(kSales), QStringLiteral("DELETE FROM t")));

    const QJsonArray copies = farCopies(world);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].toObject().value(QStringLiteral("size")).toInteger(), cardBytes.size());
    const QString name = copies[0].toObject().value(QStringLiteral("name")).toString();
    const QString into = scratch.filePath(QStringLiteral("fetched"));
    ASSERT_TRUE(QDir().mkpath(into));
    const auto restore = world.run({QStringLiteral("far"), QStringLiteral("restore"), name,
                                    QStringLiteral("--identity"), keyFile, QStringLiteral("--dir"),
                                    into, QStringLiteral("--yes")});
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString() << restore.out.toStdString();
    EXPECT_EQ(fileBytes(into + u'/' + QFileInfo(card).fileName()), cardBytes);
    EXPECT_EQ(fileBytes(world.databaseFile(kSales)), database);
}

TEST_F(CommandFar, ASecondBackupAfterASmallChangeSendsOnlyAFewPieces) {
    ASSERT_EQ(backUp().exitCode, 0);
    const QStringList first = piecesUnder(place);
    ASSERT_GE(first.size(), 4) << "a card of several pieces";
    ASSERT_TRUE(execute(world.databaseFile(kSales),
                        QStringLiteral("UPDATE t SET payload = randomblob(100) WHERE id = 30000")));

    const auto second = backUp();
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    const QStringList both = piecesUnder(place);
    const qsizetype sent = both.size() - first.size();
    RecordProperty("pieces", int(first.size()));
    RecordProperty("pieces_sent_again", int(sent));
    EXPECT_GE(sent, 1);
    // The card's first piece (the set's header and time), its last (the chunk index and the
    // trailer) and the changed chunk's; one more when that chunk straddles a cut.
    EXPECT_LE(sent, 4) << "of " << first.size();
    const QRegularExpression said(QStringLiteral("\\((\\d+) of (\\d+) pieces sent\\)"));
    const auto match = said.match(second.out);
    ASSERT_TRUE(match.hasMatch()) << second.out.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), sent);
    EXPECT_EQ(farCopies(world).size(), 2);
}

// What is altered at the far place is refused, and nothing is restored from it.
TEST_F(CommandFar, AnAlteredFarPlaceIsRefusedAndTheDatabaseStaysAsItIs) {
    const struct {
        const char* what;
        std::function<void(const QString& place)> alter;
        const char* said;
    } cases[] = {
        {"a byte of a piece",
         [](const QString& p) {
             const QString piece = p + QStringLiteral("/pieces/") + piecesUnder(p)[1];
             QByteArray bytes = fileBytes(piece);
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
             writeBytes(piece, bytes);
         },
         "altered or damaged"},
        {"one piece in another's place",
         [](const QString& p) {
             const QStringList pieces = piecesUnder(p);
             writeBytes(p + QStringLiteral("/pieces/") + pieces[1],
                        fileBytes(p + QStringLiteral("/pieces/") + pieces[0]));
         },
         "altered or damaged"},
        {"the size in the copy's list",
         [](const QString& p) {
             const QString copy = p + QStringLiteral("/copies/") +
                                  QDir(p + QStringLiteral("/copies")).entryList(QDir::Files)[0];
             QByteArray bytes = fileBytes(copy);
             const qsizetype at = bytes.indexOf("\"length\"") >= 0 ? bytes.indexOf("\"length\"")
                                                                   : bytes.indexOf(",\"size\":");
             bytes[at + 9] = bytes[at + 9] == '1' ? '2' : '1';
             writeBytes(copy, bytes);
         },
         "altered or damaged"},
        {"a piece gone",
         [](const QString& p) {
             QFile::remove(p + QStringLiteral("/pieces/") + piecesUnder(p)[0]);
         },
         "missing"},
    };
    ASSERT_EQ(backUp().exitCode, 0);
    const QString pristine = scratch.filePath(QStringLiteral("pristine"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), place, pristine}), 0);
    const QString name = farCopies(world)[0].toObject().value(QStringLiteral("name")).toString();
    ASSERT_TRUE(execute(world.databaseFile(kSales), QStringLiteral("DELETE FROM t")));
    const QByteArray database = fileBytes(world.databaseFile(kSales));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(place).removeRecursively());
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), pristine, place}),
                  0);
        c.alter(place);
        const QString into = scratch.filePath(QStringLiteral("into %1").arg(c.what));
        ASSERT_TRUE(QDir().mkpath(into));
        const auto restore = world.run({QStringLiteral("far"), QStringLiteral("restore"), name,
                                        QStringLiteral("--identity"), keyFile,
                                        QStringLiteral("--dir"), into, QStringLiteral("--yes")});
        EXPECT_EQ(restore.exitCode, 1);
        EXPECT_TRUE(restore.err.contains(QString::fromUtf8(c.said))) << restore.err.toStdString();
        EXPECT_EQ(restore.err.trimmed().count(u'\n'), 0)
            << "one line: " << restore.err.toStdString();
        EXPECT_EQ(filesUnder(into), QStringList()) << "no card left from it";
        EXPECT_EQ(fileBytes(world.databaseFile(kSales)), database);
    }
}

// The rotating check reads every piece once in 30 runs, and finds the one altered.
TEST_F(CommandFar, ThirtyChecksReadEveryPieceOnceAndFindTheAlteredOne) {
    ASSERT_EQ(backUp().exitCode, 0);
    const QStringList pieces = piecesUnder(place);
    const QString altered = place + QStringLiteral("/pieces/") + pieces[2];
    QByteArray bytes = fileBytes(altered);
    bytes[100] = char(bytes[100] ^ 0x40);
    writeBytes(altered, bytes);

    int read = 0;
    int namingRuns = 0;
    const QRegularExpression said(QStringLiteral("^Read (\\d+) pieces"));
    for (int i = 0; i < 30; ++i) {
        const auto check = world.run({QStringLiteral("far"), QStringLiteral("check")});
        const auto match = said.match(check.out);
        ASSERT_TRUE(match.hasMatch()) << check.out.toStdString() << check.err.toStdString();
        read += match.captured(1).toInt();
        // Once found, the copy stays damaged in every later run.
        EXPECT_EQ(check.exitCode, namingRuns > 0 || check.err.contains(pieces[2]) ? 1 : 0)
            << check.err.toStdString();
        namingRuns += check.err.contains(pieces[2]) ? 1 : 0;
    }
    EXPECT_EQ(read, pieces.size());
    EXPECT_EQ(namingRuns, 1);
    EXPECT_EQ(farCopies(world)[0].toObject().value(QStringLiteral("check")).toString(),
              QStringLiteral("bad"));
}

TEST_F(CommandFar, AnUnreachablePlaceLeavesTheLocalBackupDoneSaysSoOnceAndTheNextRunCatchesUp) {
    config::setFarPlace(QStringLiteral("sftp://nobody@127.0.0.1:1/far"));
    const auto failed = backUp();
    EXPECT_EQ(failed.exitCode, 0) << failed.err.toStdString();
    const QString owed = lastCard();
    EXPECT_FALSE(owed.isEmpty()) << "the local card stands";
    const QStringList lines = failed.err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << failed.err.toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("The card is backed up here, but its far copy "
                                           "was not made")))
        << lines[0].toStdString();
    const QJsonObject state =
        QJsonDocument::fromJson(fileBytes(qEnvironmentVariable("XDG_STATE_HOME") +
                                          QStringLiteral("/backup-disk/far.json")))
            .object();
    EXPECT_EQ(state.value(QStringLiteral("owed_cards")).toArray(),
              QJsonArray{QFileInfo(owed).canonicalFilePath()});
    EXPECT_FALSE(state.value(QStringLiteral("last_problem")).toString().isEmpty());

    config::setFarPlace(place);
    const auto next = backUp();
    ASSERT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(next.err, QString());
    EXPECT_EQ(next.out.count(QStringLiteral("Far copy: ")), 2) << next.out.toStdString();
    EXPECT_EQ(farCopies(world).size(), 2);
}

// A setting that is wrong is one clear line: the far commands fail, the backup still stands.
TEST_F(CommandFar, AMalformedPlaceOrAFileThatIsNoKeyIsOneClearLine) {
    const QString notAKey = scratch.filePath(QStringLiteral("not a key"));
    writeBytes(notAKey, "-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n");
    const struct {
        const char* what;
        QString place;
        QStringList arguments;
        int exitCode;
        const char* said;
    } cases[] = {
        {"an unknown scheme",
         QStringLiteral("ftp://host/x"),
         {QStringLiteral("list")},
         1,
         "is no address the tool knows"},
        {"a relative path",
         QStringLiteral("backups/far"),
         {QStringLiteral("list")},
         1,
         "is no address the tool knows"},
        {"a password in the address",
         QStringLiteral("sftp://u:secret@host/x"),
         {QStringLiteral("list")},
         1,
         "far/password"},
        {"no identity",
         QString(),
         {QStringLiteral("restore"), QStringLiteral("x")},
         2,
         "--identity"},
        {"a file that is no key",
         QString(),
         {QStringLiteral("restore"), QStringLiteral("x"), QStringLiteral("--identity"), notAKey,
          QStringLiteral("--yes")},
         1,
         "is no secret key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config::setFarPlace(c.place.isEmpty() ? place : c.place);
        const auto run = world.run(QStringList{QStringLiteral("far")} + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said))) << run.err.toStdString();
        if (c.exitCode == 1) {
            EXPECT_EQ(run.err.trimmed().count(u'\n'), 0) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains(QStringLiteral("secret@"))) << run.err.toStdString();
        }
    }
    config::setFarPlace(QStringLiteral("ftp://host/x"));
    const auto backup = backUp();
    EXPECT_EQ(backup.exitCode, 0);
    EXPECT_FALSE(lastCard().isEmpty());
    EXPECT_EQ(backup.err.trimmed().count(u'\n'), 0) << backup.err.toStdString();
    EXPECT_TRUE(backup.err.contains(QStringLiteral("is no address the tool knows")));
}

TEST_F(CommandFar, NoFarFileHoldsAPlainStringOfTheDatabase) {
    const QByteArray canary = "far-canary 7f3a 账套 0123456789 abcdefghij";
    ASSERT_TRUE(execute(world.databaseFile(kSales),
                        QStringLiteral("UPDATE t SET payload = '%1' WHERE id = 100")
                            .arg(QString::fromUtf8(canary))));
    const auto backup = backUp({QStringLiteral("--no-compress")});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    ASSERT_TRUE(fileBytes(lastCard()).contains(canary)) << "the card itself holds it";
    const QStringList files = filesUnder(place);
    ASSERT_GE(files.size(), 2);
    for (const QString& file : files) {
        const QByteArray bytes = fileBytes(place + u'/' + file);
        EXPECT_FALSE(bytes.contains(canary)) << file.toStdString();
        EXPECT_FALSE(bytes.contains(kSales.toUtf8() + ' ')) << file.toStdString();
        EXPECT_FALSE(bytes.contains(QFileInfo(lastCard()).fileName().toUtf8()))
            << file.toStdString();
    }
}

// ---- Over SFTP: OpenSSH's server on a loopback port, with its own host and user keys. -------

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class SshServer {
public:
    SshServer() {
        if (!directory_.isValid() || !QFileInfo::exists(QStringLiteral("/usr/sbin/sshd"))) {
            return;
        }
        const auto keygen = [this](const QString& name) {
            return QProcess::execute(
                       QStringLiteral("ssh-keygen"),
                       {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                        QStringLiteral("-N"), QString(), QStringLiteral("-f"), path(name)}) == 0;
        };
        if (!keygen(QStringLiteral("host_key")) || !keygen(QStringLiteral("user_key"))) {
            problem_ = QStringLiteral("ssh-keygen failed");
            return;
        }
        QFile::copy(path(QStringLiteral("user_key.pub")), path(QStringLiteral("authorized_keys")));
        port_ = freeLoopbackPort();
        writeBytes(path(QStringLiteral("known_hosts")),
                   QStringLiteral("[127.0.0.1]:%1 ").arg(port_).toUtf8() +
                       fileBytes(path(QStringLiteral("host_key.pub"))));
        QDir().mkpath(QStringLiteral("/run/sshd"));
        writeBytes(
            path(QStringLiteral("sshd_config")),
            QStringLiteral("ListenAddress 127.0.0.1:%1\nHostKey %2\nAuthorizedKeysFile %3\n"
                           "StrictModes no\nPasswordAuthentication no\nUsePAM no\n"
                           "PermitRootLogin prohibit-password\nPidFile none\n"
                           "Subsystem sftp internal-sftp\n")
                .arg(port_)
                .arg(path(QStringLiteral("host_key")), path(QStringLiteral("authorized_keys")))
                .toUtf8());
        server_.start(QStringLiteral("/usr/sbin/sshd"),
                      {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                       path(QStringLiteral("sshd_config"))});
        server_.waitForStarted();
        for (int i = 0; i < 100 && !listening(); ++i) {
            QThread::msleep(50);
        }
    }
    ~SshServer() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    bool listening() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(port_));
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return up && server_.state() == QProcess::Running;
    }
    QString path(const QString& name) const { return directory_.filePath(name); }
    int port() const { return port_; }
    QString log() { return problem_ + QString::fromUtf8(server_.readAllStandardError()); }

private:
    QTemporaryDir directory_;
    QProcess server_;
    int port_ = 0;
    QString problem_;
};

TEST_F(CommandFar, OverSftpTheCopyIsSentCheckedAndRestored) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the test's sshd logs in as root only";
    }
    SshServer ssh;
    ASSERT_TRUE(ssh.listening()) << ssh.log().toStdString();
    const QString remote = scratch.filePath(QStringLiteral("over sftp"));
    config::setFarPlace(QStringLiteral("sftp://root@127.0.0.1:%1%2").arg(ssh.port()).arg(remote));
    QSettings settings(config::toolSettingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("far/key_file"), ssh.path(QStringLiteral("user_key")));
    settings.setValue(QStringLiteral("far/known_hosts_file"),
                      ssh.path(QStringLiteral("known_hosts")));
    settings.sync();

    const auto setup = world.run({QStringLiteral("check-setup")});
    EXPECT_TRUE(setup.out.contains(QStringLiteral("[present] The far place sftp://")))
        << setup.out.toStdString() << ssh.log().toStdString();

    const auto backup = backUp();
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    ASSERT_EQ(backup.err, QString()) << ssh.log().toStdString();
    const QByteArray database = fileBytes(world.databaseFile(kSales));
    EXPECT_GE(piecesUnder(remote).size(), 4);
    EXPECT_EQ(QDir(remote + QStringLiteral("/incoming"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList())
        << "nothing left half sent";

    ASSERT_TRUE(execute(world.databaseFile(kSales), QStringLiteral("DELETE FROM t")));
    const QString name = farCopies(world)[0].toObject().value(QStringLiteral("name")).toString();
    const QString into = scratch.filePath(QStringLiteral("fetched"));
    ASSERT_TRUE(QDir().mkpath(into));
    const auto restore = world.run({QStringLiteral("far"), QStringLiteral("restore"), name,
                                    QStringLiteral("--identity"), keyFile, QStringLiteral("--dir"),
                                    into, QStringLiteral("--yes")});
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    EXPECT_EQ(fileBytes(world.databaseFile(kSales)), database);
}

}  // namespace
