#include "board/group_rent_form.h"

#include "board/group_rent_search.h"
#include "cash/group_vouchers.h"
#include "foundation/boxes.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "integrations/tourism_sender.h"
#include "platform/web/catalogue.h"
#include "reports/group_prints.h"
#include "reports/invoice_prints.h"
#include "reports/rent_contract_print.h"
#include "session/balance_texts.h"
#include "session/guarded_data.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/customer_editor.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/question_forms.h"

using db::Currency;

namespace {

db::Connection& groupConnection() {
    db::Connection* c = UniMainModule().Conn.Connection();
    if (!c) throw web::UserError("The database connection is closed.", "الاتصال بقاعدة البيانات مغلق.");
    return *c;
}

std::string dateText(int date) {
    return date > 0 ? DateIntToDashText(date, UniMainModule().IsRTL) : std::string();
}

// A picked search row as a line of the group.
TGroupRentLine lineOf(const TReservationListGroupInfoRec& r) {
    TGroupRentLine l;
    l.Unit_type = r.Unit_type;
    l.Rate_type = r.Rate_type;
    l.Freq = r.Freq;
    l.Rate = r.Rate;
    l.RequiredRentedUnits = r.RequiredUnits;
    l.RequiredRentedCapacity = r.RequiredCapacity;
    l.Date_in = r.Date_in;
    l.Time_in = NowTimeInt();
    l.Units = r.UList;
    return l;
}

}  // namespace

