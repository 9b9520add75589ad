/*
 * Opens, checks and saves one hotel record, and gives a hotel without users its administrator.
 * Control starts in OpenHotelList: ReadHotelForOpen checks the right or the hotel password and
 * fills a THotelRow, Load copies it into the session's dialog, and btnSaveClick validates the
 * boxes, writes the hotel and then seeds its users. Load must run before a stored hotel is saved,
 * because its number, its encoded password and any inherited administrator come from the form's
 * fields, not from the boxes.
 */
#include "shell/hotels_form.h"

#include "database/connection_settings.h"
#include "database/hotel_seed.h"
#include "foundation/daily_log.h"
#include "foundation/letter_pair.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"
#include "shell/login.h"
#include "shell/master_data.h"

namespace {

constexpr TLangText kBadName{"Incorrect Hotel Name ", "اسم الفندق غير صحيح ."};
constexpr TLangText kBadPassword{"Incorrect Hotel Password", "كلمة سر الفندق غير صحيح ."};
constexpr TLangText kNoGroup{"Please enter suggested administrators group name.",
                             "من فضلك أدخل المسمى المقترح لمجموعة الإدارة."};
constexpr TLangText kNoUser{"Please enter user name.", "من فضلك أدخل اسم المستخدم."};
constexpr TLangText kNoPassword{"Please enter password with confirmation.", "من فضلك أدخل كلمة المرور مع التأكيد."};
constexpr TLangText kMismatch{"Password mismatch. Please confirm password.", "كلمتى المرور غير متطابقتين."};
constexpr TLangText kNotThisHotel{"You don not have the premission to connect this hotel ",
                                  "ليس لديك الحق فى الاتصال بهذا الفندق "};
// Our own.
constexpr TLangText kPassTooLong{"The hotel password may hold at most 15 characters.",
                                 "يجب ألا تزيد كلمة سر الفندق عن 15 حرفاً."};
constexpr TLangText kHotelNotFound{"This hotel does not exist.", "هذا الفندق غير موجود."};
constexpr TLangText kShippedPassword{
    "That password is the one every installation starts with, so anyone could log in with it. Type another.",
    "كلمة المرور هذه هي التي تبدأ بها كل نسخة، فيستطيع أي أحد الدخول بها. اكتب غيرها."};

// The encoded password fills two characters of the column per character.
constexpr std::size_t kStoredPassChars = 30;
constexpr const char* kDefaultGroup = "Administrator المديرين";
constexpr const char* kDefaultUser = "admin";

db::Connection& hotelsConnection() {
    db::Connection* c = UniMainModule().Conn.Connection();
    if (!c) throw web::UserError("The session is not connected to a database.", "الجلسة غير متصلة بقاعدة بيانات.");
    return *c;
}

// Groups are rows of secUsers too, as the self-join in readDatabaseAdmin shows, so a hotel with
// only a group already counts as having users.
int hotelUsers(db::Connection& c, int hotelId) {
    return static_cast<int>(c.scalar("SELECT COUNT(*) FROM secUsers WHERE Hotel_id = ?", {hotelId}).toInt());
}

int hotelCount(db::Connection& c) {
    return static_cast<int>(c.scalar("SELECT COUNT(*) FROM Hotels").toInt());
}

// Who may make a new hotel: the database's administrator who logged in at hotel 0 for it, whoever
// else the session's page was logged in as (his login checked his own right on the hotel list); else a
// logged-in user with the right, and before a login, while the database has no hotel, the session that
// proved its right to the first one.
bool mayAddHotel(db::Connection& c) {
    // The order matters: the database's administrator passes without a permission check, and for a
    // logged-in user the permission decides alone. Only a session without a login reaches the last
    // test, which fails once a hotel exists.
    TUniMainModule& m = UniMainModule();
    if (MayAddHotelAsDatabaseAdministrator(m)) return true;
    if (m.LoggedIn) return m.CheckPermission(kHotelListScreen, kActionAdd);
    return hotelCount(c) == 0 && MayMakeFirstHotel(m);
}

// The database's administrator and his group, as the new database's seeding made them in hotel 0.
void readDatabaseAdmin(db::Connection& c, THotelRow& row) {
    // A row with Parent_id above 0 belongs to the group whose User_id it names, and the join
    // fetches that group's name. 4095 is twelve one-bits, so Features must have all twelve set;
    // 4094 would fail. Of several matches the lowest User_id is taken.
    db::Recordset rs = c.query(
        "SELECT u.User_id, u.User_name, g.User_name FROM secUsers u "
        "JOIN secUsers g ON g.Hotel_id = u.Hotel_id AND g.User_id = u.Parent_id "
        "WHERE u.Hotel_id = 0 AND u.Parent_id > 0 AND (u.Features & 4095) = 4095 ORDER BY u.User_id LIMIT 1");
    if (rs.recordCount() == 0) return;
    rs.first();
    row.DatabaseAdminId = static_cast<int>(rs.field(std::size_t{0}).toInt());
    row.DatabaseAdminUser = rs.field(std::size_t{1}).toString();
    row.DatabaseAdminGroup = rs.field(std::size_t{2}).toString();
}

// A session without a login passes here because ReadHotelForOpen compares the hotel's password
// before it asks. A logged-in user needs both the password and the right.
bool mayEditHotel() {
    TUniMainModule& m = UniMainModule();
    return !m.LoggedIn || m.CheckPermission(kHotelListScreen, kActionEdit);
}

}  // namespace

