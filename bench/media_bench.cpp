// Measures the embedded engine's compressed cards on slow media: BACKUP and RESTORE of a
// business-like database against cp + sync of the same file (BACKUP against `zstd -1 -T2` + sync
// too, RESTORE against `zstd -d` + sync of that program's file), on the fast disk and on devices
// of 100 and 25 MB/s (throttle_preload.cpp), the card's size against `zstd -1` of the file on
// each, VERIFY against RESTORE of the same card, the card of a backup beside one busy loop a
// processor at nice 10, and a compressed card of incompressible data against a raw one. Run by
// bench/run-media-benchmark.
//
//   media_bench WORK_DIR THROTTLE_LIB [--size MIB] [--rounds N] [--only PART,...]
//
// PART: fast, verify, slow100, slow25, busy, incompressible (all of them when not given).
//
// Rounds are interleaved (reference, engine, reference, engine, ...); every step is a process
// of its own; the engine's steps are this program run again with --child, which prints its peak
// memory (VmHWM).
#include "bench/BusinessDatabase.h"
#include "bench/EngineStep.h"
#include "bench/TimedStep.h"
#include "common/Failure.h"
#include "localdb/EngineConnection.h"
#include "localdb/database/DatabaseFiles.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench::buildBusinessDatabase;
using bench::buildIncompressibleDatabase;
using bench::median;
using bench::Step;
using bench::timed;
using bench::warmUp;

const QString kDatabase = QStringLiteral("bench");

struct Bench {
    std::string self;
    QString work;
    QString throttleLib;
    QString instance;
    QString database;
    int rounds = 5;
    QStringList parts;  // empty: all
    long peakKiB = 0;

    bool wants(const char* part) const {
        return parts.isEmpty() || parts.contains(QString::fromLatin1(part));
    }

    std::vector<std::string> mediumEnv(int mbps, const QString& dir) const {
        if (mbps == 0) {
            return {};
        }
        return {"LD_PRELOAD=" + throttleLib.toStdString(),
                "BENCH_THROTTLE_DIR=" + dir.toStdString(),
                "BENCH_THROTTLE_MBPS=" + std::to_string(mbps)};
    }

    Step engine(const char* what, const QString& card, const std::vector<std::string>& env) {
        const Step s =
            timed({self, "--child", what, instance.toStdString(), card.toStdString()}, env);
        peakKiB = std::max(peakKiB, s.peakKiB);
        return s;
    }

    static Step shell(const QString& script, const std::vector<std::string>& env) {
        return timed({"sh", "-c", script.toStdString()}, env);
    }
};

QString quoted(const QString& path) {
    QString q = path;
    q.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + q + u'\'';
}

// `target` 0: none set.
void printRatio(const char* what, double engine, double reference, double target) {
    const double ratio = engine / reference;
    std::printf("  %-36s %8.3f s vs %8.3f s  ratio %.3f", what, engine, reference, ratio);
    if (target > 0) {
        std::printf("  (target <= %.2f: %s)", target, ratio <= target ? "met" : "NOT met");
    }
    std::printf("\n");
}