TRentGroupEdit::TRentGroupEdit() {
    using web::tr;
    setCaption(tr("Group Guest check-in", "  تأجير/تسكين وحدة مجموعة"));
    setSize(1180, 700);
    setLayout(web::Layout::Column, 6, 8);
    ToolBar.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnFirst.setIcon("⏮").setHint(tr("First", "الأول"));
    btnPrior.setIcon("◀").setHint(tr("Prior", "السابق"));
    btnNext.setIcon("▶").setHint(tr("Next", "التالي"));
    btnLast.setIcon("⏭").setHint(tr("Last", "الأخير"));
    btnPrintAll.setIcon("🖶").setCaption(tr("Print all", "طباعة الكل"));
    btnRefresh.setIcon("⟳").setHint(tr("Refresh [CTR+F5]", "تحديث [CTR+F5]"));
    btnAdd.setIcon("+").setCaption(tr("Add", "إضافة"));
    btnSave.setIcon("✔").setCaption(tr("Save", "حفظ"));
    btnCancel.setIcon("↶").setCaption(tr("Cancel", "إلغاء"));
    btnFind.setIcon("🔍").setCaption(tr("Find", "بحث"));
    btnDelete.setIcon("✕").setCaption(tr("Delete", "حذف"));

    gbHeader.setCaption(tr("Rent Data", "بيانات التأجير"));
    for (web::Panel* p : {&PHead1, &PHead2}) p->setLayout(web::Layout::Wrap, 10);
    xMain_Bill_id.setLabel(tr("Rent No.", "رقم التأجير")).setWidth(90);
    xCust_name.setLabel(tr("Customer name", "اسم العميل")).setWidth(220);
    btnNewCust.setCaption(tr("New", "جديد")).setIcon("+");
    xCredits.setLabel(tr("Advance payment", "دفعة مقدمة")).setDecimals(2).setWidth(110);
    xGrVoucher_id.setLabel(tr("Group voucher", "سند المجموعة")).setWidth(90);
    xCustBalance.setLabel(tr("Customer balance", "رصيد العميل")).setWidth(160);
    xBill_date.setLabel(tr("Date", "التاريخ")).setWidth(110);
    xRate_type.setLabel(tr("Rate type", "نوع الإيجار")).setWidth(110);
    xFreq.setLabel(tr("Frequency", "المدة")).setWidth(80);
    xDate_in.setLabel(tr("Date in", "تاريخ الدخول")).setWidth(110);
    xDate_out.setLabel(tr("Date out", "تاريخ الخروج")).setWidth(110);
    xTotal_Cost.setLabel(tr("Total cost with tax", "الإجمالي مع الضريبة")).setWidth(120);
    xRemarks.setLabel(tr("Remarks", "ملاحظات")).setWidth(260).setMaxLength(100);
    for (web::Edit* e : {&xMain_Bill_id, &xCust_name, &xGrVoucher_id, &xCustBalance, &xBill_date, &xRate_type, &xFreq,
                         &xDate_in, &xDate_out, &xTotal_Cost})
        e->setReadOnly(true);

    for (web::Panel* p : {&PTypeTools, &PUnitTools}) p->setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    lblTypes.setCaption(tr("Unit types", "أنواع الوحدات")).setBold(true);
    btnAddType.setIcon("+").setCaption(tr("Add [F4]", "إضافة [F4]"));
    btnDeleteType.setIcon("✕").setCaption(tr("Delete [Ctrl+Del]", "إلغاء [Ctrl+Del]"));
    lblUnits.setCaption(tr("Units", "الوحدات")).setBold(true);
    btnPrint.setIcon("🖶").setCaption(tr("Print", "طباعة"));
    btnDesign.setIcon("✎").setCaption(tr("Design", "تصميم"));
    btnPrintInvoice.setIcon("🖶").setCaption(tr("Print invoice", "طباعة الفاتورة"));

    GTypes.addColumn("Main_Row_id", tr("Invoice", "الفاتورة"), 70).setFormat(web::fmt::number(0));
    GTypes.addColumn("Type_name", tr("Unit type", "نوع الوحدة"), 130);
    GTypes.addColumn("Date_in", tr("Date", "التاريخ"), 95).setFormat(web::fmt::date());
    GTypes.addColumn("Date_out", tr("Date out", "تاريخ الخروج"), 95).setFormat(web::fmt::date());
    GTypes.addColumn("Freq", tr("Frequency", "المدة"), 70);
    GTypes.addColumn("Rate", tr("Period rate", "سعر المدة"), 90).setFormat(web::fmt::number(2));
    GTypes.addColumn("RequiredRentedUnits", tr("Units", "الوحدات"), 70);
    GTypes.addColumn("RequiredRentedCapacity", tr("Persons", "الأشخاص"), 70);
    GTypes.addColumn("Cost", tr("Cost", "التكلفة"), 90).setFormat(web::fmt::number(2));
    GUnits.addColumn("Date_in", tr("Date in", "تاريخ الدخول"), 95).setFormat(web::fmt::date());
    GUnits.addColumn("Time_in", tr("Time in", "وقت الدخول"), 70).setFormat(web::fmt::time());
    GUnits.addColumn("Date_out", tr("Date out", "تاريخ الخروج"), 95).setFormat(web::fmt::date());
    GUnits.addColumn("Bill_id", tr("Invoice", "الفاتورة"), 80).setFormat(web::fmt::number(0));
    GUnits.addColumn("Unit_id", tr("Unit ID", "رقم الوحدة"), 80);
    GUnits.addColumn("Checked_out", tr("Check", "مغادرة"), 60).setFormat(web::fmt::check()).setAlign("center");
    GUnits.addColumn("Cost", tr("Cost", "التكلفة"), 90).setFormat(web::fmt::number(2));
    GUnits.addColumn("RentedCapacity", tr("No person", "عدد الأشخاص"), 90);
    for (web::Grid* g : {&GTypes, &GUnits}) g->setFlex(1).setVisibleRows(4);
    GTypes.setDataSet(Types);
    GUnits.setDataSet(Units);
    btnPayment.setIcon("💳").setCaption(tr("Payment", "سداد"));
    btnClose.setCaption(tr("Close", "إغلاق"));
    SetupForm(*this);

    Header.afterScroll = [this](web::DataSet&) {
        showHeader();
        openTypes();
    };
    Types.afterScroll = [this](web::DataSet&) { openUnits(); };
    btnFirst.onClick = [this] { Header.first(); };
    btnPrior.onClick = [this] { Header.prior(); };
    btnNext.onClick = [this] { Header.next(); };
    btnLast.onClick = [this] { Header.last(); };
    btnRefresh.onClick = [this] {
        const Currency group = CurrentGroup();
        if (!group.isZero()) UpdateGroupTotals(UniMainModule(), group);
        LoadGroups(group);
    };
    btnAdd.onClick = [this] {
        OpenRentUnitsSearch([this](int r, const TReservationListGroupInfoRecArr& picked) {
            if (r == web::mrOk) AddFromSearch(picked, Currency());
        });
    };
    btnAddType.onClick = [this] {
        const Currency group = CurrentGroup();
        if (group.isZero()) return;
        OpenRentUnitsSearch([this, group](int r, const TReservationListGroupInfoRecArr& picked) {
            if (r == web::mrOk) AddFromSearch(picked, group);
        });
    };
    for (auto* onChange : {&xCredits.onChange, &xRemarks.onChange})
        *onChange = [this] {
            headerEdited_ = true;
            updateButtons();
        };
    // The advance and remarks typed into the header are asked about before the form closes; Yes is
    // the header's Save.
    trackChanges([this] { SaveGroupRentHeader(); });
    btnSave.onClick = [this] { SaveGroupRentHeader(); };
    btnCancel.onClick = [this] {
        headerEdited_ = false;
        showHeader();
    };
    btnFind.onClick = [this] {
        AskForInteger(
            [this](TUniFormAskFor& f, int r) {
                if (r == web::mrOk) FindGroup(f.IntegerValue());
            },
            web::tr("Find", "بحث"), web::tr("Rent group No ", "رقم مجموعة التأجير"), 0, -2147483648.0, 2147483647.0);
    };
    btnDelete.onClick = [this] { DeleteGroupHeader(); };
    btnDeleteType.onClick = [this] { DeleteGroupLine(); };
    btnPrintAll.onClick = [this] {
        if (!CurrentGroup().isZero()) PrintRep471(false, CurrentGroup().truncated());
    };
    auto unitBill = [this] {
        return Units.active() && !Units.isEmpty() ? FieldAsCurrSafe(Units.field("Bill_id")) : Currency();
    };
    btnPrint.onClick = [this, unitBill] {
        if (unitBill() > Currency()) PrintRep434(FieldAsIntSafe(Units.field("Row_id")), false, unitBill().truncated());
    };
    btnDesign.onClick = [this, unitBill] {
        if (unitBill() > Currency()) PrintRep434(FieldAsIntSafe(Units.field("Row_id")), true, unitBill().truncated());
    };
    btnPrintInvoice.onClick = [this, unitBill] {
        if (unitBill() <= Currency()) return;
        if (FieldAsBoolSafe(Units.field("Checked_out")))
            PrintRep467(false, unitBill().truncated());
        else
            PrintRep403(false, unitBill().truncated());
    };
    btnNewCust.onClick = [] { OpenCustEditProc([](TCusTuniEdit&, int) {}, Currency::fromInt(-1)); };
    btnPayment.onClick = [this] { OpenGroupPayment(); };
    btnClose.onClick = [this] { closeByUser(web::mrOk); };
}

