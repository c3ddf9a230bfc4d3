// The show sequence: four stages, each with its own failure policy.
#include "MC_Backup_Disk/MC_Backup_Disk.h"

#include "cardhint/CardFormatChecks.h"
#include "catalogue/CatalogueStrings.h"
#include "catalogue/CatalogueTarget.h"
#include "common/Failure.h"
#include "config/BackupRecordFile.h"
#include "config/ModeFile.h"
#include "core/BackupCards.h"
#include "core/OperationSteps.h"
#include "platform/MatchingFiles.h"
#include "toolkit/Application.h"
#include "toolkit/Boxes.h"
#include "toolkit/FileListBox.h"

void TBackup_Disk::FormShow() {
    using toolkit::Application;
    // The stages set the directory lists' directory and then the file list's mask: the card
    // directory is read once for all of them.
    const platform::OneReading oneReading;
    Application::ignoreFailures([this] { modeStage(); }, "the mode stage");
    try {
        catalogueStage();
    } catch (...) {
        toolkit::Boxes::warning(catalogue::catalogueFailurePrefix() + currentFailureText());
    }
    Application::ignoreFailures([this] { directoryStage(); }, "the directory stage");
    // Not caught here: a failure skips the rest of the stage and reaches the default error box.
    listingStage();
}

// The suite has written which operation to offer; the value is compared exactly, letter case
// included, and anything else offers neither. Started from the menu's main entry, the window
// offers both and reads no mode.
void TBackup_Disk::modeStage() {
    BackupMode = config::readMode(BackupMode);
    if (config::choiceGiven()) {
        offerBothOperations();
    } else if (BackupMode == QLatin1String("hf")) {
        BitBtn2->setVisible(true);
        BitBtn4->setVisible(false);
    } else if (BackupMode == QLatin1String("bf")) {
        BitBtn4->setVisible(true);
        BitBtn2->setVisible(false);
    } else {
        BitBtn4->setVisible(false);
        BitBtn2->setVisible(false);
    }
}

// Started from the menu's main entry: the backup button moves to the left of the restore
// button, over the end of the database's name, which is cut shorter to make room.
void TBackup_Disk::offerBothOperations() {
    const QRect restorePlace = BitBtn2->geometry();
    BitBtn4->move(restorePlace.x() - restorePlace.width() - 5, restorePlace.y());
    const QRect name = Label3->geometry();
    Label3->setFixedGeometry(name.x(), name.y(), BitBtn4->x() - 4 - name.x(), name.height());
    BitBtn4->setVisible(true);
    BitBtn2->setVisible(true);
}

// Server, target database and login fragment from the catalogue's table path. A failure ends
// the stage where it happens; whatever the steps before it set stays set.
void TBackup_Disk::catalogueStage() {
    const catalogue::CatalogueTarget target = catalogue::readCatalogueTarget(
        *ADOty2, *Adoserver,
        {[this](const QString& fragment) { server->setText(fragment); },
         [this](const QString& database) { Label3->setCaption(database); }});
    cardFormatChecks_->setServer(target.serverName);
    ADOQuery1->setConnectionString(
        catalogue::targetConnectionString(server->text(), target.databaseName, target.serverName));
    ADOQuery2->setConnectionString(
        catalogue::masterConnectionString(server->text(), target.serverName));
}

// Re-opens the directory of the last backup of the database Label3 names.
void TBackup_Disk::directoryStage() {
    const QString remembered = config::rememberedDirectory(Label3->caption());
    if (!remembered.isEmpty()) {
        DirectoryListBox1->setDirectory(remembered);
    }
}

void TBackup_Disk::listingStage() {
    const QString database = Label3->caption();
    FileListBox1->setMask(cards::cardMask(database));
    Label6->setCaption(core::newCardName(database));
    DirectoryListBox1Change(this);
}
