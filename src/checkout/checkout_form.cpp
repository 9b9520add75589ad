/*
 * Shows an open stay as if it ended now, lets the clerk change the moment out and the discount,
 * and closes it. OpenCheckOut creates the form and LoadBill puts the open row into edit with the
 * server's date and time; a change of either field, or of the discount, reruns ShowTotals. Ok
 * leads through CheckOutClick to doCheckOut, which closes a settled stay directly or opens a
 * voucher whose transaction does the closing, with Notify following its stages. Both ways end in
 * afterClosing. The row's edits are cancelled here, since PostCheckOut does the writing.
 */
#include "checkout/checkout_form.h"

#include <exception>
#include <vector>

#include "board/rent_damages.h"
#include "cash/book_transfers.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_insurance.h"
#include "cash/voucher_outlay.h"
#include "checkout/checkout_notices.h"
#include "checkout/screen_helpers.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "integrations/tourism_sender.h"
#include "platform/web/catalogue.h"
#include "session/amount_bounds.h"
#include "session/bill_figures.h"
#include "session/guarded_data.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

using db::Currency;

namespace {

using checkout::addColumn;

constexpr const char* kScreen = "Check_Out";

// Times are hours times 100 plus minutes, so 1430 becomes 14 * 60 + 30 = 870 minutes for the
// formatter. A negative time means none and gives an empty text, while 0 is midnight and is shown.
std::string timeText(int hhmm, bool arabic) {
    if (hhmm < 0) return {};
    return MinutesToTimeText(hhmm / 100 * 60 + hhmm % 100, UniMainModule().SetupData.TimeAM_PM, arabic);
}

// The closed rows with what the grid shows besides the columns: each row's services and its
// moments as text.
db::Recordset withOldRentTexts(TUniMainModule& m, const db::Recordset& rows) {
    // The added columns and the cells appended to each row below are matched by position only:
    // services, the four dates, time in, time out. A column added or moved here needs the same
    // change in the loop.
    std::vector<db::ColumnInfo> columns = rows.columns();
    addColumn(columns, "Cost_C", db::ColumnType::Money);
    const char* dates[][2] = {{"Date_in", "strDate_in"},
                              {"Date_inH", "strDate_inH"},
                              {"Date_out", "strDate_out"},
                              {"Date_outH", "strDate_outH"}};
    for (auto& d : dates) addColumn(columns, d[1], db::ColumnType::VarChar);
    addColumn(columns, "strTime_in", db::ColumnType::VarChar);
    addColumn(columns, "strTime_out", db::ColumnType::VarChar);
    // The index is looked up in the source recordset. It stays right for the copied rows because
    // the new cells are appended after the source columns.
    auto col = [&](const char* name) { return static_cast<std::size_t>(rows.fieldIndex(name)); };
    std::vector<std::vector<db::Variant>> out = rows.rows();
    for (auto& row : out) {
        // Only the bill and the two moments are filled in, as StayWindowServices reads nothing
        // else of the row.
        TCheckOutRow r;
        r.Bill_id = FieldAsCurrSafe(row[col("Bill_id")]);
        r.Date_in = FieldAsIntSafe(row[col("Date_in")]);
        r.Time_in = FieldAsIntSafe(row[col("Time_in")]);
        r.Date_out = FieldAsIntSafe(row[col("Date_out")]);
        r.Time_out = FieldAsIntSafe(row[col("Time_out")]);
        row.emplace_back(StayWindowServices(m, m.CurrentHotelID, r));
        for (auto& d : dates) {
            const int date = FieldAsIntSafe(row[col(d[0])]);
            row.emplace_back(date > 0 ? db::Variant(DateIntToDashText(date, m.IsRTL)) : db::Variant(std::string()));
        }
        row.emplace_back(timeText(r.Time_in, m.IsRTL));
        row.emplace_back(timeText(r.Time_out, m.IsRTL));
    }
    return db::Recordset(std::move(columns), std::move(out));
}

// A form freed while one of its dialogs was open must not be touched by that dialog's callback.
bool alive(const web::Form* form) {
    for (const auto& f : web::session().forms())
        if (f.get() == form) return true;
    return false;
}

}  // namespace

// Opens the form on the open stay with the highest bill number and does nothing when the hotel has
// none. OpenCheckOut may refuse and create no form, so the form is looked up in the session rather
// than assumed.
VW_CATALOGUE_FORM(TCheckOut, [] {
    TUniMainModule& m = UniMainModule();
    const db::Recordset rs = m.Conn.Connection()->query(
        "SELECT Bill_id, Row_id FROM Bills_b WHERE Hotel_ID = ? AND Checked_out = 0 ORDER BY Bill_id DESC",
        {m.CurrentHotelID});
    if (rs.empty()) return;
    OpenCheckOut(static_cast<int>(rs.field("Row_id").toInt()), rs.field("Bill_id").toCurrency(), {});
    // At its tallest, as after a change of room: with the rooms the stay had before.
    if (auto* f = web::session().find<TCheckOut>()) f->gbOld.setVisible(true);
});