Currency TRentGroupEdit::CurrentGroup() const {
    if (!Header.active() || Header.isEmpty()) return {};
    return FieldAsCurrSafe(Header.field("Main_Bill_id"));
}

void TRentGroupEdit::LoadGroups(Currency locate) {
    TUniMainModule& m = UniMainModule();
    Header.open(groupConnection().query(
        "SELECT g.*, c.Cust_name FROM Bills_AMainGroups g LEFT JOIN Customers c ON c.Hotel_id = g.Hotel_id AND "
        "c.Cust_id = g.Cust_id WHERE g.Hotel_ID = ? ORDER BY g.Main_Bill_id",
        {m.CurrentHotelID}));
    if (locate.isZero() || !Header.locate("Main_Bill_id", locate)) Header.last();
    headerEdited_ = false;
    showHeader();
    openTypes();
}

void TRentGroupEdit::showHeader() {
    TUniMainModule& m = UniMainModule();
    const bool any = Header.active() && !Header.isEmpty();
    auto text = [&](const char* f) { return any ? FieldAsStrSafe(Header.field(f)) : std::string(); };
    auto date = [&](const char* f) { return any ? dateText(FieldAsIntSafe(Header.field(f))) : std::string(); };
    const Currency group = CurrentGroup();
    xMain_Bill_id.setText(group.isZero() ? "" : group.toString(0));
    xCust_name.setText(text("Cust_name"));
    xCredits.setValue(any ? FieldAsCurrSafe(Header.field("Credits")) : Currency());
    const int voucher = any ? FieldAsIntSafe(Header.field("GrVoucher_id")) : 0;
    xGrVoucher_id.setText(voucher > 0 ? std::to_string(voucher) : "");
    // A group already paid through a grouping voucher keeps the advance it was paid.
    xCredits.setReadOnly(voucher > 0);
    xCustBalance.setText(any ? CustomerBalanceText(m, 0, 0, FieldAsCurrSafe(Header.field("Cust_id"))) : std::string());
    xBill_date.setText(date("Bill_date"));
    xRate_type.setText(any ? FieldAsStrSafe(MainDLookup(m, "RateTypes", m.IsRTL ? "Name_a" : "Name_e", "Rate_Type = ?",
                                                        {FieldAsIntSafe(Header.field("Rate_type"))}))
                           : std::string());
    xFreq.setText(text("Freq"));
    xDate_in.setText(date("Date_in"));
    xDate_out.setText(date("Date_out"));
    xTotal_Cost.setText(any ? FieldAsCurrSafe(Header.field("Total_Cost")).toString(2) : std::string());
    xRemarks.setText(text("Remarks"));
    headerEdited_ = false;
    markSaved();
    updateButtons();
}

