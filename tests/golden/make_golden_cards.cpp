// Writes the golden backup cards under <directory>/<case>/: the card as the engine writes it
// (`card`) and what its first set's database holds (`expected.txt`, see DatabaseDump.h). The
// databases are made the same way every time; the cards differ from run to run only in the times
// they record and the checksums over them. Run by hand (see cards/README.md); the tests read the
// committed cards and never run this.
#include "common/Failure.h"
#include "localdb/database/DatabaseFiles.h"
#include "support/BackupStatements.h"
#include "support/DatabaseDump.h"
#include "support/LocalDbInstance.h"

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using localdb::operations::Compression;
using Db = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

Db open(const QString& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db db(raw, sqlite3_close);
    if (rc != SQLITE_OK) {
        throw Failure(QStringLiteral("cannot open %1").arg(file));
    }
    return db;
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error);
        sqlite3_free(error);
        throw Failure(text);
    }
}

// Every kind of value a column holds, in small pages so that the card stays small.
constexpr const char* kCustomers =
    "PRAGMA page_size = 1024;"
    "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL, balance REAL,"
    " photo BLOB, note TEXT);"
    "CREATE INDEX customers_by_name ON customers(name);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
    " INSERT INTO customers SELECT i, printf('customer %03d', i), i * 12.25 - 100,"
    " CASE WHEN i % 4 = 0 THEN zeroblob(i % 5) END,"
    " CASE i % 3 WHEN 0 THEN 'it''s ' || i WHEN 1 THEN '账套 ' || i END FROM n;"
    "UPDATE customers SET photo = x'89504e470d0a1a0a00ff' WHERE id % 8 = 0;"
    "PRAGMA user_version = 7;";

// Orders, text that compresses. After them, 160 KiB of bytes that do not compress (the same every
// run: a fixed seed) fill a chunk and are deleted again: their pages stay in the file, free, so
// that a chunk is stored as it is while the database's contents (and its dump) hold none of them.
constexpr const char* kManyOrders =
    "PRAGMA page_size = 4096;"
    "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer TEXT, address TEXT, amount REAL);"
    "CREATE INDEX orders_by_customer ON orders(customer);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)"
    " INSERT INTO orders SELECT i, printf('客户%04d', i % 700),"
    " printf('上海市浦东新区世纪大道%d号%d室', i % 300, i % 17), (i * 37 % 1000) / 4.0 FROM n;";

// More than one group of chunks (16 MiB of the database each) in a small card: 17 MiB of zeros
// fill the file and are dropped again, their pages left free in it; the notes written after them
// lie in the file's last pages, in the second group.
constexpr const char* kNotesPastTheFirstGroup =
    "PRAGMA page_size = 4096; PRAGMA auto_vacuum = NONE;"
    "CREATE TABLE notes(id INTEGER PRIMARY KEY, note TEXT NOT NULL);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)"
    " INSERT INTO notes SELECT i, printf('before the zeros %d', i) FROM n;"
    "CREATE TABLE zeros(bytes BLOB);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 17)"
    " INSERT INTO zeros SELECT zeroblob(1048576) FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 21 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
    " INSERT INTO notes SELECT i, printf('after the zeros %d: 档案 %s', i, substr("
    "'abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789', 1 + i % 30))"
    " FROM n;"
    "DROP TABLE zeros;";

void addFreeRandomPages(sqlite3* db) {
    exec(db, "PRAGMA secure_delete = OFF; CREATE TABLE scratch(bytes BLOB);");
    std::mt19937 random(20261216);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO scratch(bytes) VALUES (?)", -1, &st, nullptr);
    // One blob: its overflow pages are full but for its last one, so no zeros break it up.
    for (int i = 0; i < 1; ++i) {
        std::string bytes(160 * 1024, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random() & 0xFF);
        }
        sqlite3_bind_blob(st, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) {
            sqlite3_finalize(st);
            throw Failure(QStringLiteral("cannot fill the first chunk"));
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "DROP TABLE scratch;");
}

const std::vector<Compression> kRaw = {Compression::Off};
const std::vector<Compression> kCompressed = {Compression::Always};

class Maker {
public:
    explicit Maker(QString directory) : directory_(std::move(directory)) {}

    // Makes one case: `prepare` fills the database `name` and backs it up into the card (through
    // `backup`), and returns the dump of what the card's first set must restore to. The n-th
    // backup writes its set as `sets[n]` says (the last one for any further).
    void make(const char* folder, const QString& name, const std::vector<Compression>& sets,
              const std::function<QString(const QString& file,
                                          const std::function<void()>& backup)>& prepare) {
        LocalDbInstance instance;
        const QString file = instance.databaseFile(name);
        const QString card = instance.card(QStringLiteral("card"));
        std::size_t made = 0;
        const auto backup = [&] {
            instance.setCompression(sets[std::min(made++, sets.size() - 1)]);
            const std::string failure =
                instance.run(QStringLiteral("master"), backupSql(name, card));
            if (!failure.empty()) {
                throw Failure(QString::fromStdString(failure));
            }
        };
        const QString expected = prepare(file, backup);
        const QDir out(QDir(directory_).filePath(QLatin1StringView(folder)));
        if (!out.mkpath(QStringLiteral("."))) {
            throw Failure(QStringLiteral("cannot make %1").arg(out.path()));
        }
        QFile::remove(out.filePath(QStringLiteral("card")));
        QFile written(out.filePath(QStringLiteral("expected.txt")));
        if (!QFile::copy(card, out.filePath(QStringLiteral("card"))) ||
            !written.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            written.write(expected.toUtf8()) < 0) {
            throw Failure(QStringLiteral("cannot write into %1").arg(out.path()));
        }
    }

private:
    QString directory_;
};