// The item numbers are used as values elsewhere. ValidateCheckOut returns 14, 15, 17 or 26 and
// doCheckOut shows the item of that number; calcFields works out 2 to 4 and 5 to 7 from the rate
// type; ShowTotals picks 20 or 21. Renumbering an item means changing those places as well.
TCheckOut::TCheckOut()
    : Fx("Fx", "CheckOut",
         {{1, "Name_e", "Name_a"},
          {2, "No. of days :", "عدد الأيام :"},
          {3, "No. of weeks :", "عدد الأسابيع :"},
          {4, "No. of months :", "عدد الشهور :"},
          {5, "Day rate :", "تكلفة اليوم :"},
          {6, "Week rate :", "تكلفة الأسبوع :"},
          {7, "Month rate :", "تكلفة الشهر :"},
          {14, "Incorrect rate.", "سعر التأجير غير صحيح."},
          {15, "New check out date is incorrect", "تاريخ الخروج الجديد غير صحيح"},
          {17, "Can not make future Check Out", "لا يمكن إجراء مغادرات مستقبلية"},
          {20, "Dues :", "المستحق :"},
          {21, "Pay-back :", "المرتجع :"},
          {22, "No. of years :", "عدد السنوات :"},
          {23, "Year rate :", "تكلفة السنة :"},
          {26, "Check out Time is incorrect", "وقت الخروج غير صحيح"},
          {28, "Check out will be performed with insurance dues remained.",
           "سيتم إتمام المغادرة مع وجود مستحقات تأمينية متبقية."}}) {
    using web::tr;
    setCaption(tr("Check out", "مغادرة"));
    setWidth(1060);
    setLayout(web::Layout::Column, 8, 4);

    PBody.setLayout(web::Layout::Row, 10);
    // Wide enough for the insurance buttons in two rows: a third row pushed Ok and Cancel below a 768 px
    // screen when the old rents of a change of room are shown.
    PLeft.setLayout(web::Layout::Column, 8).setWidth(350);
    PRight.setLayout(web::Layout::Column, 8).setFlex(1);

    gbSummary.setCaption(tr("Invoice Summary", "ملخص الفاتورة")).setLayout(web::Layout::Column, 6, 8);
    PInvoice.setLayout(web::Layout::Row, 8);
    xBill_id.setLabel(tr("Invoice no. :", "رقم الفاتورة :")).setReadOnly(true).setFlex(1);
    // Whole halalas from 0 to what the stay charges (ShowTotals), as the closing takes it (AmountRefusal);
    // where prices include their taxes, off what the guest pays, as its label says.
    DiscountAmountBox(edDisc, SessionPricesIncludeTaxes()).setDecimals(2).setValue(Currency()).setFlex(1);
    PFigures.setLayout(web::Layout::Column, 2);
    const std::pair<web::Label*, std::string> figures[] = {{&xLabel1, tr("Rental cost :", "تكلفة الإيجار :")},
                                                           {&xLabel2, tr("Services :", "الخدمات :")},
                                                           {&xLabel3, tr("Total cost :", "إجمالي التكلفة :")},
                                                           {&xLabel4, tr("Tax :", "الضريبة :")},
                                                           {&xLabel5, tr("Tourism fee : ", "رسوم السياحة :")},
                                                           {&xLabel6, tr("Municipality fee :", "رسوم البلدية :")},
                                                           {&xLabel7, tr("Credits :", "المسدد :")},
                                                           {&xLabel13, Fx.GetItem(20)}};
    for (const auto& [caption, text] : figures) caption->setCaption(text).setWidth(140);
    for (web::Panel* row : {&PTotalCost_b, &PTotalCost_c, &PTotalCost_a, &PAdded_Tax_amount, &PAdded_Tax_amount2,
                            &PTax_Balady_amount, &PTotalCredits, &PTotalDue})
        row->setLayout(web::Layout::Row, 6);
    for (web::Label* value : {&xTotalCost_b_, &xTotalCost_c_, &xTotalCost_a_, &xAdded_Tax_amount, &xAdded_Tax_amount2,
                              &xTax_Balady_amount, &xTotalCredits_, &xTotalDue_})
        value->setBold(true);
    xTotalDue_.setFontColor("var(--danger)");
    // The suite controls only display what calcFields reads from the row, so the whole panel is
    // disabled.
    pnlSuite.setLayout(web::Layout::Row, 8).setEnabled(false);
    chIs_Suite.setCaption(tr("Suite", "جناح"));
    xAtt_Units_Id.setLabel(tr("Attached Unit", "الوحدة الملحقة")).setFlex(1);
    xAtt_Bill_id.setLabel(tr("Attached   ID", "رقم الملحقة")).setFlex(1);

    gbGuest.setCaption(tr("Guest information", "بيانات النزيل")).setLayout(web::Layout::Row, 8, 8);
    gbGuest.setColor("var(--accent-soft)");
    xCust_id.setLabel(tr("Guest no.", "رقم النزيل")).setReadOnly(true).setWidth(100);
    xCustName.setLabel(tr("Guest name", "اسم النزيل")).setReadOnly(true).setFlex(2);
    XDuesStr1.setLabel(tr("Balance", "الرصيد")).setReadOnly(true).setFlex(1);

    gbInsurance.setCaption(tr("Insurance dues", "مستحقات التأمين")).setLayout(web::Layout::Wrap, 6, 8);
    btnCollectInsurance.setCaption(tr("Collect Insurance", "تحصيل تأمين"));
    btnOutlayInsurance.setCaption(tr("Outlay Insurance", "صرف تأمين"));
    btnDamages.setCaption(tr("Dues", "خصومات")).setHint("خصومات");
    btnFromInsurance.setCaption(tr("Transfer from Insurance", "تحويل من التأمين"));
    btnToInsurance.setCaption(tr("Transfer to insurance", "تحويل إلى التأمين"));

    gbRent.setCaption(tr(" Current rent", "الإيجار الحالي")).setLayout(web::Layout::Column, 6, 8);
    PUnit.setLayout(web::Layout::Row, 8);
    xUnit_id.setLabel(tr("Rented unit :", "الوحدة المؤجرة :")).setReadOnly(true).setWidth(100);
    xUnitTypeName.setLabel(tr("Unit type", "نوع الوحدة")).setReadOnly(true).setFlex(1);
    xRateTypeName.setLabel(tr("Rate type :", "نوع الإيجار :")).setReadOnly(true).setWidth(110);
    // This prompt and the one of xRate are only starting texts; calcFields replaces them by the
    // row's rate type.
    xFreq.setLabel(Fx.GetItem(2)).setReadOnly(true).setWidth(100);
    PIn.setLayout(web::Layout::Row, 8);
    xDate_in.setLabel(tr("Date in :", "تاريخ الدخول :")).setReadOnly(true).setWidth(120);
    xDate_inH.setLabel(tr("Hijri", "هجري")).setReadOnly(true).setWidth(120);
    tpTimeIn.setLabel(tr("Time in :", "وقت الدخول :")).setReadOnly(true);
    POut.setLayout(web::Layout::Row, 8);
    lblDateOutCap.setCaption(tr("Date out :", "تاريخ الخروج :"));
    lblDate_out.setBold(true);
    btnDateOut.setCaption("....").setHint(tr("Pick the date out", "اختر تاريخ الخروج"));
    lblDate_outH.setBold(true);
    btnDateOutH.setCaption("....").setHint(tr("Pick the Hijri date out", "اختر تاريخ الخروج الهجري"));
    tpTimeOut.setLabel(tr("Time out :", "وقت الخروج :"));
    PTax.setLayout(web::Layout::Row, 8);
    xRowTax.setLabel(tr("Tax Amount :", "قيمة الضريبة :")).setReadOnly(true).setFlex(1);
    xRowTax2.setLabel(tr(" Occupancy Tax:", "ضريبة الإشغال :")).setReadOnly(true).setFlex(1);
    xRowBalady.setLabel(tr("Municipality fee :", "رسوم البلدية :")).setReadOnly(true).setFlex(1);
    PCurrent.setLayout(web::Layout::Row, 8);
    xRate.setLabel(Fx.GetItem(5)).setReadOnly(true).setFlex(1);
    xRate_Extra_Day.setLabel(tr("Extra day cost :", "تكلفة اليوم الإضافي :")).setReadOnly(true).setFlex(1);
    xCurrentServices.setLabel(tr("Current Service cost :", "تكلفة الخدمات الحالية :")).setReadOnly(true).setFlex(1);
    xCurrentRent.setLabel(tr("Current rental cost :", "تكلفة الإيجار الحالية :")).setReadOnly(true).setFlex(1);
    lblDaysInc.setBold(true).setFontColor("var(--danger)").setFlex(1);

    gbOld.setCaption(tr("Old rents", "الإيجارات السابقة")).setLayout(web::Layout::Column, 0, 6);
    // Two rows in sight keep the window and its buttons inside a 1366×768 screen; more scroll.
    gOld.setVisibleRows(2).setHeight(92);
    gOld.addColumn("Unit_id", tr("Unit ID", "الوحدة"), 70);
    // The strDate, strTime and Cost_C names are not columns of Bills_b. withOldRentTexts adds
    // them, and the names must agree in both places.
    gOld.addColumn("strDate_in", tr("Date In", "تاريخ الدخول"), 95);
    gOld.addColumn("strDate_inH", tr("Date In H", "الدخول هـ"), 95);
    gOld.addColumn("strTime_in", tr("Time In ", "وقت الدخول"), 70);
    gOld.addColumn("strDate_out", tr("Date Out", "تاريخ الخروج"), 95);
    gOld.addColumn("strDate_outH", tr("Date Out H", "الخروج هـ"), 95);
    gOld.addColumn("strTime_out", tr("Time Out", "وقت الخروج"), 70);
    gOld.addColumn("Cost", tr("Rental Cost", "تكلفة الإيجار"), 100).setFormat(web::fmt::number(2));
    gOld.addColumn("Cost_C", tr("Services Cost", "تكلفة الخدمات"), 100).setFormat(web::fmt::number(2));
    gOld.setDataSet(db2);

    ToolBar.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(100);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setDiscards().setWidth(100);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(100);

    SetupForm(*this, {&Fx});
    ReportChangesAtOnce({&tpTimeOut});

    db.onFieldChange = [this](web::DataSet&, std::string_view field) {
        // Code that sets several fields in a row raises this flag, so that the totals are not
        // computed on a half-filled moment out.
        if (loading_) return;
        // Only these two fields move the figures. Date_outH is left out because it is the same day
        // on the other calendar.
        if (SameText(field, "Date_out") || SameText(field, "Time_out")) ShowTotals();
    };
    // Ok and Cancel follow the dataset's edit state, so code that starts or cancels an edit need
    // not set them itself.
    db.onStateChange = [this](web::DataSet&) { updateOkCancel(); };
    tpTimeOut.onChange = [this] { TimePickerChanged(tpTimeOut.time()); };
    edDisc.onChange = [this] {
        // An emptied box goes back to a visible 0, which counts as no discount typed.
        if (Trim(edDisc.text()).empty()) edDisc.setValue(Currency());
        try {
            // ShowTotals computes before it changes a caption, so a refusal leaves the previous
            // figures on the form.
            ShowTotals();
        } catch (const web::UserError& e) {
            web::showError(e.text(SessionIsRTL()));
        }
    };
    btnDateOut.onClick = [this] { pickDateOut(false); };
    btnDateOutH.onClick = [this] { pickDateOut(true); };
    btnOk.onClick = [this] { CheckOutClick(); };
    btnCancel.onClick = [this] {
        if (db.editing()) db.cancel();
        close(web::mrCancel);
    };
    // Does what Cancel does, but its button is not tied to the edit state and so still works when
    // LoadBill found no open row.
    btnClose.onClick = [this] {
        if (db.editing()) db.cancel();
        close(web::mrCancel);
    };
    // The check-out may have been closed while an insurance voucher stayed open.
    auto insuranceSaved = [this](const db::Variant&) {
        // The address is compared first, so showing() is called only on a form the session still
        // holds.
        for (const auto& f : web::session().forms())
            if (f.get() == this && showing()) RefreshAfterInsurance();
    };
    // The four insurance buttons share one callback, copied into each handler. The two transfers
    // differ only in the order of the books: the first is the one the money leaves.
    btnCollectInsurance.onClick = [this, insuranceSaved] { OpenVoucherInsurCollect(0, BillId, insuranceSaved); };
    btnOutlayInsurance.onClick = [this, insuranceSaved] { OpenVoucherInsurOutlay(0, BillId, insuranceSaved); };
    btnFromInsurance.onClick = [this, insuranceSaved] {
        OpenNewCashTransferBetweenBooks(kBookInsurance, kBookNormal, insuranceSaved, BillId);
    };
    btnToInsurance.onClick = [this, insuranceSaved] {
        OpenNewCashTransferBetweenBooks(kBookNormal, kBookInsurance, insuranceSaved, BillId);
    };
    btnDamages.onClick = [this] {
        OpenRentDamages(
            [this](const db::Variant&) {
                // The check-out may have been closed while its deductions stayed open.
                for (const auto& f : web::session().forms())
                    if (f.get() == this && showing()) RefreshAfterInsurance();
            },
            BillId);
    };
}

