/*
 * Walks a user through pages that end with one data source in Settings, for a PostgreSQL server or
 * an SQLite file. Step and the engine choice decide which page shows: btnNextClick checks the
 * page, moves Step on and has the next page prepared, and showStep makes it visible. The pages
 * write into the shared Settings object, and btnFinishClick hands it to finishSQLServer or
 * finishAccess, saving it only when they return true. Nothing past the first page runs until the
 * maintenance code has set codeAccepted_. The lists behind the combo boxes are kept beside them
 * and read by item index, so both must be filled together.
 */
#include "shell/connection_wizard.h"

#include <algorithm>
#include <filesystem>

#include "database/database_admin.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "shell/form_setup.h"
#include "shell/question_forms.h"
#include "shell/user_security.h"

namespace fs = std::filesystem;

namespace {

// A file database with the journal files SQLite may have left beside it.
void removeDatabaseFile(const std::string& file) {
    // The error_code overload reports a failure in ec instead of throwing, so a journal that is
    // not there stops nothing, and the destructors that call this can do so while an exception is
    // already on its way. The empty suffix stands for the database itself: "a.db" gives "a.db",
    // "a.db-wal" and "a.db-shm".
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix, ec);
}

using web::tr;

// What the name boxes of a server database let through: its names are letters, digits and "_".
std::string serverNameChars() {
    // The result is a set written as a string: setKeyChars gets it for the boxes and onlyChars
    // searches it, so the order of the characters does not matter.
    std::string chars = "_";
    for (char c = '0'; c <= '9'; ++c) chars += c;
    for (char c = 'A'; c <= 'Z'; ++c) chars += c;
    for (char c = 'a'; c <= 'z'; ++c) chars += c;
    return chars;
}

// A file database's name may also hold "(", ")", "-" and Arabic letters.
std::string fileNameChars() {
    std::string chars = serverNameChars() + "()-";
    // Writes each letter as UTF-8 by hand. The two-byte form holds for U+0080 to U+07FF, which
    // covers this range: U+0621 gives 0xC0 | 0x18 = 0xD8 and 0x80 | 0x21 = 0xA1, and U+064A gives
    // 0xD9 0x8A. A range from U+0800 up would need three bytes here and in onlyChars.
    for (char32_t c = U'\u0621'; c <= U'\u064A'; ++c) {
        chars += static_cast<char>(0xC0 | (c >> 6));
        chars += static_cast<char>(0x80 | (c & 0x3F));
    }
    return chars;
}

// Goes through the text one UTF-8 character at a time: a byte below 0x80 stands alone, any other
// is taken with the byte after it. A longer character fails because its first two bytes are not in
// the allowed set, and a sequence cut off at the end fails on the length test. Empty text passes,
// so callers that need a name must test for that themselves.
bool onlyChars(const std::string& text, const std::string& allowed) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = (static_cast<unsigned char>(text[i]) & 0x80) == 0 ? 1 : 2;
        if (i + n > text.size() || allowed.find(text.substr(i, n)) == std::string::npos) return false;
        i += n;
    }
    return true;
}

// The key filter of a box covers only what is typed in the browser, and preparePage4 also passes
// in the name from the main page. The name is therefore checked here against the same character
// set the boxes were given.
bool validFileName(const std::string& name) {
    return IsValidFileDatabaseName(name) && onlyChars(name, fileNameChars());
}

// Names are matched with SameText, as takeDataSourceName does for sections, and not with ==. Use
// this for every "is it in the list" test so that the answers agree.
bool listHas(const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return SameText(n, name); });
}

// Replaces the first marker only and returns the text as it is when there is none. With "Hotel"
// the text "Drop the database @ ?" becomes "Drop the database Hotel ?". Texts with several values
// use a different marker for each and nest the calls.
std::string replaceAt(std::string text, const std::string& value, char marker = '@') {
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, 1, value);
    return text;
}

// A name Database.ini can hold as a section: what the main page's box lets through, less the
// characters that end a section name or a key.
bool validDataSourceName(const std::string& name) {
    return IsValidFileDatabaseName(name) && name.find_first_of("[]=;") == std::string::npos && Trim(name) == name;
}

// The numbers are what fail() and GetItem() ask for, so an entry may be reworded but not
// renumbered; gaps are fine, as from 13 to 18. The markers @, # and $ are filled in by replaceAt
// and must stand in the English and the Arabic text alike.
Tx60MsgHolder wizardMessages() {
    return Tx60MsgHolder(
        "DBDQLFx", "SelectNewConnectionForm",
        {
            {1, "Please choose the PostgreSQL Server :", " من فضلك قم بتحديد خادم PostgreSQL :"},
            {2, "There is no available Local PostgreSQL server.", "لا يوجد اى خادم PostgreSQL متاح على الجهاز. "},
            {3, "Please Select PostgreSQL Server.", "من فضلك قم بتحديد خادم PostgreSQL."},
            {4, "Invalid user name.", "اسم المستخدم غير صحيح. "},
            {5, "No connection authority to the server.", "لا توجد صلاحية للاتصال بالخادم."},
            {6, "Invalid user name or password", "اسم المستخدم او كلمة السر غير صحيحة "},
            {7, "Specify database location", "حدد مسار قاعدة البيانات"},
            {8, "Please Fill The Database Description.", "من فضلك قم بإدخال وصف قاعدة البيانات."},
            {9, "Please Fill The Database Name.", "من فضلك قم بإدخال اسم قاعدة البيانات."},
            {10, "Please Fill The Database Path.", "من فضلك قم بإدخال مسار قاعدة البيانات."},
            {11, "File Already Exists.", "الملف موجود."},
            {12, "Please Specify the Database.", "من فضلك قم بتحديد قاعدة البيانات"},
            {13, "The Specified File doesn't Exist.", "الملف المحدد غير موجود."},
            {18, "The Specified Database doesn't Exist.", "قاعدة البيانات المحددة غير موجودة."},
            {19, "Error While Attaching Database.", "خطأ عند ربط قاعدة البيانات."},
            {20, "Please Fill The Access Database Name.", "من فضلك قم بإدخال اسم قاعدة بيانات Access."},
            {21, "Invalid Admin Password.", "خطأ فى كلمة مرور مدير النظام."},
            {22, "Invalid admin user name.", "اسم مستخدم مرور النظام غير صحيح"},
            {23, "The two passwords differ.", "كلمتا المرور غير متطابقتين."},
            {24, "Invalid database name.", "اسم قاعدة البيانات غير صحيح."},
            {25, "Database Already Exists.", "قاعدة البيانات موجودة."},
            {26, "Drop the database @ ? All its data will be lost.", "حذف قاعدة البيانات @ ؟ ستفقد كل بياناتها."},
            {27, "Database dropped.", "تم حذف قاعدة البيانات."},
            {28,
             "Access database files (.mdb) cannot be read by this version. Please upload an SQLite company "
             "database (.db).",
             "لا يمكن لهذا الإصدار قراءة ملفات Access (.mdb). من فضلك قم بتحميل قاعدة بيانات SQLite (.db)."},
            {29, "Please upload an SQLite company database (.db).", "من فضلك قم بتحميل قاعدة بيانات SQLite (.db)."},
            {30, "Migration process completed", "تمت عملية نقل البيانات  بنجاح "},
            {31, "Invalid Password", "كلمة المرور غير صحيحة"},
            {32, "Too many failed tries. Please wait @ seconds and try again.",
             "محاولات فاشلة كثيرة. من فضلك انتظر @ ثانية ثم حاول مرة أخرى."},
            {33, "Type the maintenance code of the program to go on.", "اكتب رمز الصيانة الخاص بالبرنامج للمتابعة."},
            {34, "The data source @ exists already. Replace its settings with this database?",
             "مصدر البيانات @ موجود بالفعل. هل تريد استبدال إعداداته بقاعدة البيانات هذه؟"},
            {35,
             "The database @ is ready. Its administrator is the user \"#\" with the password typed on the first "
             "page. Create its first hotel now: the hotel gets this administrator, who then logs in to it.",
             "قاعدة البيانات @ جاهزة. مديرها هو المستخدم \"#\" بكلمة المرور التي كتبت في الصفحة الأولى. أنشئ "
             "الفندق الأول الآن: يحصل الفندق على هذا المدير الذي يدخل إليه بعد ذلك."},
            {36,
             "The database @ is ready. Its administrator is the user \"#\" with the password \"$\", the program's "
             "default. Create its first hotel now: the hotel gets this administrator, who then logs in to it.",
             "قاعدة البيانات @ جاهزة. مديرها هو المستخدم \"#\" بكلمة المرور \"$\" الافتراضية للبرنامج. أنشئ الفندق "
             "الأول الآن: يحصل الفندق على هذا المدير الذي يدخل إليه بعد ذلك."},
        });
}

