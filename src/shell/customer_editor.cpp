/*
 * Edits one customer of the current hotel in a modal form over the data set dsCust. The openers
 * check the rights and call LoadCustomer, which shows the stored row or starts a new one. Each
 * field change passes through switchTwin; a post then runs beforePost with identityCheck, apply
 * for the SQL, and afterPost for the log and the caller's callback, and a refusal on the way is
 * thrown. Pictures are files in a folder of their own, and the row keeps only their names. The
 * flag switching_ marks changes made by the code, so they neither count as typing nor trigger
 * further conversions.
 */
#include "shell/customer_editor.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "foundation/typed_fields.h"
#include "session/change_journal.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "shell/customer_helpers.h"
#include "shell/form_setup.h"
#include "shell/image_forms.h"
#include "shell/master_data.h"
#include "shell/pickers.h"

namespace {

// One key serves the Open, Add and Edit checks, the binding of the screen and the data set, so the
// same set of rights governs them all.
constexpr const char* kCustomerEditScreen = "Cust_Edit";

// Shown by beforePost for a name that is empty after trimming. The four messages after it appear
// only when UseSCTH is set.
constexpr TLangText kIncorrectName{"Incorrect customer name", "اسم العميل غير صحيح"};
constexpr TLangText kNeedGender{"You must enter Gender", "يجب ادخال جنس  العميل"};
constexpr TLangText kNeedBirthDate{"You must enter date of birth", "يجب ادخال تاريخ الميلاد"};
constexpr TLangText kNeedCustomerType{"you must select Customer type", "يجب ادخال نوع العميل"};
constexpr TLangText kNeedPurpose{"you must select purpose of visit", "يجب اختيار غرض الزيارة"};
// Our own.
constexpr TLangText kTooLong{"This text is too long: ", "هذا النص أطول من المسموح: "};
// Ends in a colon because apply passes the database's own error text along as the detail.
constexpr TLangText kCustomerNotSaved{"The customer was not saved: ", "لم يتم حفظ بيانات النزيل: "};
constexpr TLangText kNotANumber{"Incorrect number.", "رقم غير صحيح."};
constexpr TLangText kBadPicture{"Please choose a picture file (PNG, JPEG, GIF or BMP).",
                                "من فضلك اختر ملف صورة (PNG أو JPEG أو GIF أو BMP)."};
// The limit is written out in both texts, while the code tests kMaxPictureBytes; whoever changes
// one must change the other.
constexpr TLangText kPictureTooLarge{"The picture is larger than 10 MB.", "حجم الصورة أكبر من 10 ميجابايت."};
constexpr TLangText kPictureNotKept{"The picture could not be kept.", "تعذر حفظ الصورة."};
constexpr TLangText kCustomerGone{"Another user has deleted this customer.", "قام مستخدم آخر بحذف هذا العميل."};

// The text columns the editor writes and their widths.
struct TextColumn {
    const char* Field;
    // Counted in characters, not bytes: beforePost compares it with utf8Length.
    int Width;
    // Names the field in the "too long" message; the caption on the form is set separately in the
    // constructor.
    TLangText Label;
};
// beforePost checks these columns before every save. Where a column has an edit box, its
// setMaxLength in the constructor repeats the width given here, so the two change together. Photo
// has no box, and this is its only length check.
constexpr TextColumn kTextColumns[] = {
    {"Cust_name", 60, {"Cust. name :", "اسم النزيل :"}},
    {"Cust_Email", 200, {"Cust. Email :", "البريد الإلكتروني :"}},
    {"ID_office", 50, {"Office :", "جهة الإصدار :"}},
    {"SP_name", 60, {"Sponsor name :", "اسم الكفيل :"}},
    {"SP_address", 60, {"Sponsor address :", "عنوان الكفيل :"}},
    {"SP_Phone", 15, {"Sponsor Phone :", "هاتف الكفيل :"}},
    {"Phone_1", 15, {"Phone numbers :", "أرقام الهواتف :"}},
    {"Phone_2", 15, {"Phone numbers :", "أرقام الهواتف :"}},
    {"Phone_3", 15, {"Phone numbers :", "أرقام الهواتف :"}},
    {"Address", 60, {"Cust. address :", "عنوان النزيل :"}},
    {"Photo", 254, {"Customer ID photo", "صورة الهوية"}},
    {"Comp_name", 60, {"Company  :", "الشركة :"}},
    {"Comp_Phone_1", 15, {"Company Phone  :", "هاتف الشركة :"}},
    {"Comp_Address", 60, {"Company adress :", "عنوان الشركة :"}},
};

// The columns an update writes. The ledger totals (Debits, Credits), the creating user and the
// group and company links belong to other parts of the program and are left as they are stored.
const std::vector<std::string>& updatedColumns() {
    // Built on the first call and reused. The names are joined into the UPDATE text as they stand,
    // so only literal column names belong here. An insert does not use the list; it writes every
    // field that is not null.
    static const std::vector<std::string> cols = {
        "Cust_id",    "Cust_name",    "Cust_Email",   "Gender",         "Birth_Date",       "Birth_DateH", "ID_type",
        "ID_number",  "ID_date",      "ID_dateH",     "ID_Exp_Date",    "ID_Exp_DateH",     "ID_office",   "SP_name",
        "SP_address", "SP_Phone",     "National_id",  "Job_id",         "Religion_id",      "Phone_1",     "Phone_2",
        "Phone_3",    "Address",      "Is_blocked",   "Remarks",        "Acc_Cust_ID",      "IS_Company",  "Photo",
        "Comp_name",  "Comp_Phone_1", "Comp_Address", "CustomerTypeId", "PurposeOfVisit_ID"};
    return cols;
}

// The Gregorian date fields and their Hijri twins.
constexpr std::array<std::pair<const char*, const char*>, 3> kDatePairs = {{
    {"ID_date", "ID_dateH"},
    {"ID_Exp_Date", "ID_Exp_DateH"},
    {"Birth_Date", "Birth_DateH"},
}};

// Characters a phone number may hold.
constexpr const char* kPhoneChars = "0123456789+-() ";

// Counts characters by skipping UTF-8 continuation bytes, whose top two bits are 10. The Arabic
// word "اسم" takes six bytes, three of them continuation bytes, and so counts as 3. A byte count
// would refuse Arabic names at half the allowed width.
std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Tells switchTwin which columns must not keep typed text. A type that is not named here counts as
// text and is left as typed.
bool isNumeric(db::ColumnType t) {
    switch (t) {
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt:
        case db::ColumnType::Float:
        case db::ColumnType::Money: return true;
        default: return false;
    }
}

// Turns a missing connection into a message for the user, so that apply can work with a reference.
// afterPost tests the pointer itself instead, because by then the customer is saved and only the
// log entry would be lost.
db::Connection& customerConnection() {
    db::Connection* c = UniMainModule().Conn.Connection();
    if (!c) throw web::UserError("The database is not connected.", "قاعدة البيانات غير متصلة.");
    return *c;
}

// "<start folder>files/Photos/": the guests' ID photos and the hotel's logo, owner-only. Pictures
// kept before it existed lie in "files/" beside the configuration and are still found there.
std::filesystem::path photoFolder() {
    return std::filesystem::path(UniMainModule().StartFolder) / "files" / "Photos";
}
std::filesystem::path legacyPhotoFolder() {
    return std::filesystem::path(UniMainModule().StartFolder) / "files";
}

// A stored picture name is a plain file name; anything else is not looked up.
bool isPlainFileName(const std::string& name) {
    // The name is joined to a folder path, so it must not lead out of that folder: "../a.png"
    // fails on the slash, and ".." alone would name the parent. A zero character is refused
    // because file functions would cut the name there.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// The rows of a code table as (key, name) pairs in the session's language.
std::vector<std::pair<db::Variant, std::string>> codeItems(const std::string& sql, const db::Params& params) {
    // The query must deliver the columns Code, Name_a and Name_e, under an alias where the table
    // calls them something else. If no recordset opens, the list is simply empty.
    std::vector<std::pair<db::Variant, std::string>> items;
    std::optional<db::Recordset> rs = OpenMainRecordset(UniMainModule(), sql, params);
    if (!rs) return items;
    const bool arabic = SessionIsRTL();
    for (rs->first(); !rs->eof(); rs->next()) {
        std::string name = FieldAsStrSafe(*rs, arabic ? "Name_a" : "Name_e");
        // An item without a name in the session's language shows the other one rather than a blank
        // line.
        if (name.empty()) name = FieldAsStrSafe(*rs, arabic ? "Name_e" : "Name_a");
        items.emplace_back(db::Variant(FieldAsIntSafe(*rs, "Code")), std::move(name));
    }
    return items;
}

}  // namespace

// ---- Date edit ---------------------------------------------------------------------------------------

void TCustDateEdit::applyInput(const web::Json& v) {
    // An emptied date box means "no date", which the row stores as 0, so the base class is not
    // asked to read an empty text. A read-only box skips this branch, so blank input cannot clear
    // it here.
    if (v.is_string() && Trim(v.get<std::string>()).empty() && prop("readOnly") != true) {
        clearDate();
        writeField(db::Variant(0));
        return;
    }
    // Set again before each input is read, so that the base class works with the session's current
    // direction.
    Field.RightToLeft = SessionIsRTL();
    Tx11DateEdit::applyInput(v);
}

// The counterpart of applyInput: a stored 0 is shown as an empty box and never reaches the base
// class as a date.
void TCustDateEdit::showField(const db::Variant& v) {
    if (v.toInt() == 0) {
        clearDate();
        return;
    }
    Tx11DateEdit::showField(v);
}

// ---- Pictures ----------------------------------------------------------------------------------------

std::string KeepUploadedPicture(const web::UploadedFile& file) {
    namespace fs = std::filesystem;
    // Tested before the file is read, because the next step loads all of it into memory.
    if (file.size > kMaxPictureBytes) RefuseWith(kPictureTooLarge);
    // The bytes decide, not the name the browser gave: what is kept is what was checked.
    const std::string bytes = TImgCtrl::LoadFileToStream(file.path.string());
    const std::string ext = PictureFileExtension(bytes);
    // No extension means that the content was not recognised as one of the picture types.
    if (ext.empty()) RefuseWith(kBadPicture);
    const fs::path folder = photoFolder();
    // A fresh name for each upload keeps one picture from overwriting another and keeps the
    // browser's file name off the disk.
    const std::string name = NewGuidFileName(ext);
    // Every step below reports through this one code and runs only while it is clear, so all
    // failures meet in the single clean-up at the end.
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Applied on each upload, so a folder that already existed with wider permissions is narrowed
    // too.
    if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (!ec) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the stream is tested: buffered bytes may reach the disk only now, so a
        // full disk can show up as late as this.
        out.close();
        if (!out) ec = std::make_error_code(std::errc::io_error);
    }
    if (!ec)
        fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) {
        // The technical reason is kept for the maintainer, while the user gets only the general
        // message.
        UniMainModule().KeepError("KeepUploadedPicture", ec.message());
        // A separate code, because the file may not exist at all if the folder could not be made;
        // a failed removal must not hide the refusal that follows.
        std::error_code ignored;
        fs::remove(folder / name, ignored);
        RefuseWith(kPictureNotKept);
    }
    return name;
}