THotelList::THotelList() {
    setCaption(web::tr("Hotel List", "قائمة الفنادق"));
    setWidth(440);
    setLayout(web::Layout::Column, 10, 14);
    xHotelId.setLabel(web::tr("Hotel no.", "رقم الفندق")).setReadOnly(true).setWidth(120);
    xHotelName.setLabel(web::tr("Hotel name", "اسم الفندق")).setMaxLength(50);
    xHotelPass.setLabel(web::tr("Hotel password", "كلمة سر الفندق")).setPassword(true).setMaxLength(15);
    xPhone.setLabel(web::tr("Phone", "الهاتف")).setMaxLength(15);
    xEmail.setLabel(web::tr("E-mail", "البريد الإلكتروني")).setMaxLength(128);
    gbAdmin.setCaption(web::tr("Hotel administrator", "مدير الفندق")).setLayout(web::Layout::Column, 8, 10);
    AdminGroup.setLabel(web::tr("Administrators group", "مجموعة الإدارة")).setMaxLength(50);
    UserName.setLabel(web::tr("User name", "اسم المستخدم")).setMaxLength(50);
    Password1.setLabel(web::tr("Password", "كلمة المرور")).setPassword(true).setMaxLength(128);
    Password2.setLabel(web::tr("Confirm password", "تأكيد كلمة المرور")).setPassword(true).setMaxLength(128);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnSave.setCaption(web::tr("Save", "حفظ")).setDefault(true).setWidth(96);
    btnCancel.setCaption(web::tr("Cancel", "إهمال")).setCancel(true).setWidth(96);
    SetupForm(*this);

    btnSave.onClick = [this] { btnSaveClick(); };
    btnCancel.onClick = [this] { btnCancelClick(); };
    trackChanges([this] { btnSaveClick(); });
}

// HotelId 0 asks for a new hotel, so it cannot be used to edit a stored one. InitDBEngine runs
// before the session's connection is asked for.
THotelRow ReadHotelForOpen(int HotelId, const std::string& HotelPass) {
    TUniMainModule& m = UniMainModule();
    InitDBEngine(m, m.CurrentDBName);
    db::Connection& c = hotelsConnection();
    THotelRow row;
    if (HotelId == 0) {
        if (!mayAddHotel(c)) RefuseWith(kNoRightText);
        // One above the highest number in use: with hotels 1 and 4 the new one is 5, and gaps stay
        // unfilled. Nothing is stored until btnSaveClick inserts the row.
        row.Hotel_id = static_cast<int>(c.scalar("SELECT MAX(Hotel_id) FROM Hotels").toInt()) + 1;
        row.Hotel_name = "Hotel Name";
        if (hotelCount(c) == 0) readDatabaseAdmin(c, row);
    } else {
        db::Recordset rs = c.query("SELECT * FROM Hotels WHERE Hotel_id = ?", {HotelId});
        if (rs.recordCount() == 0) RefuseWith(kHotelNotFound);
        rs.first();
        row.IsNew = false;
        row.Hotel_id = HotelId;
        row.Hotel_pass = rs.field("Hotel_pass").toString();
        // The stored text is decoded and compared with the plain password passed in. This comes
        // before the right check, so a wrong password gives the same message whoever asks.
        if (DecodeLetterPairs(row.Hotel_pass) != HotelPass) {
            WriteAppLog("Hotel list: wrong password for hotel " + std::to_string(HotelId));
            RefuseWith(kNotThisHotel);
        }
        if (!mayEditHotel()) RefuseWith(kNoRightText);
        row.Hotel_name = rs.field("Hotel_name").toString();
        row.Phone = rs.field("Phone").toString();
        row.Email = rs.field("Email").toString();
    }
    row.HasUsers = hotelUsers(c, row.Hotel_id) > 0;
    return row;
}