// The position in the list becomes the item index that the rest of the form tests, such as 1 for a
// specific user name in rgAuth or the ck values in the database choices. Moving an item changes
// what it does. The texts are fixed in the session's language at this moment.
void setChoices(web::RadioGroup& group, std::initializer_list<std::pair<const char*, const char*>> items) {
    std::vector<std::string> texts;
    for (const auto& [english, arabic] : items) texts.push_back(tr(english, arabic));
    group.setItems(std::move(texts));
}

// A form box: label above, the width of its column.
web::Edit& box(web::Edit& e, std::string label, int maxLength = 64) {
    // Returns the box itself so that a call can go on with setPassword, setKeyChars or setHint.
    // The limit of 64 holds unless the caller gives another one.
    e.setLabel(std::move(label)).setMaxLength(maxLength).setWidth(300);
    return e;
}

web::ComboBox& box(web::ComboBox& c, std::string label) {
    c.setLabel(std::move(label)).setWidth(300);
    return c;
}

}  // namespace

// ---- Creation ----

TSelectNewConnectionForm::TSelectNewConnectionForm() : DBDQLFx(wizardMessages()) {
    // Captions, limits and hints come first, then the handlers, and UniFormCreate last, because it
    // fills boxes and shows the first page and so needs the controls ready.
    setCaption(tr("New Connection", "اتصال جديد"));
    setWidth(560);
    setLayout(web::Layout::Column, 12, 18);
    lblTitle.setStyleClass("title");

    for (web::Panel* page : {&Page_1, &Page_2, &Page_3, &Page_4}) page->setLayout(web::Layout::Column, 10);
    for (web::GroupBox* group : {&gbAdmin, &gbUserPassword, &gbNewDB, &gbExistedDB, &gbMigration, &gbDropDB, &gbNewDB_A,
                                 &gbExistedDB_A, &gbMigration_A, &gbDropDB_A})
        group->setLayout(web::Layout::Column, 8, 10);

    // Page 1
    setChoices(rgEngine, {{"PostgreSQL Server", "خادم PostgreSQL"}, {"SQLite File", "ملف SQLite"}});
    rgEngine.setColumns(2).setCaption(tr("Database Engine", "نوع قاعدة البيانات"));
    // The copy is chosen two pages on and keeps the users it copies: the boxes say they are not for it.
    gbAdmin.setCaption(tr("First administrator of a new database (a copy keeps its own users)",
                          "مدير النظام الأول لقاعدة بيانات جديدة (النسخة تحتفظ بمستخدميها)"));
    box(AdminGroup, tr("Admin Group", "مجموعة المديرين"), 50);
    box(UserName, tr("Admin User name", "اسم المستخدم المدير"), 50);
    box(Password1, tr("Password", "كلمة المرور")).setPassword(true);
    Password1.setHint(
        tr("Needed for a new database; not used by a copy", "مطلوبة لقاعدة بيانات جديدة؛ لا تستخدمها النسخة"));
    box(Password2, tr("Confirm Password", "تأكيد كلمة المرور")).setPassword(true);
    box(xAdninPassw, tr("Admin Password", "كلمة مرور مدير النظام")).setPassword(true);
    xAdninPassw.setHint(tr("The maintenance code of the program", "رمز الصيانة الخاص بالبرنامج"));

    // Page 2
    box(CbSqlServersList, tr("Server Name", "اسم الخادم"), 255);
    CbSqlServersList.setHint(tr("host or host:port", "الخادم أو الخادم:المنفذ"));
    setChoices(rgAuth, {{"Use the operating system's login", "استخدام دخول نظام التشغيل"},
                        {"Use a specific user name and password", "استخدام اسم مستخدم وكلمة مرور محددة"}});
    box(eUserName, tr("User Name", "اسم المستخدم"));
    box(ePassword, tr("Password", "كلمة المرور"), 128).setPassword(true);

    // Page 3
    box(XDBDesc, tr("Database Description", "وصف قاعدة البيانات"), 100);
    setChoices(rgDBChoice,
               {{"Create New Database", "إنشاء قاعدة بيانات جديدة"},
                {"Choose Existed Database", "اختيار قاعدة بيانات موجودة"},
                {"Migration existed SQLite DB to PostgreSQL DB", "نقل قاعدة بيانات SQLite موجودة إلى خادم PostgreSQL"},
                {"Drop Database", "حذف قاعدة بيانات"}});
    rgDBChoice.setColumns(2);
    const std::string serverHint = tr("A letter, then letters, digits or \"_\"", "حرف، ثم حروف أو أرقام أو \"_\"");
    // PostgreSQL keeps 63 bytes of an identifier by default and cuts off the rest. The limit
    // matches that, and as the allowed characters take one byte each, 63 characters are 63 bytes.
    box(xNewDBName, tr("Database Name", "اسم قاعدة البيانات"), 63).setKeyChars(serverNameChars());
    xNewDBName.setHint(serverHint);
    box(ExistingSQLDbName, tr("Database Name", "اسم قاعدة البيانات")).setEditable(true);
    chCreatetables.setCaption(tr("Create Tables", "إنشاء الجداول"));
    box(MigrationDBAccessName, tr("SQLite Database", "قاعدة بيانات SQLite"));
    box(MAccessAdminUserName, tr("Admin User name", "اسم المستخدم المدير"), 50);
    box(MigrationAccessAdminPassword, tr("Admin Password", "كلمة مرور المدير"), 128).setPassword(true);
    box(MigrationSQLDBName, tr("PostgreSQL Database Name", "اسم قاعدة بيانات PostgreSQL"), 63)
        .setKeyChars(serverNameChars());
    MigrationSQLDBName.setHint(serverHint);
    box(DropSQLDbName, tr("Database Name", "اسم قاعدة البيانات"));

    // Page 4
    box(XDBDesc_A, tr("Database Description", "وصف قاعدة البيانات"), 100);
    setChoices(rgDBChoice_A,
               {{"Create New Database", "إنشاء قاعدة بيانات جديدة"},
                {"Choose Existed Database", "اختيار قاعدة بيانات موجودة"},
                {"Migration existed DB to a new SQLite DB", "نقل قاعدة بيانات موجودة إلى ملف SQLite جديد"},
                {"Drop Database", "حذف قاعدة بيانات"}});
    rgDBChoice_A.setColumns(2);
    // The box gets the same characters that validFileName checks on Finish, so what can be typed
    // and what is accepted stay in step. Change fileNameChars and both follow.
    box(xNewDBName_A, tr("Database Name", "اسم قاعدة البيانات"), 100).setKeyChars(fileNameChars());
    PExisted_A.setLayout(web::Layout::Row, 8);
    box(ExistedAccessDBName, tr("Database Name", "اسم قاعدة البيانات"));
    SetUploadCaptions(OD);
    OD.setAccept(".db").setHint(tr("An SQLite company database (.db)", "قاعدة بيانات SQLite (.db)"));
    box(MigrationDBAccessName2, tr("Database", "قاعدة البيانات"));
    box(MAccessAdminUserName2, tr("Admin User name", "اسم المستخدم المدير"), 50);
    box(MigrationAccessAdminPassword2, tr("Admin Password", "كلمة مرور المدير"), 128).setPassword(true);
    box(xNewDBName_A_2, tr("New Db Name", "اسم قاعدة البيانات الجديدة"), 100).setKeyChars(fileNameChars());
    box(DropAccessDBName, tr("Database Name", "اسم قاعدة البيانات"));

    // Tool bar
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    // Cancel has no handler: the modal result alone closes the form. Nothing is saved,
    // ShowConnectionWizard returns null, and the destructor clears the uploads away.
    btnCancel.setCaption(tr("Cancel", "إهمال")).setCancel(true).setModalResult(web::mrCancel).setWidth(96);
    btnPrev.setCaption(tr("Prev", "السابق")).setWidth(96);
    btnNext.setCaption(tr("Next", "التالى")).setDefault(true).setWidth(96);
    btnFinish.setCaption(tr("Finish", "إنهاء")).setWidth(96);

    btnNext.onClick = [this] { btnNextClick(); };
    btnPrev.onClick = [this] { btnPrevClick(); };
    btnFinish.onClick = [this] { btnFinishClick(); };
    rgEngine.onChange = [this] { rSQLServerClick(); };
    rgAuth.onChange = [this] { rbWinAuthClick(); };
    rgDBChoice.onChange = [this] { rbNewDBClick(); };
    rgDBChoice_A.onChange = [this] { rbAccessCLick(); };
    OD.onUpload = [this](const web::UploadedFile& f) { ODCompleted(f); };

    UniFormCreate();
}

