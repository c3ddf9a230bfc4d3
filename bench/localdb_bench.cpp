// Measures the embedded engine's BACKUP and RESTORE of a large database against copying the
// same file with cp and making it durable with sync, their peak memory, and the speed of the
// backup file's checksum.
//
//   localdb_bench WORK_DIR [--size MIB] [--rounds N] [--no-warm] [--no-cold] [--no-touch]
//
// Rounds are interleaved: each round times the reference and the engine one after the other,
// first with the step's source in the page cache (warm), then with the cache dropped before each
// step (cold; which needs root: when the cache cannot be dropped the cold steps are left out,
// with a note). Every step runs in a
// process of its own; the engine's steps are this program run again with --child, which
// reports its peak memory.
#include "bench/EngineStep.h"
#include "bench/TimedStep.h"
#include "common/Failure.h"
#include "localdb/EngineConnection.h"
#include "localdb/database/DatabaseFiles.h"
#include "localdb/io/Crc32c.h"

#include <spawn.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench::median;
using bench::Step;
using bench::timed;

const QString kDatabase = QStringLiteral("bench");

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
    const int rowsPerStep = int(std::clamp<qint64>(bytes / 4096 / 8, 16, 20000));
    while (QFileInfo(file).size() < bytes) {
        check(sqlite3_exec(db,
                           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                          "FROM n WHERE i < %1) INSERT INTO t(payload) SELECT "
                                          "randomblob(%2) FROM n;")
                               .arg(rowsPerStep)
                               .arg(kRowBytes)
                               .toUtf8()
                               .constData(),
                           nullptr, nullptr, nullptr),
              db);
    }
    check(sqlite3_exec(db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

bool dropCaches() {
    ::sync();
    FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (f == nullptr) {
        return false;
    }
    const bool written = std::fputs("3\n", f) >= 0;
    return std::fclose(f) == 0 && written;
}

// On a virtual machine whose balloon hands free memory back to the host, the first touch of a
// page not used lately costs a fault in the host, which makes a copy into it several times
// slower; which pages a step gets depends on the steps before it. Touching this much memory
// (and letting go of it) right before each step gives every step, the tool's and the
// reference's alike, memory the host has ready.
void touchMemory(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    for (std::size_t at = 0; at < bytes; at += std::size_t(page)) {
        static_cast<volatile char*>(p)[at] = 1;
    }
    ::munmap(p, bytes);
}

// Checksum speed of each way over a buffer the size of one copy chunk, interleaved.
void benchmarkChecksum(int rounds) {
    using namespace localdb::io::crc32c_ways;
    std::vector<unsigned char> data(std::size_t(1) << 20);
    std::mt19937 generator(1);
    for (auto& b : data) {
        b = static_cast<unsigned char>(generator());
    }
    struct Way {
        const char* name;
        std::uint32_t (*run)(std::uint32_t, const void*, std::size_t);
    };
    std::vector<Way> ways = {{"table", byTable}};
    if (hasInstruction()) {
        ways.push_back({"instruction, one chain", byInstructionOneChain});
        ways.push_back({"instruction, three chains", byInstruction});
    }
    constexpr int kPasses = 256;  // 256 MiB per timing
    std::map<std::string, std::vector<double>> rates;
    std::uint32_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const Way& w : ways) {
            const int passes = w.run == byTable ? kPasses / 8 : kPasses;
            const auto start = std::chrono::steady_clock::now();
            for (int p = 0; p < passes; ++p) {
                sink = w.run(sink, data.data(), data.size());
            }
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            rates[w.name].push_back(passes / 1024.0 / s);
        }
    }
    std::printf("\nCRC-32C over 1 MiB, median of %d interleaved rounds (checksum %08x):\n", rounds,
                sink);
    for (const Way& w : ways) {
        std::printf("  %-28s %6.2f GiB/s\n", w.name, median(rates[w.name]));
    }
    if (hasInstruction()) {
        std::printf(
            "  three chains / one chain:    %6.2fx\n",
            median(rates["instruction, three chains"]) / median(rates["instruction, one chain"]));
    }
}

void printLoad(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        std::printf("load average %s: %.2f %.2f %.2f (%ld processors)\n", when, load[0], load[1],
                    load[2], sysconf(_SC_NPROCESSORS_ONLN));
    }
}