// Backup and restore on one medium, interleaved with cp + sync, the backup with `zstd -1 -T2` +
// sync of the same file and the restore with `zstd -d` + sync of that program's file: what the
// card's compression costs over the program's.
void medium(Bench& b, const char* label, int mbps, double backupTarget, double zstdTarget,
            double restoreTarget, double zstdRestoreTarget) {
    const QString dir = QDir(b.work).filePath(QString::fromLatin1(label));
    QDir().mkpath(dir);
    const auto env = b.mediumEnv(mbps, dir);
    const QString card = QDir(dir).filePath(QStringLiteral("card.bak"));
    const QString copy = QDir(dir).filePath(QStringLiteral("copy.mdf"));
    const QString zst = QDir(dir).filePath(QStringLiteral("copy.zst"));
    const QString back = QDir(b.work).filePath(QStringLiteral("back.mdf"));
    std::vector<double> cpBackup, zstdBackup, engineBackup, cpRestore, zstdRestore, engineRestore,
        rawBackup, rawRestore;
    // On the disk itself, an uncompressed card too: what the compression costs over it.
    const QString rawCard = QDir(dir).filePath(QStringLiteral("raw-card.bak"));
    const bool withRaw = mbps == 0;
    std::printf("\n%s (%s)\n", label,
                mbps ? qPrintable(QStringLiteral("%1 MB/s device").arg(mbps)) : "the disk itself");
    for (int r = 1; r <= b.rounds; ++r) {
        QFile::remove(copy);
        QFile::remove(card);
        warmUp(b.database);
        cpBackup.push_back(
            Bench::shell(QStringLiteral("cp %1 %2 && sync").arg(quoted(b.database), quoted(copy)),
                         env)
                .seconds);
        QFile::remove(zst);
        warmUp(b.database);
        // zstd writes through its C library's own calls, which the slow device's library does
        // not see: cat's writes it does.
        zstdBackup.push_back(Bench::shell(QStringLiteral("zstd -q -1 -T2 -c %1 | cat > %2 && sync")
                                              .arg(quoted(b.database), quoted(zst)),
                                          env)
                                 .seconds);
        warmUp(b.database);
        engineBackup.push_back(b.engine("backup", card, env).seconds);
        QFile::remove(back);
        warmUp(copy);
        cpRestore.push_back(
            Bench::shell(QStringLiteral("cp %1 %2 && sync").arg(quoted(copy), quoted(back)), env)
                .seconds);
        QFile::remove(back);
        warmUp(zst);
        // Read and written through cat, whose reads and writes the slow device's library paces
        // (zstd's own it does not see): the engine's reads of its card are paced too.
        zstdRestore.push_back(Bench::shell(QStringLiteral("cat %1 | zstd -q -d | cat > %2 && sync")
                                               .arg(quoted(zst), quoted(back)),
                                           env)
                                  .seconds);
        warmUp(card);
        engineRestore.push_back(b.engine("restore", card, env).seconds);
        std::printf(
            "  round %d: backup cp+sync %.3f s, zstd -1 -T2+sync %.3f s, engine %.3f s; restore "
            "cp+sync %.3f s, zstd -d+sync %.3f s, engine %.3f s",
            r, cpBackup.back(), zstdBackup.back(), engineBackup.back(), cpRestore.back(),
            zstdRestore.back(), engineRestore.back());
        if (withRaw) {
            QFile::remove(rawCard);
            warmUp(b.database);
            rawBackup.push_back(b.engine("backup-raw", rawCard, env).seconds);
            warmUp(rawCard);
            rawRestore.push_back(b.engine("restore", rawCard, env).seconds);
            std::printf("; uncompressed card: backup %.3f s, restore %.3f s", rawBackup.back(),
                        rawRestore.back());
        }
        std::printf("\n");
    }
    std::printf("  card %lld bytes (%.3f of the database)\n", QFileInfo(card).size(),
                double(QFileInfo(card).size()) / double(QFileInfo(b.database).size()));
    printRatio("backup, median", median(engineBackup), median(cpBackup), backupTarget);
    printRatio("backup vs zstd -1 -T2 + sync, median", median(engineBackup), median(zstdBackup),
               zstdTarget);
    std::printf(
        "  card vs zstd -1: %.3f (target <= 1.10: %s)\n",
        double(QFileInfo(card).size()) / double(QFileInfo(zst).size()),
        double(QFileInfo(card).size()) <= 1.1 * double(QFileInfo(zst).size()) ? "met" : "NOT met");
    QFile::remove(zst);
    printRatio("restore, median", median(engineRestore), median(cpRestore), restoreTarget);
    printRatio("restore vs zstd -d + sync, median", median(engineRestore), median(zstdRestore),
               zstdRestoreTarget);
    if (withRaw) {
        printRatio("uncompressed card's backup, median", median(rawBackup), median(cpBackup), 0);
        printRatio("uncompressed card's restore, median", median(rawRestore), median(cpRestore), 0);
        QFile::remove(rawCard);
    }
    QFile::remove(back);
    QFile::remove(copy);
}