// The comparison is by text, which works because finishAccess takes adopted_ from fileDatabases_,
// where fillFileLists put the very strings of uploads_. If the wizard is cancelled, or a database
// of the data folder is chosen, adopted_ equals no upload and they are all removed.
TSelectNewConnectionForm::~TSelectNewConnectionForm() {
    // An uploaded copy is kept only as the database the wizard adopted.
    for (const std::string& file : uploads_)
        if (file != adopted_) removeDatabaseFile(file);
}

void TSelectNewConnectionForm::UniFormCreate() {
    SetupForm(*this, {&DBDQLFx});
    TUniMainModule& m = UniMainModule();
    // Held by a shared pointer so that ShowConnectionWizard can keep the settings after the form
    // is gone. The server engine set below matches item 0 of rgEngine, which is selected further
    // down.
    Settings = std::make_shared<TMMConnectionSettings>(m.FilesPath);
    Settings->InitConn();
    Settings->EngineType = etSQLServer;
    Settings->ConnectionType = dbctServer;
    TKZVSessionLinks links;
    // The session's connection only tells which database must never be dropped; the wizard's manager
    // opens nothing on it.
    links.Conn = &m.Conn;
    links.FilesFolder = m.FilesPath;
    Manager = std::make_unique<TKZVAdoConnection>("", std::move(links));
    Manager->BiDiMode = SessionIsRTL() ? bdRightToLeft : bdLeftToRight;

    rgEngine.setItemIndex(0);
    AdminGroup.setText(std::string(kDefaultAdminGroupName));
    UserName.setText(std::string(kDefaultAdminUserName));
    CbSqlServersList.setText("localhost");
    Step = 1;
    showStep();
}

// Callers join a file name straight onto the result, as in folder + name + ".db", so it has to end
// with a separator.
std::string TSelectNewConnectionForm::DataFolderPath() const {
    return DataFolder(Settings->FilesFolder());
}

// The result is false in every case, so a check can show its message and refuse in one statement:
// "return fail(...)" in the bool methods, "return (void)fail(...)" in the handlers. The control is
// handed to the message as the place the user has to correct.
bool TSelectNewConnectionForm::fail(int item, web::Control& focus) {
    ShowMsg(this, DBDQLFx.GetItem(item), &focus);
    return false;
}

// Tells the four outcomes apart in a fixed order: accepted, a code marked Shipped with a message
// of its own, a wait still running, and last a plain wrong code. The wait goes into message 32, so
// a count of 30 reads "Please wait 30 seconds and try again." Both the first page and confirmCode
// come through here.
bool TSelectNewConnectionForm::acceptCode(std::string_view typed, web::Control& focus) {
    const TCodeCheck check = CheckMaintenanceCode(typed);
    if (check.Ok) {
        // The maintenance code proves the page's user: the page is held to no anonymous life.
        web::session().setProven();
        return true;
    }
    if (check.Shipped) {
        ShowMsg(this, ShippedMaintenanceCodeMessage(), &focus);
        return false;
    }
    if (check.Wait.count() > 0) {
        ShowMsg(this, replaceAt(DBDQLFx.GetItem(32), std::to_string(check.Wait.count())), &focus);
        return false;
    }
    return fail(31, focus);
}

