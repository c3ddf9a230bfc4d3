#pragma once

#include "support/OperationWindowFixture.h"
#include "support/TdsPeer.h"

#include <memory>

// The window on a database of the scripted SQL Server peer: the catalogue names the peer's data
// source, the database peerDatabase() and a login of sa; the work directory holds one card of
// that database, which the peer never reads.
class PeerWindowFixture : public OperationWindowFixture {
protected:
    static QString peerDatabase();  // "销售账套"
    // The peer's scenario, as TdsPeer takes it; asked for before the window is made.
    virtual QString peerScenario() = 0;

    void beforeWindow() override;
    std::optional<CatalogueRow> catalogueRow() const override;
    void prepareWorkDirectory() override;

    std::unique_ptr<TdsPeer> peer_;
};