void TRentGroupEdit::openTypes() {
    TUniMainModule& m = UniMainModule();
    Types.open(groupConnection().query(
        std::string("SELECT a.*, t.") + (m.IsRTL ? "Name_a" : "Name_e") +
            " AS Type_name FROM Bills_AGroups a LEFT JOIN UnitTypes t ON t.Hotel_id = a.Hotel_id AND t.Unit_type = "
            "a.Unit_type WHERE a.Hotel_ID = ? AND a.Main_Bill_id = ? ORDER BY a.Main_Row_id",
        {m.CurrentHotelID, CurrentGroup().isZero() ? Currency::fromInt(-1) : CurrentGroup()}));
    openUnits();
}

void TRentGroupEdit::openUnits() {
    TUniMainModule& m = UniMainModule();
    const bool any = Types.active() && !Types.isEmpty();
    const Currency row = any ? FieldAsCurrSafe(Types.field("Main_Row_id")) : Currency();
    // A line without numbers shows no unit rather than every single rent.
    const Currency group = any && !row.isZero() ? CurrentGroup() : Currency::fromInt(-1);
    Units.open(
        groupConnection().query("SELECT * FROM Bills_b WHERE Hotel_ID = ? AND Main_Bill_id = ? AND Main_Row_id = "
                                "? ORDER BY Unit_id",
                                {m.CurrentHotelID, group, row}));
    updateButtons();
}

void TRentGroupEdit::updateButtons() {
    const bool any = !CurrentGroup().isZero();
    btnSave.setEnabled(headerEdited_);
    btnCancel.setEnabled(headerEdited_);
    for (web::Button* b : {&btnFirst, &btnPrior, &btnNext, &btnLast, &btnAdd, &btnFind, &btnRefresh})
        b->setEnabled(!headerEdited_);
    for (web::Button* b : {&btnDelete, &btnAddType, &btnPrintAll, &btnPayment}) b->setEnabled(any && !headerEdited_);
    btnDeleteType.setEnabled(Types.active() && !Types.isEmpty());
    const bool unit = Units.active() && !Units.isEmpty();
    for (web::Button* b : {&btnPrint, &btnDesign, &btnPrintInvoice}) b->setEnabled(unit);
}

bool TRentGroupEdit::AddFromSearch(const TReservationListGroupInfoRecArr& picked, Currency mainBill) {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission("Rent_Group_Edit", mainBill.isZero() ? kActionAdd : kActionEdit)) {
        web::showError(web::tr(kNoPermissionText, kNoPermissionTextA));
        return false;
    }
    if (picked.resList.empty()) return false;
    TGroupRentHeader h;
    h.Main_Bill_id = mainBill;
    const TReservationListGroupInfoRec& first = picked.resList.front();
    h.Cust_id = mainBill.isZero() ? first.Cust_ID : FieldAsCurrSafe(Header.field("Cust_id"));
    h.Date_in = first.Date_in;
    h.Rate_type = first.Rate_type;
    h.Freq = first.Freq;
    std::vector<TGroupRentLine> lines;
    for (const TReservationListGroupInfoRec& r : picked.resList) lines.push_back(lineOf(r));
    auto raise = [](const std::string& unit) {
        std::string text = web::tr("Unit @ need to raise to maxmum capacity", "الوحدة @ سيتم رفعها الى اقصى سعة");
        text.replace(text.find('@'), 1, unit);
        return Sure(text, false);
    };
    if (auto r = PlanGroupRent(m, h, lines, raise)) {
        web::showError(m.IsRTL ? r->Arabic : r->English);
        return false;
    }
    const TGroupRentSaveResult saved = SaveGroupRent(m, h, lines);
    if (!saved.Ok) {
        web::showError(m.IsRTL ? saved.Arabic : saved.English);
        return false;
    }
    LoadGroups(saved.Main_Bill_id);
    for (const TGroupRentSaveResult::Stay& s : saved.Stays) {
        BoardUpdateUnit(s.Unit_id);
        TScthSendParams p;
        // The sender's form closes on its own; this form stays open for the rest of the group.
        p.Operation = std::string(ScthOperation::Rent);
        p.HotelId = m.CurrentHotelID;
        p.MainId = s.Bill_id;
        p.ServiceName = std::string(ScthService::createOrUpdateBooking);
        p.IsRent = true;
        SendToTourismPlatform(p);
    }
    return true;
}

