// The list of backup cards and the card the user chooses in it.
#include "MC_Backup_Disk/MC_Backup_Disk.h"

void TBackup_Disk::DirectoryListBox1Change(QObject*) {
    ListView1->clear();
    // A card chosen before names no card of the list that follows: a restore must not find it
    // in another directory.
    SelectedCard.clear();
    ListView1->appendItems(FileListBox1->names(), 0);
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