// The session reuses one dialog, so each field and box is set again here, even to an empty value;
// anything skipped would survive from the hotel opened before.
void THotelList::Load(const THotelRow& row) {
    hotelId_ = row.Hotel_id;
    isNew_ = row.IsNew;
    needsUsers_ = !row.HasUsers;
    storedPass_ = row.Hotel_pass;
    xHotelId.setText(std::to_string(hotelId_));
    xHotelName.setText(row.Hotel_name);
    xHotelPass.setText("").setPlaceholder(isNew_ ? std::string() : web::tr("(unchanged)", "(بدون تغيير)"));
    xPhone.setText(row.Phone);
    xEmail.setText(row.Email);
    gbAdmin.setVisible(needsUsers_);
    databaseAdminId_ = row.DatabaseAdminId;
    databaseAdminGroup_ = row.DatabaseAdminGroup;
    databaseAdminUser_ = row.DatabaseAdminUser;
    const bool inherits = databaseAdminId_ > 0;
    gbAdmin.setCaption(
        inherits ? web::tr("Hotel administrator: the database's administrator", "مدير الفندق: مدير قاعدة البيانات")
                 : web::tr("Hotel administrator", "مدير الفندق"));
    AdminGroup.setText(inherits ? databaseAdminGroup_ : kDefaultGroup).setReadOnly(inherits);
    UserName.setText(inherits ? databaseAdminUser_ : kDefaultUser).setReadOnly(inherits);
    // The inherited administrator keeps his password: no box asks for another one. Nor do the boxes
    // offer one: whatever they held would be a password known beyond the new administrator.
    Password1.setText("").setVisible(!inherits);
    Password2.setText("").setVisible(!inherits);
    markSaved();
}

