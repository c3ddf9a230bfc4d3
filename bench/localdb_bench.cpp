// Measures the embedded engine's BACKUP and RESTORE of a large database against copying the
// database file with cp and with the sqlite3 shell's .backup, and the engine's peak memory.
//
//   localdb_bench WORK_DIR [SIZE_MIB]        (default 1024 MiB; WORK_DIR must have ~5x room)
//
// Each engine statement runs in a child process of its own (this program, run again with
// --child), so that its peak resident memory (VmHWM) is the statement's alone. Every measured
// step runs twice; the page cache cannot be dropped here, so both runs are warm ones.
#include "common/Failure.h"
#include "localdb/DatabaseFiles.h"
#include "localdb/EngineConnection.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const QString kDatabase = QStringLiteral("bench");

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QString peakMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return QString::fromLatin1(line.mid(6).trimmed());
            }
        }
    }
    return QStringLiteral("?");
}

// --child backup|restore INSTANCE_DIR DEVICE: one statement, then its messages and VmHWM.
int runChild(const QStringList& args) {
    const bool backup = args[0] == u"backup";
    const QString instance = args[1];
    const QString device = args[2];
    try {
        localdb::EngineConnection connection(instance,
                                             backup ? kDatabase : QStringLiteral("master"));
        QString path = device;
        path.replace(u'\'', QStringLiteral("''"));
        connection.execute(
            QStringLiteral("%1 DATABASE [%2] %3 DISK = N'%4'")
                .arg(backup ? u"BACKUP" : u"RESTORE", kDatabase, backup ? u"TO" : u"FROM", path),
            {}, 0);
        for (const QString& m : connection.messages()) {
            std::fprintf(stderr, "    %s\n", qPrintable(m));
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s\n", f.what());
        return 1;
    }
    std::printf("%s\n", qPrintable(peakMemory()));
    return 0;
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK) {
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

void buildDatabase(const QString& file, qint64 bytes) {
    sqlite3* db = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db,
                       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                       "CREATE TABLE t(id INTEGER PRIMARY KEY, payload BLOB);",
                       nullptr, nullptr, nullptr),
          db);
    // Incompressible rows of about a page each, as a database of documents would hold.
    constexpr int kRowBytes = 3900;
    constexpr int kRowsPerStep = 20000;
    while (QFileInfo(file).size() < bytes) {
        check(sqlite3_exec(db,
                           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                          "FROM n WHERE i < %1) INSERT INTO t(payload) SELECT "
                                          "randomblob(%2) FROM n;")
                               .arg(kRowsPerStep)
                               .arg(kRowBytes)
                               .toUtf8()
                               .constData(),
                           nullptr, nullptr, nullptr),
              db);
    }
    check(sqlite3_exec(db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

struct Result {
    double seconds = 0;
    QString memory;
};

Result timed(const QString& program, const QStringList& args) {
    QProcess::execute(QStringLiteral("sync"), {});  // earlier steps' writes are not this one's
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    p.waitForFinished(-1);
    Result r;
    r.seconds = timer.nsecsElapsed() / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        throw Failure(QStringLiteral("%1 %2 failed").arg(program, args.join(u' ')));
    }
    r.memory = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return r;
}

int runBenchmark(const QString& work, qint64 sizeMiB) {
    const QString instance = QDir(work).filePath(QStringLiteral("root/BENCH"));
    localdb::createInstance(instance);
    const QString database = localdb::databaseFilePath(instance, kDatabase);
    const QString copy = QDir(work).filePath(QStringLiteral("cp.copy"));
    const QString dotBackup = QDir(work).filePath(QStringLiteral("dot.backup"));
    const QString card = QDir(work).filePath(QStringLiteral("2024-05-01 1432.bench"));
    const QString self = QCoreApplication::applicationFilePath();

    out() << "building a " << sizeMiB << " MiB database in " << database << Qt::endl;
    buildDatabase(database, sizeMiB << 20);
    const qint64 bytes = QFileInfo(database).size();
    out() << "database: " << bytes << " bytes" << Qt::endl;

    std::map<QString, std::vector<double>> seconds;
    std::map<QString, QString> memory;
    for (int run = 1; run <= 2; ++run) {
        out() << "run " << run << Qt::endl;
        QFile::remove(copy);
        seconds["cp"].push_back(timed(QStringLiteral("cp"), {database, copy}).seconds);
        QFile::remove(copy);
        // The engine makes its file durable before it reports success; so does this one.
        seconds["cp + sync"].push_back(
            timed(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""),
                   database, copy})
                .seconds);
        QFile::remove(copy);

        QFile::remove(dotBackup);
        seconds["sqlite3 .backup"].push_back(
            timed(QStringLiteral("sqlite3"),
                  {database, QStringLiteral(".backup '%1'").arg(dotBackup)})
                .seconds);
        QFile::remove(dotBackup);

        QFile::remove(card);
        const Result backup =
            timed(self, {QStringLiteral("--child"), QStringLiteral("backup"), instance, card});
        seconds["engine BACKUP"].push_back(backup.seconds);
        memory["engine BACKUP"] = backup.memory;

        const Result restore =
            timed(self, {QStringLiteral("--child"), QStringLiteral("restore"), instance, card});
        seconds["engine RESTORE"].push_back(restore.seconds);
        memory["engine RESTORE"] = restore.memory;
    }
    QFile::remove(card);

    const double mib = double(bytes) / 1048576.0;
    const double cp = std::min(seconds["cp"][0], seconds["cp"][1]);
    const double cpSync = std::min(seconds["cp + sync"][0], seconds["cp + sync"][1]);
    out() << Qt::endl
          << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                 .arg(u"step", -18)
                 .arg(u"run 1 s", 9)
                 .arg(u"run 2 s", 9)
                 .arg(u"MiB/s", 8)
                 .arg(u"x cp", 7)
                 .arg(u"x cp+sync", 10)
                 .arg(u"peak RSS", 12)
          << Qt::endl;
    for (const char* step :
         {"cp", "cp + sync", "sqlite3 .backup", "engine BACKUP", "engine RESTORE"}) {
        const auto& s = seconds[step];
        const double best = std::min(s[0], s[1]);
        out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(QString::fromLatin1(step), -18)
                     .arg(s[0], 9, 'f', 3)
                     .arg(s[1], 9, 'f', 3)
                     .arg(mib / best, 8, 'f', 0)
                     .arg(best / cp, 7, 'f', 2)
                     .arg(best / cpSync, 10, 'f', 2)
                     .arg(memory.count(step) ? memory[step] : QStringLiteral("-"), 12)
              << Qt::endl;
    }
    QDir(QDir(work).filePath(QStringLiteral("root"))).removeRecursively();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == u"--child") {
        return runChild(args.mid(1));
    }
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: %s WORK_DIR [SIZE_MIB]\n", argv[0]);
        return 2;
    }
    try {
        return runBenchmark(args[0], args.size() > 1 ? args[1].toLongLong() : 1024);
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s\n", f.what());
        return 1;
    }
}