void makeAll(Maker& maker) {
    maker.make("one_set", QStringLiteral("sales"), kRaw,
               [](const QString& file, const auto& backup) {
                   exec(open(file).get(), kCustomers);
                   backup();
                   return dumpDatabase(file);
               });

    // The restore takes the first set: what the database held at the first backup.
    maker.make("two_sets", QStringLiteral("账套01"), kRaw,
               [](const QString& file, const auto& backup) {
                   exec(open(file).get(), kCustomers);
                   backup();
                   const QString first = dumpDatabase(file);
                   exec(open(file).get(),
                        "DELETE FROM customers WHERE id % 2 = 0;"
                        "UPDATE customers SET note = 'after the first set';"
                        "CREATE TABLE later(x);");
                   backup();
                   return first;
               });

    // Committed rows still in the log: a reader that began before them keeps the checkpoint
    // from copying them into the main file, so the card's database is the main file with the
    // log's pages laid over it.
    maker.make("wal", QStringLiteral("ledger"), kRaw, [](const QString& file, const auto& backup) {
        const Db writer = open(file);
        exec(writer.get(),
             "PRAGMA page_size = 1024; PRAGMA journal_mode = WAL;"
             "PRAGMA wal_autocheckpoint = 0;");
        exec(writer.get(), kCustomers);
        const Db reader = open(file);
        exec(reader.get(), "BEGIN; SELECT count(*) FROM customers;");
        exec(writer.get(),
             "INSERT INTO customers(id, name, balance) VALUES (100, 'in the log', 1.5);"
             "UPDATE customers SET balance = -balance WHERE id % 5 = 0;");
        backup();
        exec(reader.get(), "COMMIT");
        return dumpDatabase(file);
    });

    // A writer's change not yet committed (its journal beside the database) is not in the card.
    maker.make("rollback_journal", QStringLiteral("stock"), kRaw,
               [](const QString& file, const auto& backup) {
                   exec(open(file).get(), kCustomers);
                   const QString committed = dumpDatabase(file);
                   const Db writer = open(file);
                   exec(writer.get(),
                        "BEGIN IMMEDIATE;"
                        "INSERT INTO customers(id, name) VALUES (200, 'never committed');"
                        "DELETE FROM customers WHERE id < 10;");
                   backup();
                   exec(writer.get(), "ROLLBACK");
                   return committed;
               });

    // A database as the engine creates it: its header page and nothing in it.
    maker.make(
        "empty", QStringLiteral("nothing"), kRaw, [](const QString& file, const auto& backup) {
            const QFileInfo info(file);
            localdb::database::createDatabase(info.absolutePath(), QStringLiteral("nothing"));
            backup();
            return dumpDatabase(file);
        });

    // Version 2: the database's bytes in compressed chunks.
    maker.make("v2_one_set", QStringLiteral("sales"), kCompressed,
               [](const QString& file, const auto& backup) {
                   exec(open(file).get(), kCustomers);
                   backup();
                   return dumpDatabase(file);
               });

    // Several chunks: some compressed, one stored as it is, the last one shorter.
    maker.make("v2_chunks", QStringLiteral("订单库"), kCompressed,
               [](const QString& file, const auto& backup) {
                   const Db db = open(file);
                   exec(db.get(), kManyOrders);
                   addFreeRandomPages(db.get());
                   backup();
                   return dumpDatabase(file);
               });

    maker.make("v2_two_sets", QStringLiteral("账套01"), kCompressed,
               [](const QString& file, const auto& backup) {
                   exec(open(file).get(), kCustomers);
                   backup();
                   const QString first = dumpDatabase(file);
                   exec(open(file).get(), "DELETE FROM customers WHERE id % 2 = 0;");
                   backup();
                   return first;
               });

    // A version 2 set appended to a card whose first set is of version 1.
    maker.make("v1_then_v2", QStringLiteral("sales"), {Compression::Off, Compression::Always},
               [](const QString& file, const auto& backup) {
                   exec(open(file).get(), kCustomers);
                   backup();
                   const QString first = dumpDatabase(file);
                   exec(open(file).get(), "UPDATE customers SET note = 'second set';");
                   backup();
                   return first;
               });

    maker.make("v2_groups", QStringLiteral("archive"), kCompressed,
               [](const QString& file, const auto& backup) {
                   exec(open(file).get(), kNotesPastTheFirstGroup);
                   backup();
                   return dumpDatabase(file);
               });

    maker.make("v2_empty", QStringLiteral("nothing"), kCompressed,
               [](const QString& file, const auto& backup) {
                   const QFileInfo info(file);
                   localdb::database::createDatabase(info.absolutePath(),
                                                     QStringLiteral("nothing"));
                   backup();
                   return dumpDatabase(file);
               });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    try {
        Maker maker(QString::fromLocal8Bit(argv[1]));
        makeAll(maker);
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s\n", f.what());
        return 1;
    }
    return 0;
}
