#pragma once

// TSelectNewConnectionForm, the connection wizard ("New Connection"): describes a new data source and
// saves it into Database.ini on Finish. It creates a new company database on either engine, adopts an
// existing one, copies one into a new database of the other (or the same) engine, or drops one.
//
// Steps: 1 the engine and the first administrator of a new database (Page_1); 2 for the server its
// login (Page_2), for a file database the database itself (Page_4); 3 the server's database (Page_3).
// Page_1 asks for the maintenance code ("Admin Password") before anything goes on: the wizard opens
// before anybody has logged in, and it creates and drops databases. Dropping a database or writing
// the schema into an existing one asks for the code once more, and the daily log names the
// browser's address. Wrong codes are slowed down per address and process-wide (CheckMaintenanceCode).
//
// The design's radio buttons are the items of one radio group per page, in their order:
//   rgEngine      rSQLServer, RAccess
//   rgAuth        rbWinAuth, rbUserLogin
//   rgDBChoice    rbNewDB, rbExistedDB, rbMigrationAccess, rbDropDB
//   rgDBChoice_A  rbNewDB_A, rbExistedDB_A, rbUpgradeAccessToAccess, rbDropDB_A
//
// File databases live in the data folder (the files folder + "Data/"); the wizard offers the company
// databases found there and the data sources of Database.ini, and never a path typed by the user. An
// uploaded database file is kept in "files/Temp/" under a name the server makes. Password boxes start
// empty; no password is logged or sent back to the browser.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection_settings.h"
#include "database/kzv_connection.h"
#include "foundation/msg_holder.h"
#include "platform/web/web.h"

class TSelectNewConnectionForm : public web::Form {
public:
    TSelectNewConnectionForm();
    ~TSelectNewConnectionForm() override;

    // Choices of the pages' radio groups.
    enum { ckNew = 0, ckExisting = 1, ckMigrate = 2, ckDrop = 3 };

    web::Label& lblTitle = add<web::Label>("lblTitle");

    // --- Page 1: the engine ------------------------------------------------------------------------
    web::Panel& Page_1 = add<web::Panel>("Page_1");
    web::RadioGroup& rgEngine = Page_1.add<web::RadioGroup>("rgEngine");
    web::GroupBox& gbAdmin = Page_1.add<web::GroupBox>("gbAdmin");
    web::Edit& AdminGroup = gbAdmin.add<web::Edit>("AdminGroup");
    web::Edit& UserName = gbAdmin.add<web::Edit>("UserName");
    web::Edit& Password1 = gbAdmin.add<web::Edit>("Password1");
    web::Edit& Password2 = gbAdmin.add<web::Edit>("Password2");
    web::Edit& xAdninPassw = Page_1.add<web::Edit>("xAdninPassw");

    // --- Page 2: the server's login ----------------------------------------------------------------
    web::Panel& Page_2 = add<web::Panel>("Page_2");
    web::Edit& CbSqlServersList = Page_2.add<web::Edit>("CbSqlServersList");
    web::RadioGroup& rgAuth = Page_2.add<web::RadioGroup>("rgAuth");
    web::GroupBox& gbUserPassword = Page_2.add<web::GroupBox>("gbUserPassword");
    web::Edit& eUserName = gbUserPassword.add<web::Edit>("eUserName");
    web::Edit& ePassword = gbUserPassword.add<web::Edit>("ePassword");

    // --- Page 3: the server's database -------------------------------------------------------------
    web::Panel& Page_3 = add<web::Panel>("Page_3");
    web::Edit& XDBDesc = Page_3.add<web::Edit>("XDBDesc");
    web::RadioGroup& rgDBChoice = Page_3.add<web::RadioGroup>("rgDBChoice");
    web::GroupBox& gbNewDB = Page_3.add<web::GroupBox>("gbNewDB");
    web::Edit& xNewDBName = gbNewDB.add<web::Edit>("xNewDBName");
    web::GroupBox& gbExistedDB = Page_3.add<web::GroupBox>("gbExistedDB");
    web::ComboBox& ExistingSQLDbName = gbExistedDB.add<web::ComboBox>("ExistingSQLDbName");
    web::CheckBox& chCreatetables = gbExistedDB.add<web::CheckBox>("chCreatetables");
    web::GroupBox& gbMigration = Page_3.add<web::GroupBox>("gbMigration");
    web::ComboBox& MigrationDBAccessName = gbMigration.add<web::ComboBox>("MigrationDBAccessName");
    web::Edit& MAccessAdminUserName = gbMigration.add<web::Edit>("MAccessAdminUserName");
    web::Edit& MigrationAccessAdminPassword = gbMigration.add<web::Edit>("MigrationAccessAdminPassword");
    web::Edit& MigrationSQLDBName = gbMigration.add<web::Edit>("MigrationSQLDBName");
    web::GroupBox& gbDropDB = Page_3.add<web::GroupBox>("gbDropDB");
    web::ComboBox& DropSQLDbName = gbDropDB.add<web::ComboBox>("DropSQLDbName");