// Asks for the code again although codeAccepted_ is set already; the callers use it before they
// drop a database or write the schema into an existing one. The action text is used for the log
// line of a refusal. Closing the question without OK returns false and logs nothing, since no code
// was tried.
bool TSelectNewConnectionForm::confirmCode(const std::string& action, web::Control& focus) {
    auto& ask = web::create<TUniFormAskFor>();
    ask.setCaption(tr("Admin Password", "كلمة مرور مدير النظام"));
    ask.Prompt_1.setCaption(DBDQLFx.GetItem(33));
    ask.F1.setPassword(true).setMaxLength(64).setText("");
    // The form is gone once exec() returns; its text is taken while it closes.
    auto typed = std::make_shared<std::string>();
    ask.onClose = [&ask, typed] { *typed = ask.F1.text(); };
    const std::string address = web::session().clientAddress();
    if (ask.exec() != web::mrOk) return false;
    if (!acceptCode(*typed, focus)) {
        WriteAppLog("Connection wizard: " + action + " refused, the code was not accepted, from " + address);
        return false;
    }
    return true;
}

// ---- Steps ----

void TSelectNewConnectionForm::showStep() {
    // Step counts the user's position, not the page number: step 2 is Page_2 for a server and
    // Page_4 for a file, and step 3 exists for a server only. So a server goes through pages 1, 2
    // and 3, and a file through 1 and 4. Call this after each change of Step.
    const bool server = serverEngine();
    Page_1.setVisible(Step == 1);
    Page_2.setVisible(Step == 2 && server);
    Page_3.setVisible(Step == 3);
    Page_4.setVisible(Step == 2 && !server);
    if (Step == 1)
        lblTitle.setCaption(tr("Please select the Database Engine:", "من فضلك حدد نوع قاعدة البيانات:"));
    else if (Step == 2 && server)
        lblTitle.setCaption(DBDQLFx.GetItem(1));
    else if (Step == 3)
        lblTitle.setCaption(
            tr("Please choose the PostgreSQL Database :", "من فضلك قم بتحديد قاعدة بيانات خادم PostgreSQL :"));
    else
        lblTitle.setCaption(tr("Please choose the SQLite Database :", "من فضلك قم بتحديد قاعدة بيانات SQLite :"));
    // Next shows while a page is still to come, otherwise Finish takes its place. The default mark
    // moves with it, so the default button is the one that can be seen.
    const bool more = Step == 1 || (Step == 2 && server);
    btnPrev.setEnabled(Step > 1);
    btnNext.setVisible(more).setDefault(more);
    btnFinish.setVisible(!more).setDefault(!more);
}

// An early return leaves Step and the page as they are. Once a page passes, Step goes up and the
// next page is prepared before showStep makes it visible.
void TSelectNewConnectionForm::btnNextClick() {
    if (Step == 1) {
        // The code is asked once per wizard; a wrong one ends the step.
        if (!codeAccepted_) {
            // The text is taken out and the box emptied before the check, so the code does not
            // stay on the page whether it was right or wrong.
            const std::string typed = xAdninPassw.text();
            xAdninPassw.setText("");
            if (!acceptCode(typed, xAdninPassw)) return;
            codeAccepted_ = true;
            xAdninPassw.setEnabled(false);
            // Nobody is logged in yet: the code is what lets this visitor send a database file.
            OD.setAnonymous(true);
        }
        if (IsEmptyText(AdminGroup.text())) return (void)fail(22, AdminGroup);
        if (IsEmptyText(UserName.text())) return (void)fail(22, UserName);
        // Two empty boxes are equal and pass on purpose, since the copy chosen later needs no
        // password. The names are trimmed below but the password is kept exactly as typed, blanks
        // included. An empty one is replaced by the default in Settings, which is why
        // adminPasswordTyped looks at the box and not at Settings.
        if (Password1.text() != Password2.text()) return (void)fail(23, Password1);
        Settings->AdminGroupName = Trim(AdminGroup.text());
        Settings->AdminUserName = Trim(UserName.text());
        Settings->AdminUserPass =
            Password1.text().empty() ? DefaultAdminPassword(Settings->ProgramIni()) : Password1.text();
        Settings->EngineType = serverEngine() ? etSQLServer : etAccess;
        Step = 2;
        // Preparing sets the page back to its first choice and its starting texts. Whoever goes
        // back to the first page and presses Next again therefore finds a login or database choice
        // made earlier reset, while uploaded files stay in uploads_.
        if (serverEngine())
            preparePage2();
        else
            preparePage4();
    } else if (Step == 2 && serverEngine() && codeAccepted_) {
        // Page 3 opens only after the server has answered with its databases, because its choices
        // are checked against that list.
        if (!checkServerLogin()) return;
        Step = 3;
        preparePage3();
    }
    showStep();
}

// Going back checks nothing and clears nothing; it is the next press of Next that prepares the
// following page afresh. Step never falls below 1.
void TSelectNewConnectionForm::btnPrevClick() {
    if (Step <= 1) return;
    --Step;
    showStep();
}

void TSelectNewConnectionForm::rSQLServerClick() {
    Settings->EngineType = serverEngine() ? etSQLServer : etAccess;
}

void TSelectNewConnectionForm::rbWinAuthClick() {
    // Anything but item 1 counts as the operating system's login, also when no item is selected.
    // Switching to it empties the boxes and the settings together, so a name and password typed
    // before cannot go along with the next connection.
    const bool osLogin = rgAuth.itemIndex() != 1;
    Settings->Persist_Security_Info = osLogin;
    if (osLogin) {
        eUserName.setText("");
        ePassword.setText("");
        Settings->SQLUsr.clear();
        Settings->SQlpasswrd.clear();
    }
    gbUserPassword.setEnabled(!osLogin).setVisible(!osLogin);
}

void TSelectNewConnectionForm::preparePage2() {
    // A server connection starts with the operating system's login.
    rgAuth.setItemIndex(0);
    eUserName.setText("");
    ePassword.setText("");
    // Called directly, so that the settings and the login group match the choice without relying
    // on setItemIndex to fire the change handler.
    rbWinAuthClick();
}

