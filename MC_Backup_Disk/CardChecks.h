#pragma once

#include "localdb/operations/CardInspection.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>

// The checks of the listed cards behind their hints. A card is checked only once its hint is
// asked for, on a thread of its own, so that listing thousands of cards reads none of them and
// a card of gigabytes never holds the window up. What a check found is kept for the file as it
// was (its size and modification time), and asked for again once the file changes.
class CardChecks : public QObject {
    Q_OBJECT

public:
    explicit CardChecks(QObject* parent);
    ~CardChecks() override;

    // The hint of the card at `path`: what its check found, or that it is being checked, in
    // which case the check is started (the card asked for last is checked first) and `checked`
    // tells when it ends.
    QString hint(const QString& path);

    // Whether the cards are the embedded engine's own, which its reader can judge. Until told
    // so (the catalogue names the engine's instance), a hint tells the file's size and time and
    // no verdict: the cards of a SQL Server are in that server's format, read by it alone,
    // possibly on another machine.
    void setEngineCards(bool engineCards);

    // The cards asked for so far are no longer listed: checks not yet begun are dropped and the
    // one under way is stopped; what the finished ones found is kept.
    void dropPending();

signals:
    void checked(const QString& path);

private:
    struct FileState {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const FileState&) const = default;
    };
    struct Found {
        FileState file;
        localdb::operations::CardInspection card;
    };

    static FileState stateOf(const QString& path);
    void start(const QString& path, const FileState& file);
    void finish(const QString& path, const FileState& file, int round,
                const localdb::operations::CardInspection& card);

    QThreadPool pool_;
    QHash<QString, Found> found_;
    QSet<QString> pending_;
    // The checks of one listing share a stop and a round; a new listing begins a new round.
    std::shared_ptr<std::atomic<bool>> stop_;
    int round_ = 0;
    int priority_ = 0;
    bool engineCards_ = false;
};