// Returns an empty path when the name is not plain or neither folder holds such a file, so callers
// test for empty instead of catching errors.
std::filesystem::path StoredPicturePath(const std::string& name) {
    if (!isPlainFileName(name)) return {};
    std::error_code ec;
    // The photo folder is searched first, so it wins if both folders hold the same name.
    for (const auto& folder : {photoFolder(), legacyPhotoFolder()})
        if (std::filesystem::is_regular_file(folder / name, ec)) return folder / name;
    return {};
}

// An empty name or a file already gone is no error, so callers can pass the old value of Photo
// without testing it. A removal that fails is ignored as well; the row no longer names the file by
// then.
void DeleteStoredPicture(const std::string& name) {
    const std::filesystem::path stored = StoredPicturePath(name);
    if (stored.empty()) return;
    std::error_code ec;
    std::filesystem::remove(stored, ec);
}

// Without a stored file the image is cleared; otherwise the picture of the customer shown before
// would stay on the screen.
void ShowStoredPicture(web::Image& image, const std::string& name) {
    const std::filesystem::path stored = StoredPicturePath(name);
    if (stored.empty())
        image.setUrl("");
    else
        image.showCopy(stored);
}

// ---- Openers -----------------------------------------------------------------------------------------

namespace {

// A number of 0 or below is answered without a query. The same number in another hotel does not
// count.
bool customerExists(db::Currency custId) {
    TUniMainModule& m = UniMainModule();
    return custId > db::Currency() &&
           MainDCount(m, "Customers", "(Hotel_ID = ?) and (Cust_id = ?)", {m.CurrentHotelID, custId}) > 0;
}

// The opener's rule: "Open", and "Add" for a new customer (a number not above 0 or one the hotel
// does not hold).
bool mayOpenEditor(db::Currency custId) {
    if (!SessionHasUser()) return false;
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kCustomerEditScreen, kActionOpen)) return false;
    // The lookup comes first, so a user without Add can still open a stored customer. For CustId 0
    // the lookup is false at once and the Add right decides.
    return customerExists(custId) || m.CheckPermission(kCustomerEditScreen, kActionAdd);
}

}  // namespace