// The login is tried by asking the server for its databases, so one call both proves it and brings
// the list for page 3. Settings takes the typed values before the try; after a failure they stay
// there but the step does not move on, and the next try writes them anew.
bool TSelectNewConnectionForm::checkServerLogin() {
    if (IsEmptyText(CbSqlServersList.text())) return fail(3, CbSqlServersList);
    const bool osLogin = rgAuth.itemIndex() != 1;
    if (!osLogin && IsEmptyText(eUserName.text())) return fail(4, eUserName);
    Settings->ServerName = Trim(CbSqlServersList.text());
    Settings->Persist_Security_Info = osLogin;
    Settings->SQLUsr = osLogin ? std::string() : Trim(eUserName.text());
    Settings->SQlpasswrd = osLogin ? std::string() : ePassword.text();
    std::vector<std::string> names;
    TServerFailure failure = TServerFailure::None;
    if (!ListServerDatabases(Settings->ServerName, Settings->SQLUsr, Settings->SQlpasswrd,
                             Settings->Persist_Security_Info, names, &failure)) {
        // A stopped server or a wrong port is no matter of the login: the user looks elsewhere.
        if (failure == TServerFailure::Unreachable) {
            const TServerFailureText text = ServerFailureText(failure, osLogin);
            ShowMsg(this, tr(text.English, text.Arabic), &CbSqlServersList);
            return false;
        }
        // With the operating system's login there is no password box to correct, so message 5
        // points at the server; with a typed login message 6 points at the password.
        return fail(osLogin ? 5 : 6, osLogin ? static_cast<web::Control&>(CbSqlServersList) : ePassword);
    }
    serverDatabases_ = std::move(names);
    return true;
}

// Asks the server anew on each call and gives the same names to the existence checks and to both
// combo boxes. The checks for a new name call it first, so that a database made since page 3
// opened is noticed.
void TSelectNewConnectionForm::fillServerLists() {
    if (!codeAccepted_) return;
    std::vector<std::string> names;
    ListServerDatabases(Settings->ServerName, Settings->SQLUsr, Settings->SQlpasswrd, Settings->Persist_Security_Info,
                        names);
    serverDatabases_ = names;
    ExistingSQLDbName.setItems(names);
    DropSQLDbName.setItems(names);
}

// Builds several lists that are read by index later. fileDatabases_ holds the paths, with the data
// folder's files first and the uploads after them, so an index means the same file in each combo
// box. With two files and one upload, 0 and 1 are the files everywhere, and 2 is the upload,
// offered in ExistedAccessDBName only. Any refill can move the indexes, so a selection must not be
// carried across this call.
void TSelectNewConnectionForm::fillFileLists() {
    if (!codeAccepted_) return;
    fileDatabases_.clear();
    std::vector<std::string> names;
    for (const TLocatedDatabase& d : LocateDatabases(DataFolderPath())) {
        fileDatabases_.push_back(d.File);
        names.push_back(d.Name);
    }
    // These two boxes must get their items before the uploads are added to names, or uploads could
    // be picked as a source to copy or a database to drop.
    MigrationDBAccessName.setItems(names);
    DropAccessDBName.setItems(names);
    // Uploaded databases are offered for adoption only, after the data folder's.
    for (const std::string& file : uploads_) {
        fileDatabases_.push_back(file);
        names.push_back("Temp/" + fs::path(file).stem().string());
    }
    ExistedAccessDBName.setItems(names);

    // The data sources a copy can start from: those of Database.ini, then the files without one.
    sources_.clear();
    // sourceNames is what the user sees and sources_ what finishAccess opens, matched by index.
    // Each push to one has to be paired with a push to the other.
    std::vector<std::string> sourceNames;
    try {
        const std::string programIni = Settings->ProgramIni();
        for (const std::string& section : IniFile(Settings->DatabaseIniFile()).ReadSections()) {
            if (SameText(section, "Data Sources")) continue;
            TMMConnectionSettings s(Settings->FilesFolder(), programIni);
            if (!s.ReadDBSettings(section) || s.DatabaseName.empty()) continue;
            if (s.EngineType == etAccess) {
                // The inner try keeps trouble with one entry to that entry: a file source whose
                // path cannot be worked out or looked up, or whose file is gone, is left out and
                // the loop goes on with the next section.
                try {
                    if (!fs::exists(FileDatabasePath(s))) continue;
                } catch (const std::exception&) {
                    continue;
                }
            }
            // The label is built before the move below, because it still reads the engine from s.
            sourceNames.push_back(section +
                                  (s.EngineType == etSQLServer ? tr(" (server)", " (خادم)") : tr(" (file)", " (ملف)")));
            sources_.push_back(std::move(s));
        }
    } catch (const std::exception& e) {
        // The sources found before the error stay in the list, and the files of the data folder
        // are still added after it.
        WriteAppLog("Connection wizard: " + std::string(e.what()));
    }
    // Second pass, for database files that no section of Database.ini names. Without the check for
    // known files, one with a section would be listed twice.
    for (const std::string& file : fileDatabases_) {
        if (std::find(uploads_.begin(), uploads_.end(), file) != uploads_.end()) continue;
        const bool known = std::any_of(sources_.begin(), sources_.end(), [&](const TMMConnectionSettings& s) {
            try {
                // fs::equivalent asks whether both paths lead to the same file, so a relative and
                // an absolute spelling still match where comparing texts would not. It throws when
                // a file is missing, and that counts as "not the same".
                return s.EngineType == etAccess && fs::equivalent(FileDatabasePath(s), file);
            } catch (const std::exception&) {
                return false;
            }
        });
        if (known) continue;
        TMMConnectionSettings s(Settings->FilesFolder(), Settings->ProgramIni());
        s.EngineType = etAccess;
        s.DatabaseName = fs::path(file).stem().string();
        // Builds settings from the path alone: "/data/Hotel.db" gives the name "Hotel" and the
        // folder "/data/". The slash is added because parent_path() returns the folder without
        // one.
        s.DataPath = fs::path(file).parent_path().string() + "/";
        sourceNames.push_back(s.DatabaseName + tr(" (file)", " (ملف)"));
        sources_.push_back(std::move(s));
    }
    MigrationDBAccessName2.setItems(sourceNames);
}

void TSelectNewConnectionForm::preparePage3() {
    // A new database takes the name typed on the main page when the server can have it.
    const std::string typed = Trim(UniMainModule().CurrentDBName);
    XDBDesc.setText("VireltanDB");
    rgDBChoice.setItemIndex(ckNew);
    rbNewDBClick();
    // Must follow rbNewDBClick, which empties this box. A name from the main page that the server
    // cannot have gives way to the fixed default.
    xNewDBName.setText(IsValidServerDatabaseName(typed) ? typed : "VireltanDB");
}

void TSelectNewConnectionForm::rbNewDBClick() {
    // A change of choice throws away what was typed in all groups, so nothing from a group now
    // hidden is left over for Finish.
    for (web::Edit* e : {&xNewDBName, &MAccessAdminUserName, &MigrationAccessAdminPassword, &MigrationSQLDBName})
        e->setText("");
    chCreatetables.setChecked(false);
    const int choice = rgDBChoice.itemIndex();
    // Only the chosen group is shown (and takes values); the design disabled the others.
    gbNewDB.setEnabled(choice == ckNew).setVisible(choice == ckNew);
    gbExistedDB.setEnabled(choice == ckExisting).setVisible(choice == ckExisting);
    gbMigration.setEnabled(choice == ckMigrate).setVisible(choice == ckMigrate);
    gbDropDB.setEnabled(choice == ckDrop).setVisible(choice == ckDrop);
    // The lists are fetched only for the choices that show them; the server is not asked for a new
    // database or a migration until Finish checks the name.
    if (choice == ckExisting || choice == ckDrop) fillServerLists();
    if (choice == ckMigrate) fillFileLists();
    // Done after the lists are filled, so that no entry is chosen by default. The user has to pick
    // a database, above all for a drop; an empty text or an index of -1 is refused on Finish.
    ExistingSQLDbName.setText("");
    DropSQLDbName.setItemIndex(-1);
    MigrationDBAccessName.setItemIndex(-1);
}

