#pragma once

#include <QString>
#include <optional>
#include <vector>

struct sqlite3;

// Writes a catalogue database as an SQLite file, straight through the SQLite library (not through
// the code under test), and reads it back the same way.
class CatalogueBuilder {
public:
    using Value = std::optional<QString>;  // nullopt: NULL

    // Opens the file, creating it when missing.
    explicit CatalogueBuilder(const QString& file);
    ~CatalogueBuilder();
    CatalogueBuilder(const CatalogueBuilder&) = delete;
    CatalogueBuilder& operator=(const CatalogueBuilder&) = delete;

    // Table path(zjmc, ztmc, "1", "2"), all text columns.
    CatalogueBuilder& createPathTable();
    CatalogueBuilder& addPathRow(Value zjmc, Value ztmc, Value first, Value second);

    // Table xtxxb(id, sjlj, bak); `bakType` is bak's declared type ("TEXT", "DATETIME", ...).
    CatalogueBuilder& createXtxxbTable(const QString& bakType = QStringLiteral("TEXT"));
    CatalogueBuilder& addXtxxbRow(Value sjlj, Value bak);

    // Any other statement; a failure fails the test.
    CatalogueBuilder& exec(const QString& sql);

    // Every row of a query, each value as text (nullopt for NULL).
    std::vector<std::vector<Value>> rows(const QString& sql);

    const QString& file() const { return file_; }

private:
    CatalogueBuilder& execWith(const QString& sql, const std::vector<Value>& values);

    QString file_;
    sqlite3* db_ = nullptr;
};