// One busy loop a processor at nice 10, as other programs the machine runs beside a backup: they
// end with the object.
class BusyLoops {
public:
    BusyLoops() {
        const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        char* argv[] = {const_cast<char*>("nice"),
                        const_cast<char*>("-n"),
                        const_cast<char*>("10"),
                        const_cast<char*>("sh"),
                        const_cast<char*>("-c"),
                        const_cast<char*>("while :; do :; done"),
                        nullptr};
        for (long i = 0; i < processors; ++i) {
            pid_t pid = 0;
            if (posix_spawnp(&pid, "nice", nullptr, nullptr, argv, environ) == 0) {
                pids_.push_back(pid);
            }
        }
    }
    ~BusyLoops() {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> pids_;
};

// The backup on the fast disk against `zstd -1 -T2` + sync while every processor has a busy loop
// at nice 10: the card stays as small as compression makes it, however busy the machine.
void besideBusyLoops(Bench& b) {
    const QString dir = QDir(b.work).filePath(QStringLiteral("busy"));
    QDir().mkpath(dir);
    const QString card = QDir(dir).filePath(QStringLiteral("card.bak"));
    const QString zst = QDir(dir).filePath(QStringLiteral("copy.zst"));
    std::vector<double> zstdTimes, engineTimes;
    std::printf("\nbeside one busy loop a processor at nice 10, fast disk\n");
    for (int r = 1; r <= b.rounds; ++r) {
        QFile::remove(zst);
        QFile::remove(card);
        warmUp(b.database);
        const BusyLoops loops;
        zstdTimes.push_back(Bench::shell(QStringLiteral("zstd -q -1 -T2 -c %1 | cat > %2 && sync")
                                             .arg(quoted(b.database), quoted(zst)),
                                         {})
                                .seconds);
        engineTimes.push_back(b.engine("backup", card, {}).seconds);
        std::printf("  round %d: zstd -1 -T2+sync %.3f s, engine %.3f s; load %s\n", r,
                    zstdTimes.back(), engineTimes.back(), qPrintable(bench::loadAverage()));
    }
    const double ratio = double(QFileInfo(card).size()) / double(QFileInfo(zst).size());
    std::printf("  card %lld bytes, zstd -1 %lld bytes: %.3f (target <= 1.20: %s)\n",
                QFileInfo(card).size(), QFileInfo(zst).size(), ratio,
                ratio <= 1.2 ? "met" : "NOT met");
    printRatio("backup vs zstd -1 -T2 + sync, median", median(engineTimes), median(zstdTimes), 0);
    QFile::remove(zst);
    QFile::remove(card);
}

// Verify against restore of the same card, interleaved.
void verifyAgainstRestore(Bench& b, const QString& card, const char* what) {
    std::printf("\nverify and restore of %s (%lld bytes)\n", what, QFileInfo(card).size());
    std::vector<double> verify, restore;
    for (int r = 1; r <= b.rounds; ++r) {
        warmUp(card);
        restore.push_back(b.engine("restore", card, {}).seconds);
        warmUp(card);
        verify.push_back(b.engine("verify", card, {}).seconds);
        std::printf("  round %d: restore %.3f s, verify %.3f s\n", r, restore.back(),
                    verify.back());
    }
    printRatio("verify vs restore, median", median(verify), median(restore), 1.5);
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: media_bench WORK_DIR THROTTLE_LIB [--size MIB] [--rounds N]\n");
        return 2;
    }
    Bench b;
    b.self = QCoreApplication::applicationFilePath().toStdString();
    b.work = QString::fromLocal8Bit(argv[1]);
    b.throttleLib = QString::fromLocal8Bit(argv[2]);
    qint64 sizeMib = 512;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--size") {
            sizeMib = std::atoll(argv[i + 1]);
        } else if (std::string(argv[i]) == "--rounds") {
            b.rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::string(argv[i]) == "--only") {
            b.parts = QString::fromLocal8Bit(argv[i + 1]).split(u',', Qt::SkipEmptyParts);
        }
    }
    const QString root = QDir(b.work).filePath(QStringLiteral("root"));
    b.instance = localdb::database::instanceDirectory(root, QStringLiteral("bench"));
    QDir().mkpath(b.instance);
    b.database = localdb::database::databaseFilePath(b.instance, kDatabase);
    std::printf("load at start: %s\n", qPrintable(bench::loadAverage()));
    std::printf("making a business-like database of %lld MiB ...\n", sizeMib);
    buildBusinessDatabase(b.database, sizeMib << 20);
    const qint64 size = QFileInfo(b.database).size();
    std::printf("database %lld bytes\n", size);

    const QString zst = QDir(b.work).filePath(QStringLiteral("reference.zst"));
    const Step zstd = Bench::shell(
        QStringLiteral("zstd -q -1 -T2 -f -o %1 %2").arg(quoted(zst), quoted(b.database)), {});
    const qint64 zstSize = QFileInfo(zst).size();
    QFile::remove(zst);
    std::printf("zstd -1 -T2: %lld bytes (%.3f of the database) in %.3f s\n", zstSize,
                double(zstSize) / double(size), zstd.seconds);

    if (b.wants("fast")) {
        medium(b, "fast", 0, 1.1, 1.1, 0, 1.2);
    }
    if (b.wants("verify")) {
        // Every chunk that shrinks is compressed on any device: the check decompresses a chunk
        // for each b-tree with a page in it.
        const QString card = QDir(b.work).filePath(QStringLiteral("fast/card.bak"));
        if (!QFileInfo::exists(card)) {
            QDir().mkpath(QFileInfo(card).path());
            b.engine("backup", card, {});
        }
        verifyAgainstRestore(b, card, "the fast disk's card");
    }
    if (b.wants("slow100")) {
        medium(b, "slow100", 100, 0, 0, 0, 0);
    }
    if (b.wants("slow25")) {
        medium(b, "slow25", 25, 0.55, 1.05, 0.6, 0);
    }
    if (b.wants("busy")) {
        besideBusyLoops(b);
    }

    // Incompressible data on the fast disk: a compressed card against a raw one.
    if (b.wants("incompressible")) {
        const QString incompressible = localdb::database::databaseFilePath(b.instance, kDatabase);
        QFile::remove(incompressible);
        buildIncompressibleDatabase(incompressible, (sizeMib << 20) / 2);
        const QString dir = QDir(b.work).filePath(QStringLiteral("fast"));
        const QString raw = QDir(dir).filePath(QStringLiteral("raw.bak"));
        const QString packed = QDir(dir).filePath(QStringLiteral("packed.bak"));
        std::vector<double> rawTimes, packedTimes;
        std::printf("\nincompressible database of %lld bytes, fast disk\n",
                    QFileInfo(incompressible).size());
        for (int r = 1; r <= b.rounds; ++r) {
            QFile::remove(raw);
            QFile::remove(packed);
            warmUp(incompressible);
            rawTimes.push_back(b.engine("backup-raw", raw, {}).seconds);
            warmUp(incompressible);
            packedTimes.push_back(b.engine("backup", packed, {}).seconds);
            std::printf("  round %d: raw card %.3f s, compressed card %.3f s\n", r, rawTimes.back(),
                        packedTimes.back());
        }
        std::printf("  compressed card %lld bytes, raw card %lld bytes\n", QFileInfo(packed).size(),
                    QFileInfo(raw).size());
        printRatio("compressed vs raw backup, median", median(packedTimes), median(rawTimes), 1.05);
    }
    std::printf("\npeak memory of the engine's steps (VmHWM): %ld KiB\n", b.peakKiB);
    std::printf("load at end: %s\n", qPrintable(bench::loadAverage()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Each line as it comes, also into a file: a long run shows how far it has come.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 2 && std::string(argv[1]) == "--child") {
        QStringList args;
        for (int i = 2; i < argc; ++i) {
            args << QString::fromLocal8Bit(argv[i]);
        }
        if (args.size() == 3 && args[0] == u"make") {
            // --child make INSTANCE_DIR MIB: only the business-like database, for trying steps
            // by hand.
            buildBusinessDatabase(localdb::database::databaseFilePath(args[1], kDatabase),
                                  args[2].toLongLong() << 20);
            return 0;
        }
        return args.size() == 3 ? bench::runEngineStep(args, kDatabase) : 2;
    }
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s\n", f.what());
        return 1;
    }
}