void TSelectNewConnectionForm::preparePage4() {
    const std::string typed = Trim(UniMainModule().CurrentDBName);
    XDBDesc_A.setText("VireltanDB");
    rgDBChoice_A.setItemIndex(ckNew);
    rbAccessCLick();
    // Set after rbAccessCLick, which clears it. Unlike on the server page there is no fallback
    // name: an unusable one leaves the box empty and the user must type one.
    xNewDBName_A.setText(validFileName(typed) ? typed : std::string());
}

void TSelectNewConnectionForm::rbAccessCLick() {
    for (web::Edit* e : {&xNewDBName_A, &MAccessAdminUserName2, &MigrationAccessAdminPassword2, &xNewDBName_A_2})
        e->setText("");
    const int choice = rgDBChoice_A.itemIndex();
    gbNewDB_A.setEnabled(choice == ckNew).setVisible(choice == ckNew);
    gbExistedDB_A.setEnabled(choice == ckExisting).setVisible(choice == ckExisting);
    gbMigration_A.setEnabled(choice == ckMigrate).setVisible(choice == ckMigrate);
    gbDropDB_A.setEnabled(choice == ckDrop).setVisible(choice == ckDrop);
    // Filled whichever choice is made, unlike on the server page: the files and Database.ini are
    // read again at each change. The selections are cleared afterwards because the indexes may
    // have moved.
    fillFileLists();
    for (web::ComboBox* c : {&ExistedAccessDBName, &MigrationDBAccessName2, &DropAccessDBName}) c->setItemIndex(-1);
}

// ---- Finish ----

void TSelectNewConnectionForm::btnFinishClick() {
    // Nothing past page 1 happens without the code, whatever the browser sends.
    if (!codeAccepted_ || Step < 2) return;
    // True means that Settings now describes a database worth saving. False covers a refused
    // check, a question answered with no, a failed action, and also a drop that succeeded; in
    // these cases the wizard stays open.
    const bool done = serverEngine() ? finishSQLServer() : finishAccess();
    if (!done) return;
    // The order matters: the data source is saved first, then the session is told which one may
    // get its first hotel, and the form closes last, as mrOk is what tells ShowConnectionWizard
    // that the settings are good.
    Settings->SaveDBSettings();
    WriteAppLog("Connection wizard: data source " + Settings->DatabaseName + " saved");
    // The code was proven here: this session may give the database its first hotel.
    UniMainModule().FirstHotelDataSource = Settings->DatabaseName;
    close(web::mrOk);
}

// The data source and the database on the server may have different names. With "Main" typed on
// the main page and the database "hotel1", the source is "Main"; typed as "a=b" it could not be a
// section, and the source is called "hotel1" too. Callers that need the real name keep it in
// ServerDatabase.
std::string TSelectNewConnectionForm::serverDataSourceName(const std::string& database) const {
    const std::string typed = Trim(UniMainModule().CurrentDBName);
    return validDataSourceName(typed) ? typed : database;
}

// Only asks and logs; the section itself is written later by SaveDBSettings. A new name passes
// without a question, an existing one needs a Yes, and "Data Sources" is refused because the lists
// here treat that section as no data source. If the sections cannot be read, the error is logged
// and the name is treated as new.
bool TSelectNewConnectionForm::takeDataSourceName(const std::string& name) {
    bool exists = false;
    try {
        for (const std::string& section : IniFile(Settings->DatabaseIniFile()).ReadSections())
            exists = exists || (SameText(section, name) && !SameText(section, "Data Sources"));
    } catch (const std::exception& e) {
        WriteAppLog("Connection wizard: " + std::string(e.what()));
    }
    if (SameText(name, "Data Sources")) return fail(24, buttons);
    if (!exists) return true;
    if (web::ask(replaceAt(DBDQLFx.GetItem(34), name), web::Buttons::YesNo) != web::mrYes) return false;
    WriteAppLog("Connection wizard: the data source " + name + " is replaced, from " + web::session().clientAddress());
    return true;
}

void TSelectNewConnectionForm::tellAdministrator(const std::string& database) {
    const TMMConnectionSettings& s = *Settings;
    const bool typed = !Password1.text().empty();
    // The database name goes in first and the user second. This order works because a database
    // name accepted by the checks holds no "#", so the second call finds the marker of the text
    // and not a character of the name.
    std::string text = replaceAt(replaceAt(DBDQLFx.GetItem(typed ? 35 : 36), database), s.AdminUserName, '#');
    if (!typed) text = replaceAt(text, s.AdminUserPass, '$');
    // Waits for the user: the hotel editor and the login dialog come next and must not cover it.
    web::session().ask(text, web::Buttons::Ok, web::MsgType::Information);
}

// Reads the box, since Settings already holds the default password when the box was left empty. It
// is called only where the administrator is written into a database: a new one, or an existing one
// that gets the schema.
bool TSelectNewConnectionForm::adminPasswordTyped() {
    // The program's default password is the same everywhere: whoever knows it would take the new
    // database's first hotel.
    if (!Password1.text().empty()) return true;
    ShowMsg(this,
            tr("Type a password for the new database's administrator on the first page.",
               "اكتب كلمة مرور لمدير قاعدة البيانات الجديدة في الصفحة الأولى."),
            &Password1);
    return false;
}

// Names no administrator, unlike tellAdministrator, because a copy keeps the users of its source.
void TSelectNewConnectionForm::tellCopied() {
    web::session().ask(DBDQLFx.GetItem(30), web::Buttons::Ok, web::MsgType::Information);
}

