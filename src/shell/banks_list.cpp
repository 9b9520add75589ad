/*
 * Lets a user maintain the hotel's banks: a grid picks the row, and fields bound to the same data
 * set edit it. The constructor wires the buttons to dsBanks, whose own events then number a new
 * bank, check names and code before a post, guard a delete and write the row. OpenBanksList checks
 * access, binds the screen key and loads the rows before the form is shown. The account link takes
 * another path: a picker's answer is put into the row as an edit that still has to be saved.
 */
#include "shell/banks_list.h"

#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"
#include "shell/master_data.h"
#include "shell/pickers.h"

namespace {

constexpr const char* kBanksScreen = "Banks_List";

constexpr TLangText kBankNameRequired{"Please enter bank name.", "من فضلك أدخل اسم البنك."};
constexpr TLangText kLinkFirst{"Please check [link to accounts] options", "من فضلك قم بالاتصال اولا بنظام المحاسبة"};
constexpr TLangText kCodeTaken{"This bank code is already used by another bank.", "رمز البنك مستخدم بالفعل لبنك آخر."};

// These two columns together identify a row when it is written back; Bank_id is numbered per
// hotel, so it is not enough alone.
const std::vector<std::string> kBankKeys{"Hotel_id", "Bank_id"};

bool usedByVouchers(const web::DataSet& ds) {
    return MasterKeyInUse(UniMainModule(), {{"Vouchers", "Bank_id"}, {"GrVouchers", "Bank_id"}}, ds.field("Bank_id"));
}

}  // namespace

TBanksList::TBanksList() {
    setCaption(web::tr("Banks Lists", "قوائم البنوك"));
    setSize(880, 640);
    setLayout(web::Layout::Column, 8, 10);
    // Scrolling lets the body take the window's height, so the grid scrolls rather than the window.
    PBody.setLayout(web::Layout::Row, 10).setFlex(1).setScroll(true);
    grdBanks.setWidth(280);
    PDetail.setLayout(web::Layout::Column, 8).setFlex(1).setScroll(true);
    PCode.setLayout(web::Layout::Row, 12);
    xBankCode.setLabel(web::tr("Bank Code", "رمز البنك")).setMaxLength(100).setWidth(200);
    chActive.setCaption(web::tr("Active", "فعال"));
    PNames.setLayout(web::Layout::Row, 10);
    xNameA.setLabel(web::tr("Arabic  name ", "الاسم العربي")).setMaxLength(100).setFlex(1);
    xNameE.setLabel(web::tr("English name", "الاسم الإنجليزي")).setMaxLength(100).setFlex(1);
    xContact.setLabel(web::tr("Contact ", "المسؤول ")).setMaxLength(50);
    PPhones.setLayout(web::Layout::Row, 10);
    xPhone1.setLabel(web::tr("Phone Numbers ", "أرقام الهاتف ")).setMaxLength(15).setFlex(1);
    // The second number shares the first one's caption; the blank keeps the boxes in line.
    xPhone2.setLabel("\u00a0").setMaxLength(15).setFlex(1);
    xFax.setLabel(web::tr("Fax ", "الفاكس ")).setMaxLength(15).setFlex(1);
    xMobile.setLabel(web::tr("Mobile ", "الجوال ")).setMaxLength(15).setFlex(1);
    PNet.setLayout(web::Layout::Row, 10);
    xEMail.setLabel(web::tr("EMail ", "البريد الإلكتروني ")).setMaxLength(50).setFlex(1);
    xWeb.setLabel(web::tr("Web ", "الموقع ")).setMaxLength(100).setFlex(1);
    PNotes.setLayout(web::Layout::Row, 10);
    xAddress.setLabel(web::tr("Address ", "العنوان ")).setFlex(1);
    xRemarks.setLabel(web::tr("Remarks ", "ملاحظات ")).setFlex(1);
    PAccount.setLayout(web::Layout::Row, 8);
    xAccount.setLabel(web::tr("Bank account", "حساب البنك")).setDecimals(0).setReadOnly(true).setWidth(200);
    btnAccount.setCaption("....");
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnAdd.setCaption(web::tr("Add", "إضافة")).setWidth(90);
    btnDelete.setCaption(web::tr("Delete", "حذف")).setWidth(90);
    btnSave.setCaption(web::tr("Save", "حفظ")).setDefault(true).setWidth(90);
    btnCancel.setCaption(web::tr("Cancel", "إهمال")).setWidth(90);
    btnExit.setCaption(web::tr("Exit", "خروج")).setCancel(true).setWidth(90);
    SetupForm(*this);

    dsBanks._ScreenKey = kBanksScreen;
    dsBanks.Name = "Banks";
    grdBanks.setDataSet(dsBanks);
    grdBanks.addColumn("Bank_id", "#", 50);
    // The name column follows the session's language; 50 and 210 wide, the two columns take 260 of
    // the grid's 280.
    grdBanks.addColumn(SessionIsRTL() ? "name_a" : "name_e", web::tr("Bank name", "اسم البنك"), 210);
    xBankCode.bind(dsBanks, "Bank_Code");
    chActive.bind(dsBanks, "Is_active");
    xNameA.bind(dsBanks, "name_a");
    xNameE.bind(dsBanks, "name_e");
    xContact.bind(dsBanks, "Contact");
    xPhone1.bind(dsBanks, "Phone_1");
    xPhone2.bind(dsBanks, "Phone_2");
    xFax.bind(dsBanks, "Fax");
    xMobile.bind(dsBanks, "Mobile");
    xEMail.bind(dsBanks, "EMail");
    xWeb.bind(dsBanks, "WEB");
    xAddress.bind(dsBanks, "Address");
    xRemarks.bind(dsBanks, "Remarks");
    xAccount.bind(dsBanks, "Acc_Bank_ID");

    dsBanks.onNewRecord = [](web::DataSet& ds) {
        TUniMainModule& m = UniMainModule();
        const int id = Get_Next_ID(m, "Banks", "Bank_id", "(Hotel_ID = ?)", {m.CurrentHotelID});
        ds.setField("Hotel_id", m.CurrentHotelID);
        ds.setField("Bank_id", id);
        // The code starts as the bank's number, 7 giving "7", and can be typed over. If another
        // bank already uses that code, beforePost refuses the new row until it is changed.
        ds.setField("Bank_Code", std::to_string(id));
        ds.setField("Is_active", 1);
    };
    dsBanks.beforePost = [](web::DataSet& ds) {
        MasterFillNames(ds, "name_a", "name_e", kBankNameRequired);
        TUniMainModule& m = UniMainModule();
        // Leaves out the bank's own row by its stored number: bank 3 saved again with its
        // unchanged code does not count itself, while another bank of this hotel with that code
        // stops the post.
        if (MainDCount(m, "Banks", "(Hotel_ID = ?) and (Bank_Code = ?) and (Bank_id <> ?)",
                       {m.CurrentHotelID, ds.field("Bank_Code").toString(), ds.oldValue("Bank_id").toInt()}) > 0)
            RefuseWith(kCodeTaken);
    };
    dsBanks.beforeDelete = [](web::DataSet& ds) {
        // The vouchers are looked up a second time, because one naming this bank can be saved
        // while the delete question stands open.
        if (usedByVouchers(ds)) RefuseInUse();
    };
    dsBanks.onApply = [](web::DataSet& ds, web::UpdateKind kind) {
        MasterApplyRow(*UniMainModule().Conn.Connection(), ds, kind, "Banks", kBankKeys,
                       MasterTableColumns("Banks", kBankKeys));
    };
    // btnAccount sits in the group for a current row and not in the edit group, since its handler
    // starts the edit itself.
    bindEditButtons(dsBanks, {.edit = {&btnSave},
                              .cancel = {&btnCancel},
                              .browse = {&btnAdd},
                              .browseRow = {&btnDelete},
                              .row = {&btnAccount}});

    btnAdd.onClick = [this] { dsBanks.append(); };
    btnDelete.onClick = [this] { btnDeleteClick(); };
    btnSave.onClick = [this] { dsBanks.post(); };
    btnCancel.onClick = [this] { dsBanks.cancel(); };
    btnExit.onClick = [this] { closeByUser(web::mrCancel); };
    btnAccount.onClick = [this] { btnAccountClick(); };
}