// Fills the form from the database and then puts the row into edit with the current moment as its
// moment out. The query matches only an open row, so a stay closed in the meantime gives an empty
// set, a message and a disabled Ok. Each way out after loading_ is raised must lower it again, or
// later edits would no longer move the totals.
void TCheckOut::LoadBill() {
    TUniMainModule& m = UniMainModule();
    if (m.CurrentUserID() == 0) {
        close(web::mrCancel);
        return;
    }
    const int hotel = m.CurrentHotelID;
    loading_ = true;
    try {
        int date = 0, time = 0;
        // This is the server's clock, the one doCheckOut later hands to ValidateCheckOut, so a
        // moment out left as it is does not count as a future check-out.
        GetServerDateAndTime(date, time);
        // The bill's stored figures are brought up to date before anything is shown.
        ReCalcBill(m, hotel, BillId);
        OpenMainDataSet(m, db, "CheckOut1",
                        "SELECT * FROM Bills_b WHERE Hotel_ID = ? AND Checked_out = 0 AND Bill_id = ? AND Row_id = ?",
                        {hotel, BillId, RowId}, false);
        db2.open(withOldRentTexts(
            m, m.Conn.Connection()->query(
                   "SELECT * FROM Bills_b WHERE Hotel_ID = ? AND Checked_out <> 0 AND Bill_id = ? ORDER BY Row_id",
                   {hotel, BillId})));
        // Most stays have no earlier rows; their grid only takes room then.
        gbOld.setVisible(db2.active() && !db2.isEmpty());
        if (!db.active() || db.isEmpty()) {
            loading_ = false;
            // The board that opened the form is behind: its tile learns of the other desk's check-out
            // now, or the clerk would be offered the same closed stay again.
            BoardUpdateUnitOfStay(BillId, RowId);
            web::showError(web::tr("This stay is checked out already.", "تم تسجيل مغادرة هذه الإقامة من قبل."));
            updateOkCancel();
            return;
        }
        storedDateOut_ = FieldAsIntSafe(db.field("Date_out"));
        storedTimeOut_ = FieldAsIntSafe(db.field("Time_out"));
        // The edit lives in the dataset only; the stay row in the database keeps its stored moment
        // out until the closing is posted.
        db.edit();
        db.setField("Date_out", date);
        db.setField("Date_outH", SwitchCalendarDate(date));
        db.setField("Time_out", time);
        // Remembers the last accepted time, which TimePickerChanged puts back when it refuses a
        // new one.
        shownTimeOut_ = time;
        tpTimeIn.setTime(FieldAsIntSafe(db.field("Time_in")));
        tpTimeOut.setTime(time);
        const Currency insurance[] = {
            MainDLookup(m, "Bills_a", "InsuranceCredits", "Hotel_ID = ? AND Bill_id = ?", {hotel, BillId}).toCurrency(),
            MainDLookup(m, "Bills_a", "InsuranceDebits", "Hotel_ID = ? AND Bill_id = ?", {hotel, BillId}).toCurrency()};
        insuranceCredits_ = insurance[0];
        insuranceDebits_ = insurance[1];
        // The fields are in place now, so the totals are computed once here instead of at each
        // setField above.
        loading_ = false;
        calcFields();
        ShowTotals();
        ShowInsuranceButtons();
    } catch (const web::UserError& e) {
        loading_ = false;
        web::showError(e.text(SessionIsRTL()));
    } catch (const std::exception& e) {
        loading_ = false;
        web::showError(e.what());
    }
    updateOkCancel();
}