void THotelList::btnSaveClick() {
    TUniMainModule& m = UniMainModule();
    db::Connection& c = hotelsConnection();
    // Checked again because things may have changed while the dialog was open, for example another
    // session may have made the first hotel.
    if (isNew_ ? !mayAddHotel(c) : !mayEditHotel()) RefuseWith(kNoRightText);

    // Counted afresh, since users may have been added after Load; a hotel that has some by now is
    // not seeded.
    needsUsers_ = hotelUsers(c, hotelId_) == 0;
    const bool inherits = needsUsers_ && databaseAdminId_ > 0;
    if (needsUsers_ && !inherits) {
        // The refusals all come before the first write, so a rejected box changes nothing in the
        // database. RefuseWith ends the handler, so the first failed check is the one shown.
        if (IsEmptyText(AdminGroup.text())) RefuseWith(kNoGroup);
        if (IsEmptyText(UserName.text())) RefuseWith(kNoUser);
        if (IsEmptyText(Password1.text())) RefuseWith(kNoPassword);
        if (Password1.text() != Password2.text()) RefuseWith(kMismatch);
        if (Password1.text() == kFirstAdminPassword) RefuseWith(kShippedPassword);
        CheckUserName(AdminGroup.text());
        CheckUserName(UserName.text());
    }
    const std::string name = xHotelName.text();
    if (name.empty()) RefuseWith(kBadName);
    // An empty box keeps the stored password. A new hotel starts with none stored, so there the
    // empty box leaves pass empty and is refused below.
    std::string pass = storedPass_;
    if (!xHotelPass.text().empty()) {
        pass = EncodeLetterPairs(xHotelPass.text());
        // 15 characters encode to 30 and pass; 16 encode to 32 and are refused.
        if (pass.size() > kStoredPassChars) RefuseWith(kPassTooLong);
    }
    if (pass.empty()) RefuseWith(kBadPassword);

    // The hotel row is written before the seeding and in a step of its own, so a failed seeding
    // does not take it back; the deletes below do that for a new hotel.
    MasterWrite([&] {
        if (isNew_) {
            c.exec(
                "INSERT INTO Hotels (Hotel_id, Parent_id, Hotel_name, Hotel_pass, Phone, Email) "
                "VALUES (?, 0, ?, ?, ?, ?)",
                {hotelId_, name, pass, xPhone.text(), xEmail.text()});
        } else {
            c.exec("UPDATE Hotels SET Hotel_name = ?, Hotel_pass = ?, Phone = ?, Email = ? WHERE Hotel_id = ?",
                   {name, pass, xPhone.text(), xEmail.text(), hotelId_});
        }
    });
    // Kept only after the write went through. If the seeding then fails, the next save from the
    // open dialog finds the password here, although the box was emptied.
    storedPass_ = pass;
    xHotelPass.setText("");

    if (needsUsers_) {
        // Inherited names come from the fields Load filled, not from the read-only boxes, so text
        // sent back for those has no effect.
        const std::string group = inherits ? databaseAdminGroup_ : AdminGroup.text();
        const std::string user = inherits ? databaseAdminUser_ : UserName.text();
        // An inherited administrator's password is replaced by his stored hash right after; until then
        // the account holds a password nobody knows.
        const std::string password = inherits ? web::randomHex(16) : Password1.text();
        // The names and the password are handed over letter-pair encoded. An empty result means
        // success, any other is the error text.
        std::string error = InitHotelData(m.Conn, hotelId_, EncodeLetterPairs(group), EncodeLetterPairs(user),
                                          EncodeLetterPairs(password));
        if (error.empty() && inherits) {
            try {
                // Copies the stored value of the hotel 0 account as it is, without knowing the
                // password. The new administrator is addressed as User_id 2, so this statement
                // depends on the number the seeding gives him.
                c.exec(
                    "UPDATE secUsers SET User_pass = (SELECT a.User_pass FROM secUsers a WHERE a.Hotel_id = 0 AND "
                    "a.User_id = ?) WHERE Hotel_id = ? AND User_id = 2",
                    {databaseAdminId_, hotelId_});
            } catch (const std::exception& e) {
                // Turned into text so that this failure takes the same clean-up path as one
                // returned by InitHotelData.
                error = e.what();
            }
        }
        if (!error.empty()) {
            m.LastErrorMsg = error;
            // A new hotel without its administrator could never be logged into: it goes again, so
            // that the dialog can save it once more.
            if (isNew_) {
                // Both deletes share one transaction, so a hotel is not left half removed. isNew_
                // stays true, which makes the next save insert again. A stored hotel keeps its
                // row, which existed before this save.
                MasterWrite([&] {
                    db::Transaction tx(c);
                    c.exec("DELETE FROM secUsers WHERE Hotel_id = ?", {hotelId_});
                    c.exec("DELETE FROM Hotels WHERE Hotel_id = ?", {hotelId_});
                    tx.commit();
                });
            }
            // Throwing skips the close below, so the dialog stays open, and the administrator's
            // login for this hotel is not ended.
            throw web::UserError("The hotel could not be set up: " + error, "تعذر إعداد الفندق: " + error);
        }
        WriteAppLog("Hotel list: hotel " + std::to_string(hotelId_) + " set up with its administrator " +
                    LogUserName(user) + (inherits ? ", the database's administrator" : ""));
    }
    // The administrator's login at hotel 0 was for this hotel; another one takes the password again,
    // nor does the session's own user inherit it.
    if (isNew_) EndDatabaseAdministratorHotel(m);
    close(web::mrOk);
}

// Each cancel restarts the session, whether a new or a stored hotel was open.
void THotelList::btnCancelClick() {
    // A cancelled first start begins again at the main page.
    UniMainModule().RestartSession();
    close(web::mrCancel);
}

bool OpenHotelList(int HotelId, const std::string& /*HotelName*/, const std::string& HotelPass) {
    // Checked before the dialog is made, so that a refusal leaves no dialog behind.
    const THotelRow row = ReadHotelForOpen(HotelId, HotelPass);
    auto& dlg = web::session().instance<THotelList>();
    dlg.Load(row);
    // If the dialog is already on screen, Load has refreshed it in place and no second modal is
    // opened. The callback is empty because btnSaveClick finishes its work before closing.
    if (!dlg.showing()) web::showModal(dlg, [](THotelList&, int) {});
    return false;
}

void RegisterHotelList() {
    // The lambda drops OpenHotelList's result, which is the same on every return.
    SetHotelListOpener([](int HotelId, const std::string& Name, const std::string& Password) {
        OpenHotelList(HotelId, Name, Password);
    });
}

VW_CATALOGUE_FORM(THotelList, [] { web::showModal(web::session().instance<THotelList>(), {}); });
