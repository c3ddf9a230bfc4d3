// Measures the embedded engine's RESTORE VERIFYONLY against SQLite's own structural check of the
// database file it backs up (`sqlite3 FILE "PRAGMA quick_check"`), on a card of the chunks as
// they are (uncompressed) and on a compressed one, both of a business-like database. Run by
// bench/run-verify-benchmark.
//
//   verify_bench WORK_DIR [--size MIB] [--rounds N] [--other PROGRAM] [--database FILE]
//
// Rounds are interleaved (quick_check, verify of the raw card, quick_check, verify of the
// compressed card, ...); every step is a process of its own with what it reads in the page
// cache; the engine's steps are this program run again with --child, which prints its peak
// memory (VmHWM). --other: another build of this program (the main branch's, say), whose verify
// is timed in the same rounds, each after a quick_check of its own. --database: the database of
// an earlier run, to be copied rather than made again (--size then only names it).
#include "bench/BusinessDatabase.h"
#include "bench/EngineStep.h"
#include "bench/TimedStep.h"
#include "common/Failure.h"
#include "localdb/EngineConnection.h"
#include "localdb/database/DatabaseFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::median;
using bench::Step;
using bench::timed;
using bench::warmUp;

const QString kDatabase = QStringLiteral("bench");

// The medians of one timed step's rounds.
struct Timings {
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    long peakKiB = 0;

    void add(const Step& s) {
        seconds.push_back(s.seconds);
        cpuSeconds.push_back(s.cpuSeconds);
        peakKiB = std::max(peakKiB, s.peakKiB);
    }
};

// `other`, when given: a build of this program whose verify (its --child) is timed in the same
// rounds, e.g. the main branch's, for a before and after under the same load.
// `reuse`, when given: a database file made by an earlier run, copied instead of made again.
int run(const QString& work, qint64 sizeMib, int rounds, const std::string& other,
        const QString& reuse) {
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const QString instance = localdb::database::instanceDirectory(
        QDir(work).filePath(QStringLiteral("root")), kDatabase);
    QDir().mkpath(instance);
    const QString database = localdb::database::databaseFilePath(instance, kDatabase);
    std::printf("load at start: %s\n", qPrintable(bench::loadAverage()));
    if (reuse.isEmpty()) {
        std::printf("making a business-like database of %lld MiB ...\n", sizeMib);
        bench::buildBusinessDatabase(database, sizeMib << 20);
    } else if (!QFile::copy(reuse, database)) {
        throw Failure(QStringLiteral("cannot copy %1").arg(reuse));
    }
    std::printf("database %lld bytes\n", QFileInfo(database).size());

    struct Engine {
        std::string label;
        std::string program;
    };
    std::vector<Engine> engines = {{"this build", self}};
    if (!other.empty()) {
        engines.push_back({"other build", other});
    }
    struct Card {
        const char* name;
        const char* backup;
        QString path;
        std::vector<Timings> verify;  // of each engine
    };
    Card cards[] = {
        {"raw card", "backup-raw", QDir(work).filePath(QStringLiteral("raw.bak")), {}},
        {"compressed card", "backup", QDir(work).filePath(QStringLiteral("compressed.bak")), {}}};
    for (Card& c : cards) {
        warmUp(database);
        timed({self, "--child", c.backup, instance.toStdString(), c.path.toStdString()});
        c.verify.resize(engines.size());
        std::printf("%s: %lld bytes\n", c.name, QFileInfo(c.path).size());
    }

    const std::vector<std::string> quickCheck = {"sqlite3", database.toStdString(),
                                                 "PRAGMA quick_check"};
    Timings reference;
    for (int r = 1; r <= rounds; ++r) {
        std::printf("round %d of %d (load %s)\n", r, rounds, qPrintable(bench::loadAverage()));
        for (Card& c : cards) {
            for (std::size_t e = 0; e < engines.size(); ++e) {
                warmUp(database);
                const Step q = timed(quickCheck);
                reference.add(q);
                warmUp(c.path);
                const Step s = timed({engines[e].program, "--child", "verify",
                                      instance.toStdString(), c.path.toStdString()});
                c.verify[e].add(s);
                std::printf(
                    "  quick_check %.3f s (processor %.3f s), verify of the %s by %s %.3f s "
                    "(processor %.3f s, peak %ld KiB)\n",
                    q.seconds, q.cpuSeconds, c.name, engines[e].label.c_str(), s.seconds,
                    s.cpuSeconds, s.peakKiB);
            }
        }
    }
    const double quick = median(reference.seconds);
    const double quickCpu = median(reference.cpuSeconds);
    std::printf("\n%lld MiB, medians of %d interleaved rounds (processor: of every thread):\n",
                sizeMib, rounds);
    std::printf("  sqlite3 PRAGMA quick_check of the file %8.3f s, processor %.3f s\n", quick,
                quickCpu);
    for (const Card& c : cards) {
        for (std::size_t e = 0; e < engines.size(); ++e) {
            const double v = median(c.verify[e].seconds);
            const double cpu = median(c.verify[e].cpuSeconds);
            std::printf(
                "  verify of the %s by %s %8.3f s  ratio %.3f (target <= 1.20: %s), "
                "processor %.3f s (ratio %.3f), peak %ld KiB\n",
                c.name, engines[e].label.c_str(), v, v / quick,
                v <= 1.2 * quick ? "met" : "NOT met", cpu, cpu / quickCpu, c.verify[e].peakKiB);
        }
    }
    std::printf("load at end: %s\n", qPrintable(bench::loadAverage()));
    for (const Card& c : cards) {
        QFile::remove(c.path);
    }
    QDir(QDir(work).filePath(QStringLiteral("root"))).removeRecursively();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == u"--child") {
        return bench::runEngineStep(args.mid(1), kDatabase);
    }
    QString work;
    qint64 size = 512;
    int rounds = 5;
    std::string other;
    QString reuse;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--other" && i + 1 < args.size()) {
            other = args[++i].toStdString();
        } else if (args[i] == u"--database" && i + 1 < args.size()) {
            reuse = args[++i];
        } else if (args[i] == u"--size" && i + 1 < args.size()) {
            size = args[++i].toLongLong();
        } else if (args[i] == u"--rounds" && i + 1 < args.size()) {
            rounds = args[++i].toInt();
        } else if (work.isEmpty() && !args[i].startsWith(u"--")) {
            work = args[i];
        } else {
            work.clear();
            break;
        }
    }
    if (work.isEmpty() || size <= 0 || rounds <= 0) {
        std::fprintf(
            stderr,
            "usage: %s WORK_DIR [--size MIB] [--rounds N] [--other PROGRAM] [--database FILE]\n",
            argv[0]);
        return 2;
    }
    try {
        return run(work, size, rounds, other, reuse);
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s\n", f.what());
        return 1;
    }
}
