// The list of backup cards and the card the user chooses in it.
#include "MC_Backup_Disk/MC_Backup_Disk.h"

void TBackup_Disk::DirectoryListBox1Change(QObject*) {
    ListView1->clear();
    const QStringList& names = FileListBox1->names();
    for (const QString& name : names) {
        ListView1->appendItem(name, 0);
    }
}

void TBackup_Disk::ListView1Click(QObject*) {
    const QListWidgetItem* chosen = ListView1->selectedItem();
    SelectedCard = chosen != nullptr ? chosen->text() : QStringLiteral("Nil");
}