void TBanksList::LoadBanks() {
    // Opened again from the menu while a bank is being changed: reloading would drop it.
    if (!settleChanges()) return;
    TUniMainModule& m = UniMainModule();
    OpenMainDataSet(m, dsBanks, "Banks", "Select * From Banks where (Hotel_ID = ?) Order By Bank_id",
                    {m.CurrentHotelID}, false);
}

void TBanksList::btnDeleteClick() {
    // A row being edited has to be saved or cancelled before it can be deleted. The right and the
    // voucher use are checked ahead of the question, so the user is not asked to confirm a delete
    // that would be refused.
    if (!dsBanks.active() || dsBanks.isEmpty() || dsBanks.editing()) return;
    MasterRequireRight(kBanksScreen, "delete");
    if (usedByVouchers(dsBanks)) RefuseInUse();
    MasterConfirmDelete([this] { dsBanks.remove(); });
}

void TBanksList::btnAccountClick() {
    if (!dsBanks.active() || dsBanks.isEmpty()) return;
    const TAppSetupDataRec& setup = UniMainModule().SetupData;
    if (!setup.LinkToAccounts) {
        web::showMessage(LangText(kLinkFirst));
        return;
    }
    PickAccount(
        [this](TAccSelect& f, int result) {
            // This runs when the picker closes, and by then the form may be closed or its data set
            // shut, so both are tested again. A cancelled pick or an account number of 0 leaves
            // the old link in place.
            if (result != web::mrOk || f.PickedAccId <= db::Currency() || !showing() || !dsBanks.active()) return;
            // Puts the row in edit state, so the new account reaches the table only on Save, and
            // Cancel drops it.
            dsBanks.edit();
            dsBanks.setField("Acc_Bank_ID", f.PickedAccId);
        },
        setup.AccFirm_id, setup.AccYear_id, dsBanks.field("Acc_Bank_ID").toCurrency());
}

void OpenBanksList() {
    if (!MasterMayOpen(kBanksScreen)) return;
    auto& form = web::session().instance<TBanksList>();
    form.bindScreen(kBanksScreen);
    // May return without reloading when unsaved changes are not settled; the form is then shown
    // with the rows it had.
    form.LoadBanks();
    form.show();
}