bool TSelectNewConnectionForm::finishSQLServer() {
    // s is Settings itself, so what a case writes stays even if a later check refuses; the next
    // Finish writes it again. The cases follow the order of the items in rgDBChoice.
    TMMConnectionSettings& s = *Settings;
    if (IsEmptyText(XDBDesc.text())) return fail(8, XDBDesc);
    s.Description = Trim(XDBDesc.text());
    s.EngineType = etSQLServer;
    s.UseSQLAnotherDBPath = false;
    switch (rgDBChoice.itemIndex()) {
        case ckNew: {
            const std::string name = Trim(xNewDBName.text());
            if (name.empty()) return fail(9, xNewDBName);
            if (!IsValidServerDatabaseName(name)) return fail(24, xNewDBName);
            // Refreshed right before the test, so the name is compared with what the server holds
            // now and not with the list from the login.
            fillServerLists();
            if (listHas(serverDatabases_, name)) return fail(25, xNewDBName);
            if (!adminPasswordTyped()) return false;
            // DatabaseName is the data source, ServerDatabase the database on the server. They are
            // set apart because the first may come from the main page.
            s.DatabaseName = serverDataSourceName(name);
            s.ServerDatabase = name;
            if (!takeDataSourceName(s.DatabaseName)) return false;
            s.InitUSerData = true;
            if (!Manager->CreateNewSQLServerDatabase(name, s.Persist_Security_Info, s.ServerName, s.SQLUsr,
                                                     s.SQlpasswrd, s, true, false))
                return false;
            tellAdministrator(name);
            return true;
        }
        case ckExisting: {
            // The box can be typed in, so the text is read instead of an index and then has to
            // match a database of the server's list.
            const std::string name = Trim(ExistingSQLDbName.text());
            if (name.empty()) return fail(12, ExistingSQLDbName);
            if (!listHas(serverDatabases_, name)) return fail(18, ExistingSQLDbName);
            s.DatabaseName = serverDataSourceName(name);
            s.ServerDatabase = name;
            if (!takeDataSourceName(s.DatabaseName)) return false;
            // Without "Create Tables" the database is attached as it is, and neither an
            // administrator's password nor a second code is needed. With it the path below asks
            // for both.
            if (!chCreatetables.checked())
                return AttachSQLServerDatabase(*Manager, name, s.Persist_Security_Info, s.ServerName, s.SQLUsr,
                                               s.SQlpasswrd);
            // Writing the schema into a database that exists overwrites what it holds.
            const std::string what = "writing the schema into the existing database " + name;
            if (!adminPasswordTyped()) return false;
            if (!confirmCode(what, ExistingSQLDbName)) return false;
            WriteAppLog("Connection wizard: " + what + ", from " + web::session().clientAddress());
            s.InitUSerData = true;
            return Manager->CreateNewSQLServerDatabase(name, s.Persist_Security_Info, s.ServerName, s.SQLUsr,
                                                       s.SQlpasswrd, s, true, true);
        }
        case ckMigrate: {
            const int source = MigrationDBAccessName.itemIndex();
            if (source < 0 || source >= static_cast<int>(fileDatabases_.size())) return fail(20, MigrationDBAccessName);
            if (IsEmptyText(MAccessAdminUserName.text())) return fail(22, MAccessAdminUserName);
            {
                // The user must prove to be an administrator of the source before its data is
                // copied. The block ends the connection before MigrateAccessToSQL is given the
                // same file. A source that cannot be opened gets the same message as a wrong
                // password.
                auto conn = TKZVAdoConnection::GetAccessADOConnection(fileDatabases_[source]);
                if (!conn || !CheckAppAdminPassword(*conn->Connection(), MAccessAdminUserName.text(),
                                                    MigrationAccessAdminPassword.text()))
                    return fail(21, MigrationAccessAdminPassword);
            }
            const std::string name = Trim(MigrationSQLDBName.text());
            if (name.empty()) return fail(9, MigrationSQLDBName);
            if (!IsValidServerDatabaseName(name)) return fail(24, MigrationSQLDBName);
            // This refreshes only the server's lists. fileDatabases_ is untouched, so the source
            // index checked above still points at the same file when the copy starts.
            fillServerLists();
            if (listHas(serverDatabases_, name)) return fail(25, MigrationSQLDBName);
            s.DatabaseName = serverDataSourceName(name);
            if (!takeDataSourceName(s.DatabaseName)) return false;
            if (!MigrateAccessToSQL(*Manager, name, s.Persist_Security_Info, s.ServerName, s.SQLUsr, s.SQlpasswrd,
                                    fileDatabases_[source], s))
                return false;
            tellCopied();
            return true;
        }
        case ckDrop: {
            const std::string name = DropSQLDbName.text();
            if (name.empty()) return fail(12, DropSQLDbName);
            if (!listHas(serverDatabases_, name)) return fail(18, DropSQLDbName);
            // A drop passes three gates: the name is in the list, the user says Yes, and the code
            // is typed again. The log gets a line before the drop and another after a success, so
            // an attempt that fails leaves a trace as well.
            if (web::ask(replaceAt(DBDQLFx.GetItem(26), name), web::Buttons::YesNo) != web::mrYes) return false;
            const std::string what = "dropping the server database " + name;
            if (!confirmCode(what, DropSQLDbName)) return false;
            WriteAppLog("Connection wizard: " + what + ", from " + web::session().clientAddress());
            if (DropSQLDB(*Manager, name, s.Persist_Security_Info, s.ServerName, s.SQLUsr, s.SQlpasswrd)) {
                WriteAppLog("Connection wizard: the server database " + name + " was dropped");
                web::showMessage(DBDQLFx.GetItem(27));
                fillServerLists();
                DropSQLDbName.setItemIndex(-1);
            }
            return false;  // nothing to save: the wizard stays open
        }
        default: return fail(12, rgDBChoice);
    }
}

