#pragma once

#include "support/CatalogueBuilder.h"
#include "support/OdbcFixture.h"

#include <QString>
#include <optional>

class WindowEnvironment;

// The suite's catalogue as the window finds it in a WindowEnvironment: data/VESKAR.mdb in the
// program directory (an SQLite file), reached through the data source "corvane" that the
// environment defines. Make it before the window and drop it before the environment.
class WindowCatalogue {
public:
    // Unknown takes "corvane" out of the test process's ODBC configuration while the catalogue
    // lives. The driver manager remembers a data source it has looked up, found or not, so a
    // test that does this needs a test executable of its own.
    enum class DataSource { Defined, Unknown };

    explicit WindowCatalogue(const WindowEnvironment& environment,
                             DataSource dataSource = DataSource::Defined);

    // The catalogue file, created on first use; a test that wants it missing never asks.
    CatalogueBuilder& file();
    const QString& path() const { return path_; }

private:
    std::optional<OdbcFixture> withoutDataSource_;  // a configuration that defines none
    QString path_;
    std::optional<CatalogueBuilder> file_;
};