// Copies the dataset's row with the edits made so far, so the moment out is the one on the form
// and not the stored one. ShowTotals, the check before closing and the post read the row through
// here and therefore work on the same values.
TCheckOutRow TCheckOut::CurrentRow() const {
    auto i = [&](const char* f) { return FieldAsIntSafe(db.field(f)); };
    auto c = [&](const char* f) { return FieldAsCurrSafe(db.field(f)); };
    auto b = [&](const char* f) { return FieldAsBoolSafe(db.field(f)); };
    TCheckOutRow r;
    r.Bill_id = c("Bill_id");
    r.Row_id = i("Row_id");
    r.Cust_id = c("Cust_id");
    r.Date_in = i("Date_in");
    r.Time_in = i("Time_in");
    r.Date_out = i("Date_out");
    // A missing time must not be read as 0, which is midnight and a valid time. As -1 it makes
    // ValidateCheckOut answer 26.
    r.Time_out = db.field("Time_out").isNull() ? -1 : i("Time_out");
    r.Rate_type = i("Rate_type");
    r.Rate = c("Rate");
    r.Freq = i("Freq");
    r.Rate_Extra_Day = c("Rate_Extra_Day");
    r.Rate_Decreased_Day = c("Rate_Decreased_Day");
    // A null reads as false here, which means that the first day is charged its fixed amount; the
    // same holds for the last day below.
    r.Calc_First_Day = b("Calc_First_Day");
    r.Calc_First_Day_Amount = c("Calc_First_Day_Amount");
    r.Calc_last_Day = b("Calc_last_Day");
    r.Calc_Last_Day_Amount = c("Calc_Last_Day_Amount");
    return r;
}

