#pragma once

#include "core/Operation.h"
#include "dataaccess/Query.h"
#include "toolkit/ActionList.h"
#include "toolkit/BitBtn.h"
#include "toolkit/DirectoryListBox.h"
#include "toolkit/DriveComboBox.h"
#include "toolkit/Edit.h"
#include "toolkit/FileListBox.h"
#include "toolkit/Form.h"
#include "toolkit/GroupBox.h"
#include "toolkit/Image.h"
#include "toolkit/ImageList.h"
#include "toolkit/Label.h"
#include "toolkit/ListView.h"
#include "toolkit/Panel.h"
#include "toolkit/ProgressLine.h"

#include <QString>
#include <memory>

namespace cardhint {
class CardFormatChecks;
}

// The main window: it lists the backup cards of the target database in the directory the user
// browses to, and has the server write a new card there or restore from a chosen one.
// The window owns every control and every query.
class TBackup_Disk : public toolkit::Form {
    Q_OBJECT

public:
    // Builds every component from the design, then runs FormCreate (a failure there shows in
    // the default error box and the window is made all the same). Sets Backup_Disk.
    TBackup_Disk();
    ~TBackup_Disk() override;

    toolkit::BitBtn* BitBtn1;
    toolkit::Panel* Panel2;
    toolkit::GroupBox* GroupBox1;
    toolkit::GroupBox* GroupBox2;
    toolkit::ListView* ListView1;
    toolkit::Label* Label5;
    toolkit::ImageList* ImageList1;
    toolkit::Label* Label6;
    toolkit::DriveComboBox* DriveComboBox1;
    toolkit::DirectoryListBox* DirectoryListBox1;
    toolkit::FileListBox* FileListBox1;
    std::unique_ptr<dataaccess::Query> ADOQuery1;
    toolkit::Edit* Edit1;
    toolkit::BitBtn* BitBtn4;
    toolkit::ActionList* ActionList1;
    std::unique_ptr<dataaccess::Query> Adoserver;
    toolkit::Label* Label2;
    toolkit::Label* Label3;
    toolkit::Label* Label1;
    std::unique_ptr<dataaccess::Query> ADOty2;
    std::unique_ptr<dataaccess::Query> ADOQuery2;
    std::unique_ptr<dataaccess::Query> ADOQuery3;
    toolkit::Image* Image1;
    toolkit::Edit* server;
    toolkit::BitBtn* BitBtn2;
    toolkit::Label* Label4;
    // Over the status line while a statement runs; hidden at rest.
    toolkit::ProgressLine* ProgressLine1;

    // Event handlers, each named after its control and its event.
    void FormCreate(QObject* Sender);
    void FormShow() override;
    void FormClose() override;
    void BitBtn1Click(QObject* Sender);
    void BitBtn4Click(QObject* Sender);
    void BitBtn2Click(QObject* Sender);
    void BitBtn4MouseMove(QObject* Sender);
    void BitBtn2MouseMove(QObject* Sender);
    void ListView1Click(QObject* Sender);
    void ListView1SelectItem(QObject* Sender);
    void DirectoryListBox1Change(QObject* Sender);

    // The card selected in the list, however it was selected: empty while the list has been
    // filled and nothing chosen in it since, "Nil" when a choice left no card selected.
    const QString& selectedCard() const { return SelectedCard; }

private:
    // MC_Backup_Disk_design.cpp
    void createComponents();
    void linkComponents();
    void connectHandlers();

    // The show sequence (MC_Backup_Disk_show.cpp), in this order.
    void modeStage();
    void offerBothOperations();
    void catalogueStage();
    void directoryStage();
    void listingStage();

    // The exit button's update of the catalogue.
    void exitUpdate();

    // Cursor recovery of an operation button.
    static void recoverCursor(QWidget* button);

    // How the window waits for a statement its queries run (MC_Backup_Disk_wait.cpp).
    void installStatementWait();
    void removeStatementWait();

    // Makes SelectedCard the caption of the list's selected item, or "Nil" when none is.
    void takeSelectedCard();

    // The hints over the cards (MC_Backup_Disk_cards.cpp).
    void connectCardHints();
    void cardChecked(const QString& path);

    QString SelectedCard;
    cardhint::CardFormatChecks* cardFormatChecks_ = nullptr;
    // The operation whose statement the window waits for, which the stop question names. The
    // show's and the exit's statements are asked about as a restore is.
    core::Operation runningOperation_ = core::Operation::Restore;
};

// The main window, from its creation until its close handler has run.
extern TBackup_Disk* Backup_Disk;

// The mode the mode stage read last; empty at start. It is also that read's default.
extern QString BackupMode;
