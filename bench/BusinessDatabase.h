#pragma once

#include <QString>

// The databases the engine's benchmarks back up, made with SQLite: the same rows every run.
namespace bench {

// A business suite's database of about `bytes`: customers, goods, orders with their lines and
// indexes grown side by side, and about 15% scanned receipts that do not compress.
void buildBusinessDatabase(const QString& file, qint64 bytes);

// Incompressible rows, as a store of scanned documents would hold.
void buildIncompressibleDatabase(const QString& file, qint64 bytes);

}  // namespace bench