// Fills the controls that follow the loaded row and not the moment out or the discount, which is
// why LoadBill calls it once and ShowTotals does not. It needs an open, non-empty dataset.
void TCheckOut::calcFields() {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    const bool arabic = SessionIsRTL();
    const std::string unit = Trim(FieldAsTextSafe2(db.field("Unit_id")));
    const Currency cust = FieldAsCurrSafe(db.field("Cust_id"));
    const int rateType = FieldAsIntSafe(db.field("Rate_type"));
    xBill_id.setText(BillId.toString(0));
    xCust_id.setText(cust.toString(0));
    // Guest number 0 stands for no guest, so the name stays empty without a lookup.
    xCustName.setText(
        cust.isZero()
            ? std::string()
            : MainDLookup(m, "Customers", "Cust_name", "Hotel_ID = ? AND Cust_id = ?", {hotel, cust}).toString());
    xUnit_id.setText(unit);
    const db::Variant unitType = MainDLookup(m, "Units", "Unit_type", "Hotel_ID = ? AND Unit_id = ?", {hotel, unit});
    xUnitTypeName.setText(
        MainDLookup(m, "UnitTypes", arabic ? "Name_a" : "Name_e", "Hotel_ID = ? AND Unit_type = ?", {hotel, unitType})
            .toString());
    if (rateType >= 0)
        xRateTypeName.setText(
            MainDLookup(m, "RateTypes", arabic ? "Name_a" : "Name_e", "Rate_Type = ?", {rateType}).toString());
    // Years have prompts of their own; hours count as days.
    const int freqItem = rateType == 3 ? 22 : 2 + (rateType >= 0 && rateType <= 2 ? rateType : 0);
    // The item is 5 plus the rate type: 0 gives the day prompt 5 and 2 gives the month prompt 7.
    // Type 3 breaks the sequence and takes 23, and other types fall back to the day prompt.
    const int rateItem = rateType == 3 ? 23 : 5 + (rateType >= 0 && rateType <= 2 ? rateType : 0);
    xFreq.setLabel(Fx.GetItem(freqItem)).setText(std::to_string(FieldAsIntSafe(db.field("Freq"))));
    // The rates read as the prices the hotel types, as the bill charges them.
    const TStayPricing pricing = SessionStayPricing(m);
    auto price = [&](const char* rate) {
        return web::fmt::moneyText(StayPrice(pricing, FieldAsCurrSafe(db.field(rate))));
    };
    xRate.setLabel(Fx.GetItem(rateItem)).setText(price("Rate"));
    xRate_Extra_Day.setText(price("Rate_Extra_Day"));
    // These are the taxes stored on the row when it was loaded. A change of the moment out or of
    // the discount moves only the summary's taxes in ShowTotals.
    auto taxText = [&](const char* amount, const char* perc) {
        return web::fmt::moneyText(FieldAsCurrSafe(db.field(amount))) + " : " +
               FieldAsCurrSafe(db.field(perc)).toString() + " %";
    };
    xRowTax.setText(taxText("Added_Tax_amount", "Added_Tax_Perc"));
    xRowTax2.setText(taxText("Added_Tax_amount2", "Added_Tax_Perc2"));
    xRowBalady.setText(taxText("Tax_Balady_amount", "Tax_Balady_Perc"));
    xDate_in.setText(DateIntToDashText(FieldAsIntSafe(db.field("Date_in")), arabic));
    xDate_inH.setText(DateIntToDashText(FieldAsIntSafe(db.field("Date_inH")), arabic));
    chIs_Suite.setChecked(FieldAsBoolSafe(db.field("Is_Suite")));
    xAtt_Bill_id.setText(FieldAsCurrSafe(db.field("Att_Bill_id")).toString(0));
    const Currency att = FieldAsCurrSafe(db.field("Att_Bill_id"));
    // Attached bill 0 means there is none, so no unit is looked up for it.
    xAtt_Units_Id.setText(
        att.isZero() ? std::string()
                     : MainDLookup(m, "Bills_b", "Unit_id", "Hotel_ID = ? AND Bill_id = ?", {hotel, att}).toString());
    showDateOut();
}