bool TSelectNewConnectionForm::finishAccess() {
    TMMConnectionSettings& s = *Settings;
    if (IsEmptyText(XDBDesc_A.text())) return fail(8, XDBDesc_A);
    s.Description = Trim(XDBDesc_A.text());
    s.EngineType = etAccess;
    // The user may have gone back from the server pages, where a database name was set; a file
    // source must not carry it along.
    s.ServerDatabase.clear();
    const std::string folder = DataFolderPath();
    switch (rgDBChoice_A.itemIndex()) {
        case ckNew: {
            const std::string name = Trim(xNewDBName_A.text());
            if (name.empty()) return fail(9, xNewDBName_A);
            if (!validFileName(name)) return fail(24, xNewDBName_A);
            // Looks at the disk and not at the list, so a file added since the list was filled is
            // found too. "Hotel" is looked up as "Hotel.db" in the data folder.
            if (fs::exists(folder + name + ".db")) return fail(11, xNewDBName_A);
            if (!adminPasswordTyped()) return false;
            if (!takeDataSourceName(name)) return false;
            s.DatabaseName = name;
            s.DataPath = DataPathText(folder);
            s.InitUSerData = true;
            if (!Manager->CreateNewAccessDatabase(s)) return false;
            tellAdministrator(name);
            return true;
        }
        case ckExisting: {
            const int chosen = ExistedAccessDBName.itemIndex();
            if (chosen < 0 || chosen >= static_cast<int>(fileDatabases_.size())) return fail(10, ExistedAccessDBName);
            const std::string file = fileDatabases_[chosen];
            // The list may be older than the disk, so the chosen file is looked up again before it
            // is opened.
            if (!fs::is_regular_file(file)) return fail(13, ExistedAccessDBName);
            if (!AttachAccessDatabase(*Manager, file)) return false;
            if (!takeDataSourceName(fs::path(file).stem().string())) return false;
            // Set only after the file was attached and the name was agreed. If either is refused,
            // an uploaded file stays unadopted and goes with the form. The data source takes the
            // name of the file without its extension.
            adopted_ = file;
            s.DatabaseName = fs::path(file).stem().string();
            s.DataPath = DataPathText(fs::path(file).parent_path().string());
            return true;
        }
        case ckMigrate: {
            const std::string name = Trim(xNewDBName_A_2.text());
            if (name.empty()) return fail(9, xNewDBName_A_2);
            if (!validFileName(name)) return fail(24, xNewDBName_A_2);
            if (fs::exists(folder + name + ".db")) return fail(11, xNewDBName_A_2);
            const int source = MigrationDBAccessName2.itemIndex();
            if (source < 0 || source >= static_cast<int>(sources_.size())) return fail(20, MigrationDBAccessName2);
            if (IsEmptyText(MAccessAdminUserName2.text())) return fail(22, MAccessAdminUserName2);
            {
                // A source may be a server or a file, so its own engine decides how it is opened.
                // The connection lives only in this block and is closed before the copy begins.
                const TMMConnectionSettings& from = sources_[source];
                std::unique_ptr<Tx11AdoConnection> conn;
                if (from.EngineType == etSQLServer)
                    conn =
                        TKZVAdoConnection::GetSQLADOConnection(from.ServerName, from.SQLUsr, from.SQlpasswrd,
                                                               from.ServerDatabaseName(), from.Persist_Security_Info);
                else
                    conn = TKZVAdoConnection::GetAccessADOConnection(FileDatabasePath(from));
                if (!conn || !CheckAppAdminPassword(*conn->Connection(), MAccessAdminUserName2.text(),
                                                    MigrationAccessAdminPassword2.text()))
                    return fail(21, MigrationAccessAdminPassword2);
            }
            if (!takeDataSourceName(name)) return false;
            s.DatabaseName = name;
            s.DataPath = DataPathText(folder);
            // The index is still good here: nothing since it was checked refills sources_. A call
            // to fillFileLists in between would rebuild that list.
            if (!MigrateToNewDatabase(*Manager, sources_[source], s)) return false;
            tellCopied();
            return true;
        }
        case ckDrop: {
            const std::string name = DropAccessDBName.text();
            if (name.empty()) return fail(12, DropAccessDBName);
            // The same order as for a server drop: question, code, log line, and only then the
            // deletion. The lists are refilled after a success so that the file can no longer be
            // chosen.
            if (web::ask(replaceAt(DBDQLFx.GetItem(26), name), web::Buttons::YesNo) != web::mrYes) return false;
            const std::string what = "dropping the file database " + name;
            if (!confirmCode(what, DropAccessDBName)) return false;
            WriteAppLog("Connection wizard: " + what + ", from " + web::session().clientAddress());
            if (DropAccessDatabase(*Manager, name, folder)) {
                WriteAppLog("Connection wizard: the file database " + name + " was dropped");
                web::showMessage(DBDQLFx.GetItem(27));
                fillFileLists();
                DropAccessDBName.setItemIndex(-1);
            }
            return false;  // nothing to save: the wizard stays open
        }
        default: return fail(12, rgDBChoice_A);
    }
}

// ---- Upload ----

void TSelectNewConnectionForm::ODCompleted(const web::UploadedFile& file) {
    std::error_code ec;
    // Checked here as well as on the page, since an upload arrives by its own event. The received
    // file is deleted at once, so a refused one takes no space.
    if (!codeAccepted_) {
        fs::remove(file.path, ec);
        return;
    }
    std::string ext = fs::path(file.originalName).extension().string();
    // Lower case lets "Hotel.DB" through. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which bytes of Arabic file names can be. An .mdb or .accdb
    // file then gets message 28, anything else but .db message 29.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".db") {
        fs::remove(file.path, ec);
        fail(ext == ".mdb" || ext == ".accdb" ? 28 : 29, ExistedAccessDBName);
        return;
    }
    // "Org____yyyymmdd_hhmmss.db" in files/Temp of the start folder; a name in use gets a number.
    const std::string folder = UniMainModule().StartFolder + "files/Temp/";
    fs::create_directories(folder);
    int hour = 0, minute = 0, second = 0;
    DecodeTimeValue(NowDateTime(), hour, minute, second);
    // The time becomes one number: 14:05:09 gives 14 * 10000 + 5 * 100 + 9 = 140509.
    const std::string base =
        "Org____" + std::to_string(TodayDateInt()) + "_" + std::to_string(hour * 10000 + minute * 100 + second);
    // Two uploads in the same second would get the same name, so a number is added until one is
    // free: base, then base_2, then base_3.
    std::string name = base;
    for (int n = 2; fs::exists(folder + name + ".db"); ++n) name = base + "_" + std::to_string(n);
    const std::string target = folder + name + ".db";
    // Whatever stops the adoption half-way (a full disk, a file that is no database) takes the copy
    // with it.
    struct Discard {
        // Holds the target from before the copy begins. Its destructor runs on an early return as
        // well as on an exception and removes the copy with its journals; an emptied file name
        // turns that off.
        std::string file;
        ~Discard() {
            if (!file.empty()) removeDatabaseFile(file);
        }
    } discard{target};
    fs::copy_file(file.path, target);
    fs::remove(file.path, ec);
    // Replaces the permissions that came with the copy: only the account the program runs under
    // may read and write the database.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    if (!AttachAccessDatabase(*Manager, target)) return;
    // From here on the copy is kept by this function, and the form's destructor decides its fate
    // through uploads_.
    discard.file.clear();
    WriteAppLog("Connection wizard: uploaded database kept as " + name + ".db");
    // Must come before fillFileLists, which reads uploads_. As uploads are listed last and in
    // order, the new file is the last entry: with three files in the data folder and this one
    // upload the size is 4 and index 3 is selected.
    uploads_.push_back(target);
    fillFileLists();
    ExistedAccessDBName.setItemIndex(static_cast<int>(fileDatabases_.size()) - 1);
}

// ---- Opener ----

std::unique_ptr<TMMConnectionSettings> ShowConnectionWizard() {
    auto& wizard = web::create<TSelectNewConnectionForm>();
    // Taken before exec(), because the form is gone when it returns. The second owner keeps the
    // settings alive until they are copied below.
    const std::shared_ptr<TMMConnectionSettings> settings = wizard.Settings;
    if (wizard.exec() != web::mrOk) return nullptr;
    // The caller gets a copy of its own, and null if the wizard ended without mrOk. The data
    // source is already saved by then.
    return std::make_unique<TMMConnectionSettings>(*settings);
}

// Opened this way, nobody reads the result. That loses nothing, since btnFinishClick saves the
// data source itself.
VW_CATALOGUE_FORM(TSelectNewConnectionForm, [] { web::create<TSelectNewConnectionForm>().showModal(); });