void OpenCustEdit(db::Currency CustId, TCustEditResult OnResult) {
    if (!mayOpenEditor(CustId)) return;
    auto& f = web::create<TCusTuniEdit>();
    f.bindScreen(kCustomerEditScreen);
    // afterPost calls this after each successful save, so it can run several times while the form
    // is open, and not at all if nothing is saved.
    f.OnResult = std::move(OnResult);
    f.LoadCustomer(CustId);
    web::showModal(f, [](TCusTuniEdit&, int) {});
}

// Returns false whether or not the form was opened. The outcome arrives through OnClose, which
// gets the form and its modal result.
bool OpenCustEditProc(TCustEditClose OnClose, db::Currency CustId) {
    if (!mayOpenEditor(CustId)) return false;
    auto& f = web::create<TCusTuniEdit>();
    f.bindScreen(kCustomerEditScreen);
    f.LoadCustomer(CustId);
    web::showModal(f, [OnClose = std::move(OnClose)](TCusTuniEdit& form, int result) {
        if (OnClose) OnClose(form, result);
    });
    return false;
}

// ---- Form --------------------------------------------------------------------------------------------

TCusTuniEdit::TCusTuniEdit()
    : Fx("Fx", "CusTuniEdit",
         {{1, "Duplicate record. The customer number already exists.", "سجل مكرر. رقم العميل موجود بالفعل."},
          {2, "Incorrect customer name.", "اسم العميل غير صحيح."},
          {3, "Incorrect identity type.", "نوع إثبات الهوية غير صحيح."},
          {4, "Incorrect identity number.", "رقم إثبات الهوية غير صحيح."},
          {5, "Identity information belongs to someone else.", "بيانات إثبات الهوية تخص شخص مختلف."},
          {6, "Identity information belongs to someone else, retrieve old customer ?",
           "بيانات إثبات الهوية تخص شخص مختلف ، تحميل بيانات العميل القديم؟"},
          {7, "Duplicate customer name, retrieve old customer ?", "يوجد عميل بنفس الاسم، تحميل بيانات العميل القديم؟"},
          {8, "Attempt to delete item's photo.", "سيتم إلغاء صورة الصنف."},
          {10, "Please check [link to accounts] link to accounts.",
           "من فضلك راجع (خيارات الربط بالمحاسبة) في شاشة الربط بالحسابات المالية."}}) {
    using web::tr;
    setCaption(tr("Customer details", "بيانات نزيل"));
    setSize(900, 700);
    setLayout(web::Layout::Column, 8, 10);

    pc.setFlex(1);
    tsData.setCaption(tr("Customer data", "بيانات النزيل"));
    tsPhoto.setCaption(tr("Customer ID photo", "صورة الهوية"));
    tsData.setLayout(web::Layout::Column);
    sbData.setLayout(web::Layout::Column, 8, 8).setFlex(1);

    PMain.setLayout(web::Layout::Row, 12);
    xCust_id.setLabel(tr("Record no.:", "رقم السجل :"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(12)
        .setWidth(110);
    xCust_name.setLabel(tr("Cust. name :", "اسم النزيل :")).setMaxLength(60).setFlex(1);
    chIs_blocked.setCaption(tr("Inactive", "موقوف"));
    chIS_Company.setCaption(tr("Group Leader", "رئيس مجموعة"));

    auto group = [](web::GroupBox& g, const char* english, const char* arabic) {
        g.setCaption(tr(english, arabic)).setLayout(web::Layout::Wrap, 12, 8);
    };
    group(gbIdentity, "Identity", "الهوية");
    group(gbContact, "Contact", "الاتصال");
    group(gbSponsor, "Sponsor and company", "الكفيل والشركة");
    group(gbOther, "Other data", "بيانات أخرى");

    cbID_type.setLabel(tr("ID card type :", "نوع الهوية :")).setWidth(180);
    xID_number.setLabel(tr("ID number :", "رقم الهوية :"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(14)
        .setWidth(170);
    xID_office.setLabel(tr("Office :", "جهة الإصدار :")).setMaxLength(50).setWidth(200);
    xID_date.setLabel(tr("Issue date G", "تاريخ الإصدار م")).setWidth(130);
    xID_dateH.setLabel(tr("Issue date H", "تاريخ الإصدار هـ")).setWidth(130);
    xID_Exp_Date.setLabel(tr("ID Exp. date G", "تاريخ الانتهاء م")).setWidth(130);
    xID_Exp_DateH.setLabel(tr("ID Exp. date H", "تاريخ الانتهاء هـ")).setWidth(130);
    cbNational_id.setLabel(tr("Nationality :", "الجنسية :")).setWidth(180);
    cbReligion_id.setLabel(tr("Religion:", "الديانة :")).setWidth(150);
    cbGender.setLabel(tr("Gender :", "الجنس :")).setWidth(170);
    xBirth_Date.setLabel(tr("Birth date G", "تاريخ الميلاد م")).setWidth(130);
    xBirth_DateH.setLabel(tr("Birth date H", "تاريخ الميلاد هـ")).setWidth(130);
    cbJob_id.setLabel(tr("Job :", "المهنة :")).setWidth(180);

    // The limit of 15 is the width kTextColumns gives each of these five columns.
    for (web::Edit* phone : {&xPhone_1, &xPhone_2, &xPhone_3, &xSP_Phone, &xComp_Phone_1})
        phone->setKeyChars(kPhoneChars).setMaxLength(15).setWidth(140);
    xPhone_1.setLabel(tr("Phone numbers :", "أرقام الهواتف :"))
        .setHint(tr("This number receives the SMS notices", "هذا الرقم تصله رسائل SMS"));
    xPhone_2.setLabel(" ");
    xPhone_3.setLabel(" ");
    xCust_Email.setLabel(tr("Cust. Email :", "البريد الإلكتروني :")).setMaxLength(200).setWidth(260);
    xAddress.setLabel(tr("Cust. address :", "عنوان النزيل :")).setMaxLength(60).setWidth(300);

    xSP_name.setLabel(tr("Sponsor name :", "اسم الكفيل :")).setMaxLength(60).setWidth(240);
    xSP_address.setLabel(tr("Sponsor address :", "عنوان الكفيل :")).setMaxLength(60).setWidth(240);
    xSP_Phone.setLabel(tr("Sponsor Phone :", "هاتف الكفيل :"));
    xComp_name.setLabel(tr("Company  :", "الشركة :")).setMaxLength(60).setWidth(240);
    xComp_Phone_1.setLabel(tr("Company Phone  :", "هاتف الشركة :"));
    xComp_Address.setLabel(tr("Company adress :", "عنوان الشركة :")).setMaxLength(60).setWidth(240);

    cbCustomerTypeId.setLabel(tr("Customer type :", "نوع العميل :")).setWidth(200);
    cbPurposeOfVisit_ID.setLabel(tr("Purpose of visit :", "غرض الزيارة :")).setWidth(200);
    xAcc_Cust_ID.setLabel(tr("Cust. account :", "حساب العميل :"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(4)
        .setWidth(100);
    btnAccount.setCaption("...").setHint(tr("Choose the account", "اختيار الحساب"));
    xRemarks.setLabel(tr("Remarks :", "ملاحظات :")).setHeight(70);

    tsPhoto.setLayout(web::Layout::Column, 8, 8);
    PPhotoTools.setLayout(web::Layout::Row, 8);
    // This only narrows the browser's file dialog. What is accepted is decided by
    // KeepUploadedPicture from the content.
    btnBrowse.setCaption(tr("Browse", "استعراض")).setAccept(kPictureUploadAccept);
    btnDelPhoto.setCaption(tr("Del Photo", "حذف الصورة"));
    btnScan.setCaption(tr("Scan ", "مسح ضوئي")).setVisible(false);
    imgPhoto.setFlex(1).setFit("contain");

    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnSave.setCaption(tr("Save", "حفظ")).setWidth(96);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setWidth(96);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(96);
    SetupForm(*this, {&Fx});
    for (TCustDateEdit* d : {&xID_date, &xID_dateH, &xID_Exp_Date, &xID_Exp_DateH, &xBirth_Date, &xBirth_DateH})
        d->Field.RightToLeft = SessionIsRTL();

    // Data set.
    dsCust._ScreenKey = kCustomerEditScreen;
    dsCust.Name = "dsCust";
    dsCust.OwnerName = "CusTuniEdit";
    // Fills in the defaults of a new customer. With switching_ set, the handler for field changes
    // neither marks the record as touched nor converts dates that are all 0 anyway.
    dsCust.onNewRecord = [this](web::DataSet& d) {
        TUniMainModule& m = UniMainModule();
        switching_ = true;
        d.setField("Hotel_id", m.CurrentHotelID);
        // Only a proposal for display: beforePost takes the number anew, and apply does so once
        // more under the lock.
        d.setField("Cust_id",
                   FieldAsCurrSafe(MainGetNextID(m, "Customers", "Cust_id", "(Hotel_ID = ?)", {m.CurrentHotelID})));
        // Codes and dates use 0 for "nothing chosen"; the required-field checks in beforePost
        // compare with 0.
        for (const char* f : {"Is_blocked", "IS_Company", "Gender", "ID_type", "National_id", "Job_id", "Religion_id",
                              "Birth_Date", "Birth_DateH", "ID_date", "ID_dateH", "ID_Exp_Date", "ID_Exp_DateH",
                              "CustomerTypeId", "PurposeOfVisit_ID"})
            d.setField(f, 0);
        // The identity number and the account stay empty (0 when stored) until typed.
        for (const char* f : {"Debits", "Credits", "Group_Cust_ID", "Comp_id"}) d.setField(f, db::Currency());
        // Records who created the customer. updatedColumns leaves the column out, so later edits
        // by other users do not change it.
        d.setField("User_id", m.CurrentUserID());
        switching_ = false;
        // From here on only the user's own changes count. btnCloseClick uses this to drop a new
        // record nobody typed into.
        touched_ = false;
    };
    // Runs for changes by the code as well as by the user; switching_ tells them apart.
    dsCust.onFieldChange = [this](web::DataSet&, std::string_view field) {
        if (!switching_) touched_ = true;
        switchTwin(field);
    };
    dsCust.beforePost = [this](web::DataSet&) { beforePost(); };
    dsCust.onApply = [this](web::DataSet&, web::UpdateKind kind) { apply(kind); };
    dsCust.afterPost = [this](web::DataSet&) { afterPost(); };
    dsCust.afterScroll = [this](web::DataSet&) { showState(); };
    dsCust.afterEdit = [this](web::DataSet&) { showState(); };
    dsCust.afterInsert = [this](web::DataSet&) { showState(); };
    dsCust.afterCancel = [this](web::DataSet&) { showState(); };
    bindEditButtons(dsCust, {.edit = {&btnSave}, .cancel = {&btnCancel}});

    // A control added here also needs its column in updatedColumns, or an update would leave the
    // edited value out of the SQL.
    auto bind = [this](auto& control, const char* field) { control.bind(dsCust, field); };
    bind(xCust_id, "Cust_id");
    bind(xCust_name, "Cust_name");
    bind(chIs_blocked, "Is_blocked");
    bind(chIS_Company, "IS_Company");
    bind(cbID_type, "ID_type");
    bind(xID_number, "ID_number");
    bind(xID_office, "ID_office");
    bind(xID_date, "ID_date");
    bind(xID_dateH, "ID_dateH");
    bind(xID_Exp_Date, "ID_Exp_Date");
    bind(xID_Exp_DateH, "ID_Exp_DateH");
    bind(cbNational_id, "National_id");
    bind(cbReligion_id, "Religion_id");
    bind(cbGender, "Gender");
    bind(xBirth_Date, "Birth_Date");
    bind(xBirth_DateH, "Birth_DateH");
    bind(cbJob_id, "Job_id");
    bind(xPhone_1, "Phone_1");
    bind(xPhone_2, "Phone_2");
    bind(xPhone_3, "Phone_3");
    bind(xCust_Email, "Cust_Email");
    bind(xAddress, "Address");
    bind(xSP_name, "SP_name");
    bind(xSP_address, "SP_address");
    bind(xSP_Phone, "SP_Phone");
    bind(xComp_name, "Comp_name");
    bind(xComp_Phone_1, "Comp_Phone_1");
    bind(xComp_Address, "Comp_Address");
    bind(cbCustomerTypeId, "CustomerTypeId");
    bind(cbPurposeOfVisit_ID, "PurposeOfVisit_ID");
    bind(xAcc_Cust_ID, "Acc_Cust_ID");
    bind(xRemarks, "Remarks");

    btnSave.onClick = [this] { btnSaveClick(); };
    btnCancel.onClick = [this] { btnCancelClick(); };
    btnClose.onClick = [this] { btnCloseClick(); };
    btnAccount.onClick = [this] { btnAccountClick(); };
    btnDelPhoto.onClick = [this] { btnDelPhotoClick(); };
    btnBrowse.onUpload = [this](const web::UploadedFile& file) { PhotoUploaded(file); };

    // Done while the form is built, so the lists are there before LoadCustomer puts a row with its
    // codes on the screen.
    fillCodeLists();
}

// If settleChanges returns false, the form stays open. showing() is asked afterwards, so a form
// that has meanwhile gone is not closed a second time.
void TCusTuniEdit::closeRequested() {
    // The close box is no way around the question; past it the editor leaves as "Close" does, handing
    // the customer back.
    if (settleChanges() && showing()) btnCloseClick();
}

void TCusTuniEdit::fillCodeLists() {
    // Several code lists share the table Lists and are told apart by List_Id, within one hotel.
    const std::string lists =
        "SELECT Item_Id AS Code, Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = ? ORDER BY Item_Id";
    const int h = TryUniMainModule() ? shell::hotel() : 0;
    // The List_Id values are fixed: 2 religions, 3 nationalities, 4 identity types, 7 jobs and 8
    // genders.
    cbReligion_id.setItems(codeItems(lists, {h, 2}));
    cbNational_id.setItems(codeItems(lists, {h, 3}));
    cbID_type.setItems(codeItems(lists, {h, 4}));
    cbJob_id.setItems(codeItems(lists, {h, 7}));
    cbGender.setItems(codeItems(lists, {h, 8}));
    // Customer types and purposes of visit have tables of their own and are not filtered by hotel.
    // The aliases give codeItems the column names it reads.
    cbCustomerTypeId.setItems(codeItems(
        "SELECT CustomerTypeId AS Code, CustomerTypeNameAr AS Name_a, CustomerTypeNameEn AS Name_e FROM CustomerTypes "
        "ORDER BY CustomerTypeId",
        {}));
    cbPurposeOfVisit_ID.setItems(
        codeItems("SELECT PurposeOfVisit_ID AS Code, PurposeOfVisit_Ar AS Name_a, PurposeOfVisit_En AS Name_e FROM "
                  "PurposeOfVisit ORDER BY PurposeOfVisit_ID",
                  {}));
}

// Called by the openers, and again by loadOther to put another customer into the same open form.
void TCusTuniEdit::LoadCustomer(db::Currency custId) {
    TUniMainModule& m = UniMainModule();
    // Stays at the requested number, for example 0 for a new customer, until afterPost stores the
    // saved one.
    custId_ = custId;
    pc.setActivePage(0);
    OpenMainDataSet(m, dsCust, "dsCust",
                    "Select * From Customers where (Hotel_ID = ?) and (Cust_id = ?) Order By Cust_id",
                    {m.CurrentHotelID, custId}, false);
    if (!dsCust.active()) return;  // the opener has shown why
    // No row for this number, as with 0, means a new customer; the append runs onNewRecord.
    if (dsCust.isEmpty()) dsCust.append();
    showState();
}

// ---- State of the form -----------------------------------------------------------------------------

void TCusTuniEdit::showState() {
    // Called after each load, scroll, edit, insert, cancel and save, so buttons and photo follow
    // the record. Without an open data set there is nothing to read.
    if (!dsCust.active()) return;
    const bool inserting = dsCust.state() == web::DataState::Insert;
    tsData.setEnabled(!dsCust.isEmpty());

    // The number names the customer in bills and vouchers, which keep it; a new row takes the next
    // free number when it is saved.
    bool locked = inserting;
    // The counts are not narrowed to this customer: a single bill of the hotel, or a single
    // voucher, locks the number of every customer.
    if (!locked && !dsCust.isEmpty()) {
        TUniMainModule& m = UniMainModule();
        locked = MainDCount(m, "Bills_a", "(Hotel_ID = ?)", {m.CurrentHotelID}) > 0 || MainDCount(m, "Vouchers") > 0;
    }
    xCust_id.setReadOnly(locked);

    const bool link = UniMainModule().SetupData.LinkToAccounts;
    xAcc_Cust_ID.setEnabled(link);
    btnAccount.setEnabled(link);

    // A new record has a proposed number but no stored row yet, so it does not count as saved and
    // cannot take a photo.
    const bool saved = !inserting && !dsCust.isEmpty() && FieldAsCurrSafe(dsCust.field("Cust_id")) > db::Currency();
    // A photo is part of the row: without Edit there is nothing to send or delete.
    const bool mayEdit = saved && UniMainModule().CheckPermission(kCustomerEditScreen, kActionEdit);
    btnBrowse.setEnabled(mayEdit);
    btnDelPhoto.setEnabled(mayEdit && !FieldAsStrSafe(dsCust.field("Photo")).empty());
    showPhoto();
}

void TCusTuniEdit::showPhoto() {
    ShowStoredPicture(imgPhoto, dsCust.active() && !dsCust.isEmpty() ? FieldAsStrSafe(dsCust.field("Photo")) : "");
}

// Keeps each Gregorian date and its Hijri twin in step, whichever of them changes. Setting the
// twin raises a field change of its own; without the switching_ test, the two would keep
// converting each other.
void TCusTuniEdit::switchTwin(std::string_view field) {
    if (switching_ || !dsCust.editing()) return;
    // Numbers typed into text edits are kept as numbers.
    const db::ColumnInfo& info = dsCust.fieldInfo(field);
    const db::Variant& v = dsCust.field(field);
    // An edit box may deliver text for a numeric column. It is converted first, because the date
    // step below reads the field again and needs the number.
    if (v.textPtr() && isNumeric(info.type)) {
        switching_ = true;
        try {
            dsCust.setField(field, web::parseFieldText(info, *v.textPtr()));
        } catch (const std::invalid_argument&) {
            // Text that is no number is not kept: the field becomes null before the refusal.
            dsCust.setField(field, db::Variant());
            // Reset before the refusal throws; left set, it would make all later typing look like
            // changes by the code.
            switching_ = false;
            RefuseWith(kNotANumber);
        }
        switching_ = false;
    }
    // At most one pair matches. A change to Birth_Date fills Birth_DateH, one to Birth_DateH fills
    // Birth_Date, and a field that is no date passes through untouched.
    for (auto [gregorian, hijri] : kDatePairs) {
        const bool isG = SameText(field, gregorian);
        if (!isG && !SameText(field, hijri)) continue;
        const int date = FieldAsIntSafe(dsCust.field(field));
        switching_ = true;
        // A cleared date clears its twin too; 0 is not a date that could be converted.
        dsCust.setField(isG ? hijri : gregorian, date == 0 ? 0 : SwitchCalendarDate(date));
        switching_ = false;
    }
}

// ---- Saving ------------------------------------------------------------------------------------------

void TCusTuniEdit::beforePost() {
    TUniMainModule& m = UniMainModule();
    // Remembered here because identityCheck and afterPost need it, and after the post the state no
    // longer says Insert.
    inserting_ = dsCust.state() == web::DataState::Insert;
    switching_ = true;
    // Refreshes the proposal, which may be old if the form has been open for a while.
    if (inserting_)
        dsCust.setField(
            "Cust_id", FieldAsCurrSafe(MainGetNextID(m, "Customers", "Cust_id", "(Hotel_ID = ?)", {m.CurrentHotelID})));
    const std::string name = Trim(FieldAsTextSafe2(dsCust.field("Cust_name")));
    if (name.empty()) {
        switching_ = false;
        RefuseWith(kIncorrectName);
    }
    // The trimmed name goes back into the row, so the search for a customer of the same name
    // compares it without stray blanks.
    dsCust.setField("Cust_name", name);
    switching_ = false;

    // The limits of the edit boxes cover only typing; this also covers values set by the code and
    // stored ones.
    for (const TextColumn& c : kTextColumns)
        if (utf8Length(FieldAsTextSafe2(dsCust.field(c.Field))) > static_cast<std::size_t>(c.Width))
            RefuseWith(kTooLong, web::tr(c.Label.English, c.Label.Arabic));

    // These four fields may stay empty unless UseSCTH is set. The first missing one is reported.
    if (m.SetupData.UseSCTH) {
        if (FieldAsIntSafe(dsCust.field("Gender")) == 0) RefuseWith(kNeedGender);
        if (FieldAsIntSafe(dsCust.field("Birth_Date")) == 0) RefuseWith(kNeedBirthDate);
        if (FieldAsIntSafe(dsCust.field("CustomerTypeId")) == 0) RefuseWith(kNeedCustomerType);
        if (FieldAsIntSafe(dsCust.field("PurposeOfVisit_ID")) == 0) RefuseWith(kNeedPurpose);
    }
    // Comes last because it may ask the user questions and even load another customer; the plain
    // refusals should be settled before that.
    identityCheck();
}

// Checks in turn the number, the identity document and the name. The first two can stop the save,
// while a shared name only leads to an offer.
void TCusTuniEdit::identityCheck() {
    TUniMainModule& m = UniMainModule();
    const int h = m.CurrentHotelID;
    const db::Currency id = FieldAsCurrSafe(dsCust.field("Cust_id"));
    // The row's stored number: others are compared against it, so the row never finds itself.
    const db::Currency own = inserting_ ? id : FieldAsCurrSafe(dsCust.oldValue("Cust_id"));
    auto refuseItem = [this](int item) { throw web::UserError(Fx.GetStrE(item), Fx.GetStrA(item)); };

    if (id <= db::Currency()) throw web::UserError(kNotANumber.English, kNotANumber.Arabic);
    // Matters only when a stored customer is renumbered: changing 12 to 15 is refused if 15
    // exists. For a new customer both values are equal and the query is skipped.
    if (id != own && MainDCount(m, "Customers", "(Hotel_ID = ?) and (Cust_id = ?)", {h, id}) > 0) refuseItem(1);

    const int idType = FieldAsIntSafe(dsCust.field("ID_type"));
    const db::Currency idNumber = FieldAsCurrSafe(dsCust.field("ID_number"));
    // With RestrictIdentity set, both type and number are required. Without it they may stay
    // empty, but a number that is given must still be unique.
    if (m.SetupData.RestrictIdentity) {
        if (idType == 0) refuseItem(3);
        if (idNumber <= db::Currency()) refuseItem(4);
    }
    if (idNumber > db::Currency()) {
        // Type and number are compared together, so the same digits on another type of document
        // are no conflict.
        const db::Currency other = FieldAsCurrSafe(MainDLookup(
            m, "Customers", "Cust_id", "(Hotel_ID = ?) and (ID_type = ?) and (ID_number = ?) and (Cust_id <> ?)",
            {h, idType, idNumber, own}));
        if (other > db::Currency()) {
            // Yes loads the other customer and does not come back, as loadOther throws. No reaches
            // the throw below, so a duplicate identity is not saved with either answer.
            if (web::ask(Fx.GetItem(6), web::Buttons::YesNo) == web::mrYes) loadOther(other);
            throw web::AbortEvent();
        }
    }
    // Guests may share a name: the offer to take the other one is for a name being given, to a new
    // guest or by a rename, and never for an edit of a guest that already had it, which it would drop.
    if (!inserting_ &&
        Trim(FieldAsTextSafe2(dsCust.oldValue("Cust_name"))) == FieldAsTextSafe2(dsCust.field("Cust_name")))
        return;
    const db::Currency sameName =
        FieldAsCurrSafe(MainDLookup(m, "Customers", "Cust_id", "(Hotel_ID = ?) and (Cust_name = ?) and (Cust_id <> ?)",
                                    {h, dsCust.field("Cust_name"), own}));
    // Unlike a duplicate identity, answering No here lets the save go on.
    if (sameName > db::Currency() && web::ask(Fx.GetItem(7), web::Buttons::YesNo) == web::mrYes) loadOther(sameName);
}

// Never returns normally. The typed data is dropped before the other row is loaded, and the throw
// ends the post that led here; otherwise it would carry on with the record just loaded.
void TCusTuniEdit::loadOther(db::Currency otherId) {
    dsCust.cancel();
    LoadCustomer(otherId);
    throw web::AbortEvent();
}

// Writes the posted record to Customers. Each kind runs in a transaction of its own, and a
// database error leaves before commit and reaches the user as a refusal.
void TCusTuniEdit::apply(web::UpdateKind kind) {
    TUniMainModule& m = UniMainModule();
    db::Connection& conn = customerConnection();
    auto value = [this](const std::string& col) { return dsCust.field(col); };
    try {
        if (kind == web::UpdateKind::Insert) {
            // The number is taken again under the hotel's number lock: another desk may have saved a
            // guest since the form proposed it.
            db::Transaction t(conn);
            // Must come before the number is read. If two desks both propose 41, the one that gets
            // the lock second finds 41 stored and takes 42.
            LockHotelForNumbers(conn, m.CurrentHotelID);
            switching_ = true;
            dsCust.setField("Cust_id", FieldAsCurrSafe(MainGetNextID(m, "Customers", "Cust_id", "(Hotel_ID = ?)",
                                                                     {m.CurrentHotelID})));
            switching_ = false;
            std::string names, marks;
            db::Params params;
            for (const db::ColumnInfo& c : dsCust.fields()) {
                const db::Variant& v = dsCust.field(c.name);
                // Null fields are left out of the statement, so the database fills in its own
                // default for them.
                if (v.isNull()) continue;
                // Names, marks and values grow together, one of each per field, so the n-th mark
                // always belongs to the n-th column, as in "(Hotel_id, Cust_id) VALUES (?, ?)".
                names += (names.empty() ? "" : ", ") + c.name;
                marks += marks.empty() ? "?" : ", ?";
                params.push_back(v);
            }
            conn.exec("INSERT INTO Customers (" + names + ") VALUES (" + marks + ")", params);
            t.commit();
        } else if (kind == web::UpdateKind::Update) {
            // The row is found by its stored number, because Cust_id may be among the changed
            // fields.
            const db::Currency oldId = FieldAsCurrSafe(dsCust.oldValue("Cust_id"));
            const db::Currency newId = FieldAsCurrSafe(dsCust.field("Cust_id"));
            std::string sets;
            db::Params params;
            for (const std::string& col : updatedColumns()) {
                sets += (sets.empty() ? "" : ", ") + col + " = ?";
                params.push_back(value(col));
            }
            // These fill the two marks of the WHERE clause and so must follow all the column
            // values.
            params.insert(params.end(), {m.CurrentHotelID, oldId});
            // Covers both updates, so the reservations cannot be left with a number that the
            // customer no longer has.
            db::Transaction t(conn);
            conn.exec("UPDATE Customers SET " + sets + " WHERE Hotel_id = ? AND Cust_id = ?", params);
            // The hotel's reservations follow a renumbered customer; nothing else keeps the number
            // while it may still change.
            if (newId != oldId && custId_ != db::Currency())
                conn.exec("UPDATE Reservations SET Cust_id = ? WHERE Hotel_id = ? AND Cust_id = ?",
                          {newId, m.CurrentHotelID, oldId});
            t.commit();
        }
    } catch (const db::Error& e) {
        RefuseWith(kCustomerNotSaved, e.what());
    }
}

// Runs once the row is stored, so nothing in here may turn the save into a failure.
void TCusTuniEdit::afterPost() {
    TUniMainModule& m = UniMainModule();
    const db::Currency id = FieldAsCurrSafe(dsCust.field("Cust_id"));
    custId_ = id;
    if (db::Connection* conn = m.Conn.Connection()) {
        try {
            // Read back from the database, so the log shows the row as stored, including columns
            // the statement did not set.
            const db::Recordset row =
                conn->query("SELECT * FROM Customers WHERE Hotel_id = ? AND Cust_id = ?", {m.CurrentHotelID, id});
            // Written out with its values because it becomes part of the logged text; it is not
            // run as a query here.
            const std::string where =
                "(Hotel_ID = " + std::to_string(m.CurrentHotelID) + ")and (cust_ID=" + id.toString() + ")";
            // A new customer is logged as an insert without a condition, a changed one as an
            // update with the condition above.
            const std::string text = GenerateDataInsertDBSQLText("Customers", row, inserting_, !inserting_,
                                                                 inserting_ ? std::string() : where, conn->engine());
            SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), m.CurrentHotelID, "Cust_Edit|" + text);
        } catch (const db::Error& e) {
            // The customer is already saved, so a failed log entry is only noted and not shown as
            // a failed save.
            m.KeepError("Cust_Edit", e.what());
        }
    }
    inserting_ = false;
    showState();
    // Comes last, so the caller finds the new number and the refreshed form in place.
    if (OnResult) OnResult(db::Variant(id));
}

// ---- Buttons -----------------------------------------------------------------------------------------

void TCusTuniEdit::btnSaveClick() {
    // A refusal in beforePost or apply is thrown from here, and the form stays open with the typed
    // data.
    dsCust.post();
}

void TCusTuniEdit::btnCancelClick() {
    dsCust.cancel();
    showState();
}

// Closing saves: a refused post throws before close is reached, so the form stays open and nothing
// typed is lost.
void TCusTuniEdit::btnCloseClick() {
    if (dsCust.active()) {
        // A new customer nobody typed anything into is dropped rather than refused as nameless.
        if (dsCust.state() == web::DataState::Insert && !touched_)
            dsCust.cancel();
        else
            dsCust.post();
        // After a dropped new record the set is empty, and custId_ keeps the number that was asked
        // for.
        if (!dsCust.isEmpty()) custId_ = FieldAsCurrSafe(dsCust.field("Cust_id"));
    }
    // The result is mrOk on every path that gets here, so by itself it does not tell whether
    // anything was saved.
    close(web::mrOk);
}

void TCusTuniEdit::btnAccountClick() {
    TUniMainModule& m = UniMainModule();
    // Repeats the condition under which showState enables the button, and names the setting to
    // look at.
    if (!m.SetupData.LinkToAccounts) throw web::UserError(Fx.GetStrE(10), Fx.GetStrA(10));
    PickAccount(
        [this](TAccSelect& d, int result) {
            // A cancelled dialog or one without a chosen account leaves the record untouched.
            if (result != web::mrOk || d.PickedAccId == db::Currency()) return;
            if (!dsCust.editing()) dsCust.edit();
            // Only set in the record; it is stored when the user saves.
            dsCust.setField("Acc_Cust_ID", d.PickedAccId);
        },
        m.SetupData.AccFirm_id, m.SetupData.AccYear_id);
}

void TCusTuniEdit::btnDelPhotoClick() {
    if (!dsCust.active() || dsCust.isEmpty() || FieldAsStrSafe(dsCust.field("Photo")).empty()) return;
    web::confirm(Fx.GetItem(8), [this](int answer) {
        if (answer != web::mrYes) return;
        // Read before the field is cleared, because afterwards nothing names the file any more.
        const std::string old = FieldAsStrSafe(dsCust.field("Photo"));
        if (!dsCust.editing()) dsCust.edit();
        dsCust.setField("Photo", db::Variant());
        // Saves with all the usual checks, together with any other pending changes. A refusal
        // throws here, before the file is deleted, so the stored row never loses its picture.
        dsCust.post();
        // A guest's ID photo is kept no longer than the record names it.
        DeleteStoredPicture(old);
        showPhoto();
    });
}

// Keeps the uploaded file, saves its name in the row, and only then removes the old picture. A
// failure at any step leaves the old picture in place. A new record is turned away because it has
// no stored row yet.
void TCusTuniEdit::PhotoUploaded(const web::UploadedFile& file) {
    if (!dsCust.active() || dsCust.isEmpty() || dsCust.state() == web::DataState::Insert ||
        FieldAsCurrSafe(dsCust.field("Cust_id")) <= db::Currency())
        return;
    // The right and the row first (the edit refuses without Edit, a posted row...): nothing is
    // kept for a change that cannot be saved.
    const bool wasEditing = dsCust.editing();
    if (!wasEditing) dsCust.edit();
    // A copy is needed twice: undo puts it back, and after the save it names the file to delete.
    const db::Variant oldValue = dsCust.field("Photo");
    // If the user was already editing, only the photo is put back and the other changes stay;
    // otherwise the edit begun here is cancelled. Nothing is done when the record is no longer
    // being edited, for instance after loadOther has cancelled it.
    auto undo = [&] {
        if (!dsCust.editing()) return;
        if (wasEditing)
            dsCust.setField("Photo", oldValue);
        else
            dsCust.cancel();
    };
    // Asks the database, since another user may have deleted the customer while the form was open.
    if (!customerExists(FieldAsCurrSafe(dsCust.field("Cust_id")))) {
        undo();
        RefuseWith(kCustomerGone);
    }
    std::string name;
    try {
        name = KeepUploadedPicture(file);
        dsCust.setField("Photo", name);
        // Posts the whole record, so changes the user had not saved yet go with the photo and must
        // pass the same checks.
        dsCust.post();
    } catch (...) {
        // A refused save names no new file: the copy goes with it.
        undo();
        if (!name.empty()) DeleteStoredPicture(name);
        // Passed on after the clean-up, so the user still sees why the photo was refused.
        throw;
    }
    const std::string old = FieldAsStrSafe(oldValue);
    // Only now does the stored row name the new file, so the old one can go. An empty old name is
    // ignored by DeleteStoredPicture.
    if (old != name) DeleteStoredPicture(old);
    showPhoto();
}

// Opened from the catalogue, the form starts a new customer: 0 is never a stored number, so both
// the Open and the Add right are needed.
VW_CATALOGUE_FORM(TCusTuniEdit, [] { OpenCustEdit(db::Currency()); });