    // --- Page 4: the file database -----------------------------------------------------------------
    web::Panel& Page_4 = add<web::Panel>("Page_4");
    web::Edit& XDBDesc_A = Page_4.add<web::Edit>("XDBDesc_A");
    web::RadioGroup& rgDBChoice_A = Page_4.add<web::RadioGroup>("rgDBChoice_A");
    web::GroupBox& gbNewDB_A = Page_4.add<web::GroupBox>("gbNewDB_A");
    web::Edit& xNewDBName_A = gbNewDB_A.add<web::Edit>("xNewDBName_A");
    web::GroupBox& gbExistedDB_A = Page_4.add<web::GroupBox>("gbExistedDB_A");
    web::Panel& PExisted_A = gbExistedDB_A.add<web::Panel>("PExisted_A");
    web::ComboBox& ExistedAccessDBName = PExisted_A.add<web::ComboBox>("ExistedAccessDBName");
    web::FileUpload& OD = PExisted_A.add<web::FileUpload>("OD");
    web::GroupBox& gbMigration_A = Page_4.add<web::GroupBox>("gbMigration_A");
    web::ComboBox& MigrationDBAccessName2 = gbMigration_A.add<web::ComboBox>("MigrationDBAccessName2");
    web::Edit& MAccessAdminUserName2 = gbMigration_A.add<web::Edit>("MAccessAdminUserName2");
    web::Edit& MigrationAccessAdminPassword2 = gbMigration_A.add<web::Edit>("MigrationAccessAdminPassword2");
    web::Edit& xNewDBName_A_2 = gbMigration_A.add<web::Edit>("xNewDBName_A_2");
    web::GroupBox& gbDropDB_A = Page_4.add<web::GroupBox>("gbDropDB_A");
    web::ComboBox& DropAccessDBName = gbDropDB_A.add<web::ComboBox>("DropAccessDBName");

    // --- Tool bar -----------------------------------------------------------------------------------
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnPrev = buttons.add<web::Button>("btnPrev");
    web::Button& btnNext = buttons.add<web::Button>("btnNext");
    web::Button& btnFinish = buttons.add<web::Button>("btnFinish");

    // The wizard's messages (items 1 to 22 of the design, then the ones of this version).
    Tx60MsgHolder DBDQLFx;

    // 1, 2 or 3.
    int Step = 1;
    // Collects the choices; saved into Database.ini by a successful Finish. Shared, so that the
    // opener still has it after the form is gone.
    std::shared_ptr<TMMConnectionSettings> Settings;
    // The wizard's own connection manager.
    std::unique_ptr<TKZVAdoConnection> Manager;

    void UniFormCreate();
    void btnNextClick();
    void btnPrevClick();
    void btnFinishClick();
    void rSQLServerClick();
    void rbWinAuthClick();
    void rbNewDBClick();
    void rbAccessCLick();
    void ODCompleted(const web::UploadedFile& file);

    // The folder of the file databases.
    std::string DataFolderPath() const;

private:
    bool serverEngine() const { return rgEngine.itemIndex() != 1; }
    void showStep();
    void preparePage2();
    void preparePage3();
    void preparePage4();
    bool checkServerLogin();
    void fillServerLists();
    void fillFileLists();
    bool finishSQLServer();
    bool finishAccess();
    // A server data source is named as typed on the main page, whatever its database is called;
    // without a usable typed name it takes the database's.
    std::string serverDataSourceName(const std::string& database) const;
    // Another data source of that name is replaced only when the user says so.
    bool takeDataSourceName(const std::string& name);
    // Waits until the user has read who the new database's administrator is.
    void tellAdministrator(const std::string& database);
    void tellCopied();
    // A new database's administrator needs a password of his own; false (with a message) when none
    // was typed on the first page.
    bool adminPasswordTyped();
    // Shows the item of DBDQLFx with the focus on the control; always false.
    bool fail(int item, web::Control& focus);
    // Checks a typed maintenance code; a wrong one or a refused try is shown at the control.
    bool acceptCode(std::string_view typed, web::Control& focus);
    // Asks for the maintenance code again right before an action that destroys data (the action
    // names it in the daily log); true when it was typed right.
    bool confirmCode(const std::string& action, web::Control& focus);

    bool codeAccepted_ = false;
    std::vector<std::string> serverDatabases_;
    // Full paths: the data folder's company databases in the order of the file lists, then uploads_.
    std::vector<std::string> fileDatabases_;
    std::vector<std::string> uploads_;
    // The upload Finish adopted; the others are removed with the wizard.
    std::string adopted_;
    std::vector<TMMConnectionSettings> sources_;  // MigrationDBAccessName2's data sources
};

// Shows a new wizard modally and waits for it. The settings of the data source it saved when it
// ended with OK; nothing when it was cancelled. TKZVSessionLinks::ShowConnectionWizard of the login.
std::unique_ptr<TMMConnectionSettings> ShowConnectionWizard();
