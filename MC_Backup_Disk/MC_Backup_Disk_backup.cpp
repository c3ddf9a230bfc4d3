// The backup operation of the backup button.
#include "MC_Backup_Disk/MC_Backup_Disk.h"

#include "common/Failure.h"
#include "core/BackupCards.h"
#include "core/OperationSteps.h"
#include "core/Texts.h"
#include "far/FarCopy.h"
#include "toolkit/Application.h"
#include "toolkit/Boxes.h"
#include "toolkit/Cursors.h"

#include <QEventLoop>
#include <QThread>
#include <memory>

namespace {

// Exact comparison: a card whose name differs only in letter case is another card.
bool listHoldsCard(const toolkit::ListView* list, const QString& cardName) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->caption(row) == cardName) {
            return true;
        }
    }
    return false;
}

// The list may be older than the disk: a backup of another window in the same minute, or a card
// copied in after the list was read, has the new card's name too. The server would append to
// that card, and a restore would only ever bring back its first set.
bool isDuplicate(const toolkit::ListView* list, const QString& directory, const QString& card) {
    return listHoldsCard(list, card) || core::cardNameTaken(directory, card);
}

// The window keeps painting while the far copy is sent on a thread of its own.
far::FarCopyOutcome copyToFarPlaceWaiting(const QString& cardPath) {
    far::FarCopyOutcome outcome;
    QEventLoop loop;
    std::unique_ptr<QThread> sender(
        QThread::create([&outcome, cardPath] { outcome = far::copyToFarPlace(cardPath); }));
    QObject::connect(sender.get(), &QThread::finished, &loop, &QEventLoop::quit);
    sender->start();
    loop.exec();
    sender->wait();
    return outcome;
}

}  // namespace

// A statement that fails leaves this handler for the default error box: the card is not
// listed, the record file is not written, the window stays open and both cursors keep waiting.
void TBackup_Disk::BitBtn4Click(QObject*) {
    using toolkit::Application;
    using toolkit::Boxes;
    const QString database = Label3->caption();

    // A refusal skips the backup but still records the directory and closes the window.
    if (Boxes::confirm(texts::backupQuestion(database))) {
        const QString newCard = Label6->caption();
        const bool listHadItems = ListView1->count() > 0;
        if (isDuplicate(ListView1, DirectoryListBox1->directory(), newCard)) {
            Boxes::message(texts::cardNameTaken());
            Application::closeRequest(this);
            return;
        }

        toolkit::setControlCursor(ListView1, toolkit::crSQLWait);
        const QString cardPath = cards::cardPath(DirectoryListBox1->directory(), newCard);
        toolkit::setControlCursor(BitBtn4, toolkit::crSQLWait);

        runningOperation_ = core::Operation::Backup;
        core::backUp(*ADOQuery1, database, cardPath);

        ListView1->appendItem(newCard, 0);
        ListView1->showLastItem();
        toolkit::setControlCursor(BitBtn4, toolkit::crDefault);
        toolkit::setControlCursor(ListView1, toolkit::crDefault);

        // The file list was read before the backup, so this puts back the cards listed before,
        // without the new one.
        if (listHadItems) {
            Application::ignoreFailures([this] { DirectoryListBox1Change(DirectoryListBox1); },
                                        "relisting the cards");
        }
        Boxes::message(texts::backupDone(database));
        // The far copy goes after the card is written and said to be; its failure is said in
        // one line and leaves the card as it is.
        const far::FarCopyOutcome farCopy = copyToFarPlaceWaiting(cardPath);
        if (farCopy.failed) {
            Boxes::warning(farCopy.lines.join(u'\n'));
        }
    }

    try {
        core::recordBackup(database, DriveComboBox1->text(), DirectoryListBox1->directory());
    } catch (...) {
        Boxes::message(texts::recordFailurePrefix() + currentFailureText());
    }
    Application::closeRequest(this);
}