int runBenchmark(const QString& work, qint64 sizeMiB, int rounds, bool warm, bool cold,
                 bool touch) {
    const QString instance = QDir(work).filePath(QStringLiteral("root/BENCH"));
    localdb::database::createInstance(instance);
    const std::string database =
        localdb::database::databaseFilePath(instance, kDatabase).toStdString();
    const std::string copy = QDir(work).filePath(QStringLiteral("cp.copy")).toStdString();
    const std::string overwritten = QDir(work).filePath(QStringLiteral("cp.over")).toStdString();
    const std::string card =
        QDir(work).filePath(QStringLiteral("2024-05-01 1432.bench")).toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string instanceDir = instance.toStdString();

    printLoad("at start");
    std::printf("building a %lld MiB database in %s\n", sizeMiB, database.c_str());
    std::fflush(stdout);
    buildDatabase(QString::fromStdString(database), sizeMiB << 20);
    const qint64 bytes = QFileInfo(QString::fromStdString(database)).size();
    std::printf("database: %lld bytes\n", bytes);
    timed({"cp", database, overwritten});  // the file a restore's reference overwrites

    if (touch) {
        std::printf("each step begins after touching %lld MiB of memory (--no-touch: not)\n",
                    (bytes * 2 >> 20) + 256);
    }
    if (cold && !dropCaches()) {
        std::printf(
            "note: the page cache cannot be dropped here (needs root): cold rounds left "
            "out\n");
        cold = false;
        if (!warm) {
            return 1;
        }
    }

    // Each step, from start to durable on disk. The engine makes its file durable before it
    // reports success; so does the reference.
    const std::string copySync = "cp \"$0\" \"$1\" && sync \"$1\"";
    const std::vector<std::string> backupReference = {"sh", "-c", copySync, database, copy};
    const std::vector<std::string> restoreReference = {"sh", "-c", copySync, database, overwritten};
    const std::vector<std::string> backup = {self, "--child", "backup", instanceDir, card};
    const std::vector<std::string> restore = {self, "--child", "restore", instanceDir, card};

    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, long> peakKiB;
    // Warm: the step's source is in the page cache; cold: nothing is.
    const auto step = [&](const std::string& name, const std::vector<std::string>& command,
                          const std::string& source, bool dropped) {
        if (dropped) {
            dropCaches();
        } else {
            bench::warmUp(QString::fromStdString(source));
        }
        ::sync();  // earlier steps' writes are not this one's
        if (touch) {
            touchMemory(std::size_t(bytes) * 2 + (std::size_t(256) << 20));
        }
        const Step s = timed(command);
        seconds[name].push_back(s.seconds);
        peakKiB[name] = std::max(peakKiB[name], s.peakKiB);
        if (s.peakKiB > 0) {
            std::printf("  %-22s %8.3f s  peak %ld KiB\n", name.c_str(), s.seconds, s.peakKiB);
        } else {
            std::printf("  %-22s %8.3f s\n", name.c_str(), s.seconds);
        }
        std::fflush(stdout);
    };
    for (int r = 1; r <= rounds; ++r) {
        std::printf("round %d of %d\n", r, rounds);
        for (int pass = warm ? 0 : 1; pass < (cold ? 2 : 1); ++pass) {
            const bool dropped = pass == 1;
            const std::string cache = dropped ? "cold" : "warm";
            ::unlink(copy.c_str());
            ::unlink(card.c_str());
            step(cache + " cp+sync", backupReference, database, dropped);
            step(cache + " BACKUP", backup, database, dropped);
            step(cache + " cp+sync over", restoreReference, database, dropped);
            step(cache + " RESTORE", restore, card, dropped);
        }
    }
    ::unlink(copy.c_str());
    ::unlink(card.c_str());
    ::unlink(overwritten.c_str());

    const double mib = double(bytes) / 1048576.0;
    std::printf("\n%lld MiB, medians of %d interleaved rounds:\n", sizeMiB, rounds);
    std::printf("  %-22s %9s %8s %12s\n", "step", "median s", "MiB/s", "peak KiB");
    for (const std::string cache : {"warm", "cold"}) {
        for (const char* name : {" cp+sync", " BACKUP", " cp+sync over", " RESTORE"}) {
            const std::string key = cache + name;
            if (seconds.count(key)) {
                const double m = median(seconds[key]);
                std::printf("  %-22s %9.3f %8.0f %12s\n", key.c_str(), m, mib / m,
                            peakKiB[key] > 0 ? std::to_string(peakKiB[key]).c_str() : "-");
            }
        }
    }
    std::printf("\n");
    for (const std::string cache : {"warm", "cold"}) {
        if (seconds.count(cache + " BACKUP")) {
            std::printf(
                "  %s: BACKUP %.2fx cp+sync (target 1.10), RESTORE %.2fx cp+sync over a "
                "file of the same size (target 1.20)\n",
                cache.c_str(),
                median(seconds[cache + " BACKUP"]) / median(seconds[cache + " cp+sync"]),
                median(seconds[cache + " RESTORE"]) / median(seconds[cache + " cp+sync over"]));
        }
    }
    long enginePeak = 0;
    for (const auto& [name, kib] : peakKiB) {
        if (name.find("BACKUP") != std::string::npos || name.find("RESTORE") != std::string::npos) {
            enginePeak = std::max(enginePeak, kib);
        }
    }
    std::printf(
        "  engine peak memory (peak resident set of its process, VmHWM): %.1f MiB "
        "(target under 32)\n",
        enginePeak / 1024.0);
    benchmarkChecksum(std::max(rounds, 5));
    printLoad("at end");
    QDir(QDir(work).filePath(QStringLiteral("root"))).removeRecursively();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == u"--child") {
        return bench::runEngineStep(args.mid(1), kDatabase);
    }
    QString work;
    qint64 size = 1024;
    int rounds = 5;
    bool warm = true;
    bool cold = true;
    bool touch = true;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--size" && i + 1 < args.size()) {
            size = args[++i].toLongLong();
        } else if (args[i] == u"--rounds" && i + 1 < args.size()) {
            rounds = args[++i].toInt();
        } else if (args[i] == u"--no-warm") {
            warm = false;
        } else if (args[i] == u"--no-cold") {
            cold = false;
        } else if (args[i] == u"--no-touch") {
            touch = false;
        } else if (work.isEmpty() && !args[i].startsWith(u"--")) {
            work = args[i];
        } else {
            work.clear();
            break;
        }
    }
    if (work.isEmpty() || size <= 0 || rounds <= 0 || !(warm || cold)) {
        std::fprintf(
            stderr,
            "usage: %s WORK_DIR [--size MIB] [--rounds N] [--no-warm] [--no-cold] [--no-touch]\n",
            argv[0]);
        return 2;
    }
    try {
        return runBenchmark(work, size, rounds, warm, cold, touch);
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s\n", f.what());
        return 1;
    }
}