// Reads both calendars' dates from the dataset, so a caller has to set Date_out and Date_outH
// before calling it.
void TCheckOut::showDateOut() {
    const bool arabic = SessionIsRTL();
    lblDate_out.setCaption(DateIntToDashText(FieldAsIntSafe(db.field("Date_out")), arabic));
    lblDate_outH.setCaption(DateIntToDashText(FieldAsIntSafe(db.field("Date_outH")), arabic));
}

// Ok needs a row in edit. A closed stay or a failed load leaves the dataset without one, and both
// buttons stay disabled.
void TCheckOut::updateOkCancel() {
    const bool editing = db.active() && db.editing();
    btnOk.setEnabled(editing);
    btnCancel.setEnabled(editing);
}

// Recomputes the summary from the edited row and the discount box without writing to the database.
// A web::UserError from the computation passes on to the caller. Call it with loading_ already
// false, because it ends by lowering the flag and does not restore an earlier value.
void TCheckOut::ShowTotals() {
    if (!db.active() || db.isEmpty()) return;
    TUniMainModule& m = UniMainModule();
    // With 0 in the box the computation takes off the bill's own stored discount instead.
    const TCheckOutTotals t = CalcCheckOutTotals(m, CurrentRow(), edDisc.currency().toString());
    // The highest discount depends on what the stay charges, so the box's limit is set again after
    // each computation.
    DiscountAmountBox(edDisc, m.SetupData.RoomCost_include_taxs, t.DiscountMost);
    auto money = [](Currency c) { return web::fmt::moneyText(c); };
    auto tax = [](Currency amount, Currency perc) {
        return web::fmt::moneyText(amount) + " : " + perc.toString() + " %";
    };
    xTotalCost_b_.setCaption(money(t.RentTotal));
    xTotalCost_c_.setCaption(money(t.ServicesTotal));
    xTotalCost_a_.setCaption(money(t.NetTotal));
    xAdded_Tax_amount.setCaption(tax(t.VatAmount, t.Percents.Taxpercentage));
    xAdded_Tax_amount2.setCaption(tax(t.TourismFee, t.Percents.Taxpercentage2));
    xTax_Balady_amount.setCaption(tax(t.MunicipalityFee, t.Percents.TaxbaladyPercent));
    xTotalCredits_.setCaption(money(t.Credits));
    // Dues carries no sign, so the caption has to tell the direction. A total of 500 with credits
    // of 650 gives -150, shown as 150 beside item 21, the pay-back.
    xLabel13.setCaption(Fx.GetItem(t.PayBack ? 21 : 20));
    xTotalDue_.setCaption(money(t.Dues));
    XDuesStr1.setText(t.CustBalanceText);
    xCurrentRent.setText(money(t.RowRent));
    xCurrentServices.setText(money(t.RowServices));
    lblDaysInc.setCaption(t.DaysIncText);
    // The remark can be written only while the row is in edit, and currentPost later reads it from
    // there. It follows the day difference, so a changed date replaces it.
    if (db.editing()) {
        loading_ = true;
        db.setField("Remark_id", t.Remark_id);
        loading_ = false;
    }
    showDateOut();
    ShowInsuranceButtons();
}

// The transfer offered follows the larger side. Credits of 300 against debits of 100 show the
// transfer from insurance, the reverse shows the transfer to it, and equal sums or a hotel without
// the insurance book show neither.
void TCheckOut::ShowInsuranceButtons() {
    const bool book = UniMainModule().SetupData.AllowInsuranceCashBook;
    btnFromInsurance.setVisible(book && insuranceCredits_ > insuranceDebits_);
    btnToInsurance.setVisible(book && insuranceCredits_ < insuranceDebits_);
}

// Reads the two insurance sums again, since CheckOutClick compares them before closing. The row is
// not reopened, so the moment out and the discount already entered are kept.
void TCheckOut::RefreshAfterInsurance() {
    TUniMainModule& m = UniMainModule();
    insuranceCredits_ =
        MainDLookup(m, "Bills_a", "InsuranceCredits", "Hotel_ID = ? AND Bill_id = ?", {m.CurrentHotelID, BillId})
            .toCurrency();
    insuranceDebits_ =
        MainDLookup(m, "Bills_a", "InsuranceDebits", "Hotel_ID = ? AND Bill_id = ?", {m.CurrentHotelID, BillId})
            .toCurrency();
    // A transfer between the books can move the bill's credits too; the computation reads them
    // afresh.
    ShowTotals();
    BoardUpdateUnit(Trim(FieldAsTextSafe2(db.field("Unit_id"))));
}

// Takes the picker's time into the row, or puts the last accepted time back. A negative value
// means no time and is ignored.
void TCheckOut::TimePickerChanged(int hhmm) {
    if (!db.active() || db.isEmpty() || hhmm < 0) return;
    // The time is compared only on a one-day stay. With a time in of 1400, 1330 is refused on the
    // same date but accepted on a later one.
    if (FieldAsIntSafe(db.field("Date_out")) == FieldAsIntSafe(db.field("Date_in")) &&
        hhmm < FieldAsIntSafe(db.field("Time_in"))) {
        tpTimeOut.setTime(shownTimeOut_);
        web::showError(Fx.GetItem(26));
        return;
    }
    if (!db.editing()) db.edit();
    shownTimeOut_ = hhmm;
    // Setting the field reaches db.onFieldChange, which reruns the totals; no call to ShowTotals
    // is needed here.
    db.setField("Time_out", hhmm);
}

