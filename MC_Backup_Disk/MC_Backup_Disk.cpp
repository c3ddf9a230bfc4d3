// Construction and end of the main window, the exit button and the cursor recovery.
#include "MC_Backup_Disk/MC_Backup_Disk.h"

#include "catalogue/CatalogueStrings.h"
#include "catalogue/CatalogueTarget.h"
#include "config/ModeFile.h"
#include "toolkit/Application.h"
#include "toolkit/Cursors.h"

TBackup_Disk* Backup_Disk = nullptr;
QString BackupMode;

TBackup_Disk::TBackup_Disk() {
    Backup_Disk = this;
    createComponents();
    linkComponents();
    connectHandlers();
    installStatementWait();
    toolkit::Application::guard([this] { FormCreate(this); });
}

TBackup_Disk::~TBackup_Disk() {
    removeStatementWait();
    // A window destroyed without its close request must not leave the variable dangling.
    if (Backup_Disk == this) {
        Backup_Disk = nullptr;
    }
}

void TBackup_Disk::FormCreate(QObject*) {
    const QString catalogue = catalogue::catalogueConnectionString();
    ADOty2->setConnectionString(catalogue);
    Adoserver->setConnectionString(catalogue);
}

void TBackup_Disk::FormClose() {
    toolkit::Application::ignoreFailures([] { config::clearMode(); }, "emptying the mode");
    release();
    Backup_Disk = nullptr;
}

void TBackup_Disk::BitBtn1Click(QObject*) {
    toolkit::Application::ignoreFailures([this] { exitUpdate(); }, "the exit update");
    toolkit::Application::closeRequest(this);
}

// Marks the catalogue's table xtxxb on the way out: while its sjlj is empty, bak is set from the
// empty text. The catalogue file is opened directly this time, not through the data source.
void TBackup_Disk::exitUpdate() {
    ADOty2->close();
    ADOty2->setConnectionString(
        catalogue::catalogueJetConnectionString(catalogue::cataloguePath()));
    ADOty2->clearSql();
    ADOty2->addSql(QStringLiteral("select * from xtxxb"));
    ADOty2->open();
    if (ADOty2->fieldAsText(QStringLiteral("sjlj")).isEmpty()) {
        ADOty2->edit();
        ADOty2->setFieldText(QStringLiteral("bak"), QString());
        ADOty2->post();
    }
}

void TBackup_Disk::BitBtn4MouseMove(QObject*) {
    recoverCursor(BitBtn4);
}

void TBackup_Disk::BitBtn2MouseMove(QObject*) {
    recoverCursor(BitBtn2);
}

void TBackup_Disk::recoverCursor(QWidget* button) {
    if (toolkit::controlCursor(button) == toolkit::crSQLWait) {
        toolkit::setControlCursor(button, toolkit::crDefault);
    }
}