void TRentGroupEdit::SaveGroupRentHeader() {
    TUniMainModule& m = UniMainModule();
    const Currency group = CurrentGroup();
    if (!headerEdited_ || group.isZero()) return;
    if (!m.CheckPermission("Rent_Group_Edit", kActionEdit)) throw web::UserError(kNoPermissionText, kNoPermissionTextA);
    const Currency credits = xCredits.currency();
    if (credits < Currency())
        throw web::UserError("The advance payment cannot be negative.", "لا يمكن أن تكون الدفعة المقدمة سالبة.");
    groupConnection().exec(
        "UPDATE Bills_AMainGroups SET Credits = ?, Remarks = ? WHERE Hotel_ID = ? AND Main_Bill_id = ?",
        {credits, Trim(xRemarks.text()).substr(0, 100), m.CurrentHotelID, group});
    const bool paid = FieldAsIntSafe(Header.field("GrVoucher_id")) > 0;
    LoadGroups(group);
    if (credits > Currency() && !paid) OpenGroupPayment();
}

void TRentGroupEdit::OpenGroupPayment() {
    const Currency group = CurrentGroup();
    if (group.isZero()) return;
    OpenGrVoucherCollect(
        [this, group](int, int voucher) {
            // The form may have closed meanwhile (a Yes to "Save changes?" that opened the payment).
            if (voucher > 0 && FormAlive(this)) LoadGroups(group);
        },
        {}, FieldAsCurrSafe(Header.field("Cust_id")).truncated(), group.truncated(), 0, 0);
}

void TRentGroupEdit::DeleteGroupHeader() {
    TUniMainModule& m = UniMainModule();
    const Currency group = CurrentGroup();
    if (group.isZero()) return;
    if (!m.CheckPermission("Rent_Group_Edit", kActionDelete))
        throw web::UserError(kNoPermissionText, kNoPermissionTextA);
    if (!Types.isEmpty() || FieldAsIntSafe(Header.field("GrVoucher_id")) > 0)
        throw web::UserError("Group has sub data", "المجموعة بها بيانات فرعية");
    if (!Sure(web::tr("Delete this record", "حذف هذا السجل "), false)) return;
    groupConnection().exec("DELETE FROM Bills_AMainGroups WHERE Hotel_ID = ? AND Main_Bill_id = ?",
                           {m.CurrentHotelID, group});
    LoadGroups();
}

void TRentGroupEdit::DeleteGroupLine() {
    TUniMainModule& m = UniMainModule();
    if (!Types.active() || Types.isEmpty()) return;
    if (!m.CheckPermission("Rent_Group_Edit", kActionDelete))
        throw web::UserError(kNoPermissionText, kNoPermissionTextA);
    // Its units are rents of their own: the line goes only when none is left to it.
    if (!Units.isEmpty())
        throw web::UserError("The unit type has rented units; it cannot be deleted.",
                             "نوع الوحدة عليه وحدات مؤجرة؛ لا يمكن حذفه.");
    if (!Sure(web::tr("Delete this record", "حذف هذا السجل "), false)) return;
    const Currency group = CurrentGroup();
    groupConnection().exec("DELETE FROM Bills_AGroups WHERE Hotel_ID = ? AND Main_Bill_id = ? AND Main_Row_id = ?",
                           {m.CurrentHotelID, group, FieldAsCurrSafe(Types.field("Main_Row_id"))});
    LoadGroups(group);
}

void TRentGroupEdit::FindGroup(int number) {
    if (!Header.active() || !Header.locate("Main_Bill_id", Currency::fromInt(number)))
        throw web::UserError("Incorrect group no ", "رقم المجموعة");
}

void OpenRentGroupEdit() {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0) return;
    if (!m->CheckPermission("Rent_Group_Edit", kActionOpen)) return;
    auto& f = web::session().instance<TRentGroupEdit>();
    f.show();
    f.LoadGroups();
}

void RegisterGroupRentForms() {
    SetMenuOpener("mRentGroups", [] { OpenRentGroupEdit(); });
}

VW_CATALOGUE_FORM(TRentGroupEdit, [] { OpenRentGroupEdit(); });