// The day comes back on both calendars, whichever button was pressed. It is not compared with the
// date in or the server's date at this point; ValidateCheckOut does that when Ok is pressed.
void TCheckOut::pickDateOut(bool hijri) {
    PickDatePair(
        [this](int gregorian, int hijriDate) {
            // The answer can come after the form was closed or when no row is loaded, and the
            // address is tested before a member is read.
            if (!alive(this) || !db.active() || db.isEmpty()) return;
            if (!db.editing()) db.edit();
            // The Hijri twin goes in first, so that the totals run once with both dates in place.
            loading_ = true;
            db.setField("Date_outH", hijriDate);
            loading_ = false;
            // This is the assignment that starts the recalculation, so it has to come after
            // loading_ is lowered.
            db.setField("Date_out", gregorian);
            showDateOut();
        },
        hijri);
}

// Gathers what the closing needs from the form: the keys it was opened with, the edited moment
// out, the remark and the discount. The Hijri date is checked against the Gregorian one, which
// decides when the two disagree.
TCheckOutPost TCheckOut::currentPost() const {
    const TCheckOutRow r = CurrentRow();
    TCheckOutPost p;
    p.BillId = BillId;
    p.RowId = RowId;
    p.DateOut = r.Date_out;
    p.TimeOut = r.Time_out;
    p.DateOutH = FieldAsIntSafe(db.field("Date_outH"));
    // A Gregorian date moved by the clock or the time picker takes its Hijri twin with it.
    if (p.DateOutH <= 0 || SwitchCalendarDate(p.DateOutH) != p.DateOut) p.DateOutH = SwitchCalendarDate(p.DateOut);
    p.RemarkId = FieldAsIntSafe(db.field("Remark_id"));
    p.Discount = edDisc.currency();
    return p;
}

// Checks that the check-out may go ahead before any figures are worked out. The permission is
// tested again because the form may have been open for a while since OpenCheckOut tested it.
void TCheckOut::CheckOutClick() {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kScreen, kActionOpen)) {
        web::showError(web::tr(kNoPermissionText, kNoPermissionTextA));
        return;
    }
    // The board that opened the form may be behind: another desk closed the stay since.
    if (!db.active() || db.isEmpty()) {
        web::showError(web::tr("This stay is checked out already.", "تم تسجيل مغادرة هذه الإقامة من قبل."));
        return;
    }
    // Unequal insurance sums do not forbid the check-out, they only ask for a confirmation. The
    // answer arrives in the callback, so this method returns at once and doCheckOut runs from
    // there on a yes.
    if (m.SetupData.AllowInsuranceCashBook && insuranceCredits_ != insuranceDebits_) {
        web::confirm(Fx.GetItem(28), [this](int r) {
            if (r == web::mrYes && alive(this)) doCheckOut();
        });
        return;
    }
    doCheckOut();
}

// Finds out what would remain by a trial posting that is rolled back, then picks the way to close.
// Nothing left closes the stay at once; otherwise a voucher for the amount opens and the closing
// waits for its save.
void TCheckOut::doCheckOut() {
    TUniMainModule& m = UniMainModule();
    int date = 0, time = 0;
    // The clock is read again, since time has passed since LoadBill.
    GetServerDateAndTime(date, time);
    // The result is a message number of Fx, and 0 means that the check passed.
    if (const int item = ValidateCheckOut(CurrentRow(), date, time)) {
        web::showError(Fx.GetItem(item));
        return;
    }
    try {
        // Taken once, so that the preview and the closing work on the same moment out and discount
        // even if the form changes while the voucher is open.
        const TCheckOutPost post = currentPost();
        const bool allowDues = m.SetupData.AllowDues;
        const TCheckOutClosing preview = PreviewCheckOut(m, post);
        if (preview.Remaining.isZero()) {
            afterClosing(CloseStay(m, post, allowDues));
            return;
        }
        // Notify compares the voucher's amount with this when the hotel does not allow dues.
        remaining_ = preview.Remaining;
        // Shared between the form and the voucher's closure, which fills it inside the
        // transaction. Being filled does not prove that the commit succeeded, so Notify uses it
        // only at the written stage.
        closing_ = std::make_shared<std::optional<TCheckOutClosing>>();
        TVoucherSettlement settlement;
        // The amount is positive in both directions while BillDues keeps the sign. With -150
        // remaining the voucher is for 150, BillDues is -150 and the outlay form opens.
        settlement.Amount = preview.Remaining.abs();
        settlement.BillDues = preview.Remaining;
        settlement.CustomerShift = preview.TotalChange;
        // Runs on the voucher's own connection, and an exception from PostCheckOut makes the
        // voucher fail with the closing. It captures the post by value and not the form, so it
        // does not depend on the form still being there.
        settlement.Joined = [closing = closing_, post, allowDues](db::Connection& conn, const TVouchers&) {
            *closing = PostCheckOut(UniMainModule(), conn, post, true, allowDues);
        };
        auto notify = [this](const VoucherResultArray& values) {
            if (alive(this)) Notify(values);
        };
        // Above 0 the guest owes and the money is collected; below 0 it is paid out. Zero was
        // dealt with above.
        if (preview.Remaining > Currency())
            OpenVoucherCollect({}, 0, BillId, notify, std::move(settlement));
        else
            OpenVoucherOutlay(0, BillId, notify, std::move(settlement));
    } catch (const web::UserError& e) {
        // A refusal leaves the row in edit and the form open, so the clerk can correct the entries
        // and press Ok again.
        web::showError(e.text(SessionIsRTL()));
    }
}

