// The list of backup cards and the card the user chooses in it.
#include "MC_Backup_Disk/MC_Backup_Disk.h"

#include "cardhint/CardFormatChecks.h"
#include "core/BackupCards.h"

void TBackup_Disk::DirectoryListBox1Change(QObject*) {
    ListView1->clear();
    // A card chosen before names no card of the list that follows: a restore must not find it
    // in another directory.
    SelectedCard.clear();
    cardFormatChecks_->dropPending();
    ListView1->appendItems(FileListBox1->names(), 0);
    // The list runs oldest first: the card a user looks for first is at its end.
    ListView1->showLastItem();
}

void TBackup_Disk::ListView1Click(QObject*) {
    takeSelectedCard();
}

// However the selection moved (arrow keys, Home, End, a page key), the card a restore uses is
// the one the list shows selected.
void TBackup_Disk::ListView1SelectItem(QObject*) {
    takeSelectedCard();
}

void TBackup_Disk::takeSelectedCard() {
    const int chosen = ListView1->selectedRow();
    SelectedCard = chosen >= 0 ? ListView1->caption(chosen) : QStringLiteral("Nil");
}

void TBackup_Disk::connectCardHints() {
    cardFormatChecks_ = new cardhint::CardFormatChecks(this);
    ListView1->setHintSource([this](int row) {
        return cardFormatChecks_->hint(
            cards::cardPath(DirectoryListBox1->directory(), ListView1->caption(row)));
    });
    connect(cardFormatChecks_, &cardhint::CardFormatChecks::checked, this,
            &TBackup_Disk::cardChecked);
}

// A check knows its card by its path only; the row is the one that path has in the list.
void TBackup_Disk::cardChecked(const QString& path) {
    for (int row = 0; row < ListView1->count(); ++row) {
        if (cards::cardPath(DirectoryListBox1->directory(), ListView1->caption(row)) == path) {
            ListView1->hintChanged(row);
        }
    }
}