// Follows the voucher opened by doCheckOut through its stages. values[3] is the stage, values[2]
// is not 0 for an outlay, values[1] is the voucher's number, and values[0] and values[4] are
// amounts.
void TCheckOut::Notify(const VoucherResultArray& values) {
    TUniMainModule& m = UniMainModule();
    const int stage = static_cast<int>(values[3].toInt());
    const bool outlay = values[2].toInt() != 0;
    const int voucherId = static_cast<int>(values[1].toInt());
    if (stage == kStageWriting) {
        if (values[0].toCurrency() <= Currency()) return;
        // The closing checks this again inside the voucher's transaction; here the clerk hears it
        // before anything is written.
        if (!m.SetupData.AllowDues && values[4].toCurrency() != remaining_.abs()) throw RemainingDuesRefusal();
        return;
    }
    if (stage == kStageWritten) {
        if (values[0].toCurrency() <= Currency()) return;
        // A negative number means that there is no voucher to print.
        if (voucherId > -1) PrintSavedVoucher(outlay ? 1 : 0, voucherId);
        // The second test looks at the optional inside, which stays empty until PostCheckOut has
        // returned in the voucher's transaction.
        if (closing_ && *closing_) {
            const TCheckOutClosing c = **closing_;
            // FinishClosing comes before afterClosing because currentPost reads the row in edit,
            // and afterClosing cancels that edit. The direct way has no such call here, as
            // CloseStay writes its own journal.
            FinishClosing(m, currentPost(), c);
            afterClosing(c);
        }
        return;
    }
    if (stage == kStageRefused) {
        // Nothing of the check-out was written: leaving the voucher either closes the stay with its
        // dues (when the hotel allows dues) or leaves it open.
        if (!m.SetupData.AllowDues) {
            web::showError(RemainingDuesRefusal().text(SessionIsRTL()));
            return;
        }
        try {
            // Runs in a transaction of its own, with no voucher. Dues may be passed as allowed
            // because the setting was tested just above.
            afterClosing(CloseStay(m, currentPost(), true));
        } catch (const web::UserError& e) {
            web::showError(e.text(SessionIsRTL()));
        }
    }
}

// Comes after the commit on both ways of closing: it updates the board and the opener, prints,
// sends the notices and closes the form. Nothing here may be treated as a reason to keep the stay
// open.
void TCheckOut::afterClosing(const TCheckOutClosing& c) {
    TUniMainModule& m = UniMainModule();
    // Raised so that fields going back to their stored values do not start a recalculation of a
    // stay that is closed.
    loading_ = true;
    if (db.editing()) db.cancel();
    loading_ = false;
    BoardUpdateUnit(c.UnitId);
    // The callback is optional; the catalogue entry above, for one, passes none.
    if (OnCheckedOut) OnCheckedOut(db::Variant(c.UnitId));
    // The stay is closed: what follows reports its failures and never undoes it.
    const bool insurance =
        m.SetupData.AllowInsuranceCashBook && (insuranceCredits_ != Currency() || insuranceDebits_ != Currency());
    // The bill number is held as a scaled currency, and dividing its units by the scale gives the
    // whole number. The result lists what failed to print, and the notices below add to the same
    // list.
    std::vector<std::string> failures = PrintClosedStay(BillId.units() / Currency::kScale, true, insurance);
    TCheckOutNoticeRow notice;
    notice.Row = CurrentRow();
    notice.Row.Date_out = currentPost().DateOut;
    notice.UnitId = c.UnitId;
    notice.UnitTypeName = xUnitTypeName.text();
    notice.DiscountText = edDisc.currency().toString();
    // The mail and the SMS have a try block each, so a failure of the first does not stop the
    // second.
    try {
        SendCheckOutMail(m, notice);
    } catch (const std::exception& e) {
        failures.push_back(web::tr("The e-mail could not be sent: ", "تعذر إرسال البريد: ") + e.what());
    }
    try {
        SendCheckOutSMS(m, notice);
    } catch (const std::exception& e) {
        failures.push_back(web::tr("The SMS could not be sent: ", "تعذر إرسال الرسالة: ") + e.what());
    }
    TScthSendParams p;
    p.Operation = std::string(ScthOperation::FullCheckout);
    p.HotelId = m.CurrentHotelID;
    // The attached bill comes from the closing's result, not from the form's display.
    p.SecondId = c.AttBillId;
    p.MainId = BillId;
    p.ServiceName = std::string(ScthService::createOrUpdateBooking);
    p.IsCheckout = true;
    SendToTourismPlatform(p);
    // The form closes with mrOk even when a notice failed, because the check-out stands; the
    // failures are then shown in one message, a line for each.
    close(web::mrOk);
    if (!failures.empty()) {
        std::string text = web::tr("The guest is checked out. ", "تمت مغادرة النزيل. ");
        for (const std::string& f : failures) text += "\n" + f;
        web::showError(text);
    }
}

// Opens the check-out of one stay row. A missing session module, a session without a login and a
// user without the right get the same refusal, and no form is created.
void OpenCheckOut(int RowId, db::Currency BillId, TCheckOutCallback OnCheckedOut) {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0 || !m->CheckPermission(kScreen, kActionOpen)) {
        web::showError(web::tr(kNoPermissionText, kNoPermissionTextA));
        return;
    }
    auto& f = web::create<TCheckOut>();
    f.bindScreen(kScreen);
    // The keys have to be set before LoadBill, whose queries and recalculation use them.
    f.BillId = BillId;
    f.RowId = RowId;
    f.OnCheckedOut = std::move(OnCheckedOut);
    // Loading comes before show, so the form appears with its figures already in place.
    f.LoadBill();
    f.show();
}
