/*
 * Checks a guest in, or edits one stored row of a stay, and offers the bill's actions on the
 * board's unit menu. OpenRentEdit sets the ids on the session's form, and LoadRentForm then opens
 * the tables and appends a row when the bill is zero. A change to a rule field goes through
 * fieldChange, which works on a TRentRow copy and writes it back, and calcFields then redraws the
 * figures. Save takes the row through CheckRentRow and SaveRent, reloads it under its final ids
 * and ends in afterSave. Three guard flags, fieldGuard_, defaultsGuard_ and costGuard_, keep the
 * form's own writes from starting the rules again.
 */
#include "board/rent_form.h"

#include "board/change_room.h"
#include "board/group_rent_form.h"
#include "board/master_layout.h"
#include "board/rent_attendants.h"
#include "board/rent_info.h"
#include "board/rent_services.h"

#include <cstdio>

#include "cash/book_transfers.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_cri.h"
#include "cash/voucher_insurance.h"
#include "cash/voucher_outlay.h"
#include "foundation/boxes.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "integrations/tourism_sender.h"
#include "platform/web/catalogue.h"
#include "reports/insurance_statement_print.h"
#include "reports/invoice_prints.h"
#include "reports/rent_contract_print.h"
#include "reports/reservation_prints.h"
#include "session/amount_bounds.h"
#include "session/balance_texts.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "session/stay_cost.h"
#include "session/unit_helpers.h"
#include "shell/calendar_picker.h"
#include "shell/customer_editor.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

using db::Currency;

namespace {

constexpr const char* kRentEditScreen = "Rent_Edit";

// Fields whose change runs the typing rules.
bool isRuleField(std::string_view f) {
    // fieldChange returns early for a field missing from this list, so a new rule needs its field
    // here as well as a branch there. Rate_Extra_day is left out: typing it runs no rule, and it
    // stays as typed until the rate or its type changes.
    for (const char* name : {"Cust_id", "Date_in", "Time_in", "Rate_type", "Rate", "Freq", "Added_Tax_Perc",
                             "Added_Tax_Perc2", "Tax_Balady_Perc", "Added_Tax_amount", "Added_Tax_amount2",
                             "Tax_Balady_amount", "hospitalityUse", "EmpHouseUse", "Is_Suite", "Is_AttchedRoom"})
        if (SameText(f, name)) return true;
    return false;
}

bool oneOf(std::string_view f, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (SameText(f, n)) return true;
    return false;
}

// Splits a date held as one number: 20240305 gives 2024, then 202403 % 100 = 3, then 5, and so
// "2024-03-05". Zero or a negative number gives an empty text.
std::string dashed(int date) {
    if (date <= 0) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
    return buf;
}

// The tourism platform hears of the stay; its sender's window closes the rent form, when still open.
void sendRentToPlatform(TRenTuniEdit* form, const TRentRow& row) {
    TScthSendParams p;
    // The callback holds a bare pointer to the form, so FormAlive has to come before any use of
    // it. The result number is ignored.
    p.Callback = [form](int) {
        if (FormAlive(form)) form->close(web::mrOk);
    };
    p.Operation = std::string(ScthOperation::Rent);
    p.HotelId = UniMainModule().CurrentHotelID;
    // The stay's own bill goes as the main id, and the bill of the unit attached to it as the
    // second.
    p.SecondId = row.Att_Bill_id;
    p.MainId = row.Bill_id;
    p.ServiceName = std::string(ScthService::createOrUpdateBooking);
    p.IsRent = true;
    SendToTourismPlatform(p);
}

}  // namespace

// The numbers of the Fx items matter. Item 1 is no message but a column name, used by showRow to
// read the unit type in the session's language. Items 2 to 4 and 5 to 7 must stay in the order of
// the rate types, because calcFields reaches them by adding to the type.
TRenTuniEdit::TRenTuniEdit()
    : Fx("Fx", "RenTuniEdit",
         {{1, "Name_e", "Name_a"},
          {2, "No. of days :", "عدد الأيام :"},
          {3, "No. of weeks :", "عدد الأسابيع :"},
          {4, "No. of months :", "عدد الشهور :"},
          {5, "Day rate :", "تكلفة اليوم :"},
          {6, "Week rate :", "تكلفة الأسبوع :"},
          {7, "Month rate :", "تكلفة الشهر :"},
          {8, "Incorrect [date out].", "تاريخ الخروج غير صحيح."},
          {9, "Incorrect duration of the stay.", "مدة الإقامة غير صحيحة."},
          {10, "Incorrect stay charge.", "تكلفة الإقامة غير صحيحة."},
          {11, "Stay [rate] out of range. Value must be between @1 and @2.",
           "تكلفة المدة غير صحيحة ، يجب أن تكون بين @1 و @2."},
          {12, "Please enter correct guest information.", "من فضلك أدخل بيانات النزيل بصورة صحيحة."},
          {13, "The specified guest is blocked.", "العميل المحدد موقوف ولايمكن التأجير له."},
          {14, "Incorrect check-in date.", "تاريخ الدخول غير صحيح."},
          {15,
           "Please check reservations for this unit because either [date in] or [date out] conflicts with "
           "reservation date.",
           "من فضلك راجع الحجوزات لهذه الوحدة لأن تاريخ الدخول أو تاريخ الخروج يتعارض مع تاريخ الحجز."},
          {16, "The unit is rented either in the check-in date or check-out date.",
           "الوحدة الجديدة مؤجرة إما في تاريخ الدخول أو تاريخ الخروج."},
          {17, "Checkout Date Should Be Smaller Than (@)", "تاريخ الخروج يجب أن يكون أقل من (@)"},
          {18, "Can't insert future rents", "غير مسموح بإدخال إيجارات مستقبلية"},
          {19, "Exist Conflict With the Reservations of the Unit (@)", "يوجد تعارض مع حجوزات الوحدة (@)"},
          {20, "Exist Conflict With the Rents of the Unit (@)", "يوجد تعارض مع ايجارات الوحدة (@)"},
          {21, "You have to save changes first.", "يجب حفظ التغييرات أولا"},
          {22, "No. of years :", "عدد السنوات :"},
          {23, "Year rate :", "تكلفة السنة :"},
          {25, "Increase Amount Not Valid - It Should Be Large", "تكلفة اليوم الاضافى غير صحيحة - القيمة صغيرة"},
          {26, "Decrease Amount Not Valid - It Should Be Small", "تكلفة اليوم المرتجع غير صحيحة - القيمة كبيرة"},
          {27, "Incorrect customet name", "اسم العميل غير صحيح"},
          {28, "Auto Pay Bill  (@)", "تسديد تلقائى للفاتورة (@)"}}) {
    using web::tr;
    setCaption(tr("  Guest check-in", "  تأجير/تسكين وحدة"));
    setWidth(1000);
    setLayout(web::Layout::Column, 8, 10);

    ToolBar.setLayout(web::Layout::Row, 6);
    btnSave.setCaption(tr("Save", "حفظ")).setDefault(true).setShortcut("F12");
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setShortcut("Ctrl+F12").setDiscards();
    btnPrintContract.setCaption(tr("Print Contract", "طباعة العقد")).setIcon("🖨").setShortcut("F10");
    btnDesign.setCaption(tr("Design", "تصميم"));
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true);

    PUnit.setLayout(web::Layout::Row, 8);
    imgUnitType.setSize(48, 48);
    xUnit_id.setLabel(tr("Rented unit", "الوحدة المؤجرة")).setWidth(110);
    xUnitType.setLabel(tr("Unit type", "نوع الوحدة")).setWidth(180);
    xBill_id.setLabel(tr("Invoice no.", "رقم الفاتورة")).setWidth(110);
    xMain_Bill_id.setLabel(tr("Group id", "رقم المجموعة")).setWidth(110);

    PBody.setLayout(web::Layout::Row, 10);
    PLeft.setLayout(web::Layout::Column, 8).setFlex(1);
    PRight.setLayout(web::Layout::Column, 8).setWidth(350);

    gbGuest.setCaption(tr("Guest", "النزيل")).setLayout(web::Layout::Column, 6, 8);
    PGuest.setLayout(web::Layout::Row, 6);
    xCust_id.setLabel(tr("Guest no.", "رقم النزيل")).setDecimals(0).setWidth(100);
    btnCust.setCaption(".....").setHint(tr("Find guest", "بحث عن نزيل"));
    btnCustEdit.setCaption(tr("Edit", "تعديل"));
    btnCustNew.setCaption(tr("New", "جديد"));
    lblCustName.setBold(true).setFlex(1);
    PPersons.setLayout(web::Layout::Row, 8);
    xRentedCapacity.setLabel(tr("No persons", "عدد الأفراد")).setDecimals(0).setWidth(90);
    xSCTH_totalAdults.setLabel(tr("Adults", "البالغين")).setDecimals(0).setWidth(80);
    xSCTH_TotalChildren.setLabel(tr("Children", "الأطفال")).setDecimals(0).setWidth(80);
    xCustBalance.setLabel(tr("Balance", "الرصيد")).setFlex(1);

    gbStay.setCaption(tr("Stay", "الإقامة")).setLayout(web::Layout::Column, 6, 8);
    PRate.setLayout(web::Layout::Row, 8);
    cbRate_Type.setLabel(tr("Rate type", "نوع الإيجار")).setWidth(130);
    // The labels start with the day's wording, and calcFields swaps them to suit the rate type.
    // The count has a lower bound of 1 and no upper one.
    xFreq.setLabel(Fx.GetItem(2)).setDecimals(0).setRange(Currency::fromInt(1), std::nullopt).setWidth(100);
    AmountBox(xRate).setLabel(Fx.GetItem(5)).setDecimals(2).setWidth(110);
    AmountBox(xRate_Extra_day).setLabel(tr("Extra day charge", "تكلفة اليوم الإضافي")).setDecimals(2).setWidth(130);
    PIn.setLayout(web::Layout::Row, 8);
    lblDateInCap.setCaption(tr("Date in :", "تاريخ الدخول :"));
    lblDateIn.setBold(true);
    btnDateIn.setCaption(".....").setHint("0|Date_in");
    lblDateInH.setBold(true);
    btnDateInH.setCaption(".....").setHint("1|Date_in");
    xTime_in.setLabel(tr("Time in", "وقت الدخول")).setWidth(120);
    POut.setLayout(web::Layout::Row, 8);
    xDate_out.setLabel(tr("Date out", "تاريخ الخروج")).setWidth(120);
    xDate_outH.setLabel(tr("Date out H", "تاريخ الخروج هـ")).setWidth(120);
    xTime_out.setLabel(tr("Time out", "وقت الخروج")).setWidth(120);
    PFlags.setLayout(web::Layout::Row, 12);
    chCalc_First_Day.setCaption(tr("Calc First Day ", "احتساب اليوم الأول"));
    chEmpHouseUse.setCaption(tr("Emp Housing Use", "سكن موظفين"));
    chhospitalityUse.setCaption(tr("Hospitality Use", "ضيافة"));
    // Both link panels start hidden; LoadRentForm decides which one the unit needs.
    pnlSuite.setLayout(web::Layout::Row, 8).setVisible(false);
    chIs_Suite.setCaption(tr("Suite", "جناح"));
    xAtt_Units_Id.setLabel(tr("Attached unit", "الوحدة الملحقة")).setWidth(110);
    xAtt_Bill_id.setLabel(tr("Its invoice", "فاتورتها")).setWidth(110);
    pnlAttached.setLayout(web::Layout::Row, 8).setVisible(false);
    chIs_AttchedRoom.setCaption(tr("Is Attached Unit", "وحدة ملحقة"));
    xMainSu_Units_Id.setLabel(tr("Main unit", "الوحدة الرئيسية")).setWidth(110);
    xMainSu_Bill_id.setLabel(tr("Its invoice", "فاتورتها")).setWidth(110);

    gbMoney.setCaption(tr("Charges", "التكاليف")).setLayout(web::Layout::Column, 6, 8);
    for (auto [line, label, text] : {std::tuple{&PTax1, &lblTax1, tr("Tax :", "ضريبة  :")},
                                     {&PTax2, &lblTax2, tr("Tourism fee : ", "ضريبة السياحة  :")},
                                     {&PTax3, &lblTax3, tr("Municipality fee  :", " اشغال مرافق الايواء:")}}) {
        line->setLayout(web::Layout::Row, 6);
        label->setCaption(text).setWidth(116);
    }
    // A percent from 0 to 100 with two decimals, as the save takes it (CheckRentRow).
    for (web::NumberEdit* e : {&xAdded_Tax_Perc, &xAdded_Tax_Perc2, &xTax_Balady_Perc})
        PercentBox(*e).setDecimals(2).setWidth(70).setHint(web::tr("Percent", "النسبة"));
    for (web::NumberEdit* e : {&xAdded_Tax_amount, &xAdded_Tax_amount2, &xTax_Balady_amount})
        e->setMoney().setDecimals(2).setWidth(100);
    PTotals.setLayout(web::Layout::Row, 8);
    xCost.setLabel(tr("Total cost", "إجمالي التكلفة")).setMoney().setDecimals(2).setWidth(140);
    xBill_dues.setLabel(tr("Bill dues", "مستحقات الفاتورة")).setWidth(140);
    PIns.setLayout(web::Layout::Row, 8).setAlign("end");
    xBill_Ins_dues.setLabel(tr("Insurance dues", "مستحقات التأمين")).setWidth(140);
    btnCollectInsurance.setCaption(tr("Collect Insurance", "تحصيل تأمين"));
    // Only newRecord shows this panel. Save reads a hidden panel as nothing paid, so its
    // visibility is part of the rules and not just of the look.
    PPay.setLayout(web::Layout::Row, 8).setAlign("end").setVisible(false);
    xPayedAmount.setLabel(tr("Payed Amount :", "المبلغ المسدد :")).setMoney().setDecimals(2).setWidth(140);
    btn_Pay.setCaption("...").setHint(tr("Payment details", "تفاصيل السداد"));

    // These boxes show keys and worked out figures that are not to be typed over. The three tax
    // amounts and the date out boxes are not bound to the row either, so calcFields has to fill
    // them.
    for (web::Control* c : std::initializer_list<web::Control*>{
             &xBill_id, &xUnit_id, &xUnitType, &xCost, &xDate_out, &xDate_outH, &xTime_out, &xCustBalance, &xBill_dues,
             &xBill_Ins_dues, &xAtt_Units_Id, &xAtt_Bill_id, &xAdded_Tax_amount, &xAdded_Tax_amount2,
             &xTax_Balady_amount})
        c->setProp("readOnly", true);
    SetupForm(*this, {&Fx});

    db._ScreenKey = kRentEditScreen;
    db.Name = "db";
    xBill_id.bind(db, "Bill_id");
    xUnit_id.bind(db, "Unit_id");
    xMain_Bill_id.bind(db, "Main_Bill_id");
    xCust_id.bind(db, "Cust_id");
    xRentedCapacity.bind(db, "RentedCapacity");
    xSCTH_totalAdults.bind(db, "SCTH_totalAdults");
    xSCTH_TotalChildren.bind(db, "SCTH_TotalChildren");
    cbRate_Type.bind(db, "Rate_type");
    xFreq.bind(db, "Freq");
    xRate.bind(db, "Rate");
    xRate_Extra_day.bind(db, "Rate_Extra_day");
    // The rate boxes show and take the price as the hotel types it (with its taxes where its prices
    // include them); the row keeps the rate of that price.
    for (const auto& rateBox : {std::pair{&xRate, "Rate"}, {&xRate_Extra_day, "Rate_Extra_day"}})
        rateBox.first->showFieldAs([this](Currency rate) { return StayPrice(rowPricing(), rate); },
                                   [this, field = rateBox.second](Currency price) {
                                       // The rate already in the row goes along with the typed
                                       // price, or zero when there is no row. The field name is
                                       // copied into the closure because the loop variable ends
                                       // with the loop.
                                       return TypedStayRate(rowPricing(), price,
                                                            db.isEmpty() ? Currency() : db.field(field).toCurrency());
                                   });
    xTime_in.bind(db, "Time_in");
    xTime_out.bind(db, "Time_out");
    chCalc_First_Day.bind(db, "Calc_First_Day");
    chEmpHouseUse.bind(db, "EmpHouseUse");
    chhospitalityUse.bind(db, "hospitalityUse");
    chIs_Suite.bind(db, "Is_Suite");
    xAtt_Units_Id.bind(db, "Att_Units_Id");
    xAtt_Bill_id.bind(db, "Att_Bill_id");
    chIs_AttchedRoom.bind(db, "Is_AttchedRoom");
    xMainSu_Units_Id.bind(db, "MainSu_Units_Id");
    xMainSu_Bill_id.bind(db, "MainSu_Bill_id");
    xAdded_Tax_Perc.bind(db, "Added_Tax_Perc");
    xAdded_Tax_Perc2.bind(db, "Added_Tax_Perc2");
    xTax_Balady_Perc.bind(db, "Tax_Balady_Perc");
    xCost.bind(db, "Cost");
    // Apart from the extra day rate, each of these boxes feeds a rule in fieldChange, so its
    // change is reported at once and the dependent figures follow. Date_in is not among them, as
    // pickDateIn sets it from code.
    ReportChangesAtOnce({&xCust_id, &cbRate_Type, &xFreq, &xRate, &xRate_Extra_day, &xTime_in, &chEmpHouseUse,
                         &chhospitalityUse, &chIs_Suite, &chIs_AttchedRoom, &xAdded_Tax_Perc, &xAdded_Tax_Perc2,
                         &xTax_Balady_Perc});

    db.onNewRecord = [this](web::DataSet&) { newRecord(); };
    db.onFieldChange = [this](web::DataSet&, std::string_view f) { fieldChange(f); };
    db.afterScroll = [this](web::DataSet&) { showRow(); };
    db.onStateChange = [this](web::DataSet&) { updateButtons(); };
    // The row of an attached room is not edited by itself, as it belongs to the stay of the main
    // room. The field is looked for first, so a data set without it is let through.
    db.beforeEdit = [](web::DataSet& ds) {
        if (ds.fieldIndex("Is_AttchedRoom") >= 0 && ds.field("Is_AttchedRoom").toBool())
            throw web::UserError("This Reservasion is belong to another Rent attached to the main room ",
                                 "هذا السند لابمكن تعديله لانه مرتبط بالغرفة الرئيسية");
    };
    // Editing a stored row marks the save as a change. Save passes the flag on to CheckRentRow and
    // SaveRent, which need to tell a change from a new stay.
    db.afterEdit = [this](web::DataSet&) { EditMode = true; };

    // Closing asks about a typed stay; its Yes is the whole save, checks and questions included.
    watchEdits(db, [this] {
        // Save only returns false when it is refused, so the exception is what stops the close and
        // keeps the typed stay on the screen.
        if (!Save()) throw web::AbortEvent();
    });
    btnSave.onClick = [this] { Save(); };
    btnCancel.onClick = [this] { CancelEdit(); };
    btnClose.onClick = [this] { closeByUser(web::mrCancel); };
    btnDateIn.onClick = [this] { pickDateIn(false); };
    btnDateInH.onClick = [this] { pickDateIn(true); };
    btnCust.onClick = [this] { pickGuest(); };
    btnCustNew.onClick = [this] { newGuest(); };
    btnCustEdit.onClick = [this] {
        // A zero guest number means that no guest has been chosen, and there is nothing to open.
        if (db.active() && db.field("Cust_id").toCurrency() > Currency())
            OpenCustEdit(db.field("Cust_id").toCurrency());
    };
    btn_Pay.onClick = [this] { payClick(); };
    // The print takes the bill as a plain whole number: bill 125 is held as 125 * kScale units,
    // and the division gives 125 back. RowId and BillId are read at the click, so after a first
    // save the new ids are used.
    btnPrintContract.onClick = [this] { PrintRep434(RowId, false, BillId.units() / Currency::kScale); };
    btnDesign.onClick = [this] { PrintRep434(RowId, true, BillId.units() / Currency::kScale); };
    btnCollectInsurance.onClick = [this] {
        // The voucher window may outlive this form, so the callback tests FormAlive before it
        // touches a member.
        OpenVoucherInsurCollect(0, BillId, [this](const db::Variant&) {
            if (FormAlive(this)) RefreshBalances();
        });
    };
}

// Works from the row as it stands in the boxes, saved or not, and rounds by the hotel's setting.
// Without a row the amount is zero. billDues, calcFields and payClick all use it, so they agree on
// the figure.
Currency TRenTuniEdit::RoundedStayAmount() const {
    if (!db.active() || db.isEmpty()) return {};
    const TUniMainModule& m = UniMainModule();
    return RoundTotal(TotalRoundingOf(m.SetupData), StayAmount(m, RentRowFromDataSet(db)));
}

// Built from the row at each call and not kept, so the rate boxes follow a change to the row's
// percents at once.
TStayPricing TRenTuniEdit::rowPricing() const {
    return RentRowPricing(UniMainModule(), RentRowFromDataSet(db));
}

// A stored bill owes its total less what was credited, read from the database: 500 with 200
// credited gives 300. A new stay has no bill yet, so the rounded amount of the typed row is taken.
Currency TRenTuniEdit::billDues() const {
    TUniMainModule& m = UniMainModule();
    if (BillId > Currency()) {
        const db::Variant dues = MainDLookup(m, "Bills_a", "Total_Cost - Credits", "(Hotel_ID = ?) and Bill_id = ?",
                                             {m.CurrentHotelID, BillId});
        return dues.toCurrency();
    }
    return RoundedStayAmount();
}

// Reopens the lists and the row for the current UnitId, BillId and RowId, so those have to be set
// before the call. Save calls it again with the ids it got back. The rate types are loaded and
// given to the combo before the row that refers to them is opened.
void TRenTuniEdit::openDataSets() {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    db.close();
    const bool arabic = m.IsRTL;
    OpenMainDataSet(m, dbPay, "dbPay", "SELECT Rate_type, Name_a, Name_e FROM RateTypes ORDER BY Rate_type");
    cbRate_Type.setList(dbPay, "Rate_type", arabic ? "Name_a" : "Name_e");
    OpenMainDataSet(m, Q, "Q", "SELECT * FROM Units WHERE Hotel_ID = ? AND Unit_id = ?", {hotel, UnitId});
    OpenMainDataSet(m, Bill, "Bill", "SELECT * FROM Bills_a WHERE Hotel_ID = ? AND Bill_id = ?", {hotel, BillId});
    OpenMainDataSet(m, db, "db", "SELECT * FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = ?",
                    {hotel, BillId, RowId}, false);
}

// Brings the form to its starting state for the ids set by OpenRentEdit. Those may belong to a
// different stay than the last one shown, so visibility, payment and edit mode are all set again.
void TRenTuniEdit::LoadRentForm() {
    TUniMainModule& m = UniMainModule();
    // A nonzero bill means a stored stay. The check-in date and time and the buttons that find or
    // add a guest work for a new stay only.
    EditMode = BillId != Currency();
    btnDateIn.setEnabled(!EditMode);
    btnDateInH.setEnabled(!EditMode);
    xTime_in.setEnabled(!EditMode);
    btnCust.setEnabled(!EditMode);
    btnCustNew.setEnabled(!EditMode);
    const bool suite = IsSuiteUnit(m, m.CurrentHotelID, UnitId);
    // Asked only when the unit is not a suite, so at most one of the two panels shows as open to
    // change here.
    const bool attached = !suite && IsAttachedUnit(m, m.CurrentHotelID, UnitId);
    pnlSuite.setVisible(suite).setEnabled(true);
    pnlAttached.setVisible(attached).setEnabled(true);
    PPay.setVisible(false);
    // The form comes from the session and may have served an earlier check-in, whose payment must
    // not pass to this guest.
    Payment = TVouchers{};
    PaymentPicked = false;
    try {
        openDataSets();
        // The unit may be neither suite nor attached now while the stored row still names a linked
        // unit. The matching panel is then shown but disabled, so the link can be seen and not
        // changed.
        if (!suite && !attached && db.active() && !db.isEmpty()) {
            if (!IsEmptyText(db.field("MainSu_Units_Id").toString())) pnlAttached.setVisible(true).setEnabled(false);
            if (!IsEmptyText(db.field("Att_Units_Id").toString())) pnlSuite.setVisible(true).setEnabled(false);
        }
        // Appending runs newRecord through onNewRecord, so the tables must be open by then.
        if (!EditMode) db.append();
        // Remembers the guest from before any typing; Save hands it to SaveRent next to the row's
        // current guest.
        oldCustId_ = db.active() && !db.isEmpty() ? db.field("Cust_id").toCurrency() : Currency();
        showRow();
        // Needed after an append, as newRecord holds calcFields back while it writes the defaults.
        calcFields();
    } catch (const web::UserError&) {
        // Messages meant for the user go on to the caller unchanged; other exceptions are shown
        // here and the form stays open.
        throw;
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
}

// Prepares a new stay: the payment panel, a blank voucher dated today in both calendars, and the
// default row for the unit. The check's dates start out the same as the voucher's.
void TRenTuniEdit::newRecord() {
    TUniMainModule& m = UniMainModule();
    PPay.setVisible(true);
    // Nothing paid yet reads "0", which the first amount typed into the box replaces.
    xPayedAmount.setText("0");
    Payment = TVouchers{};
    Payment.Hotel_id = m.CurrentHotelID;
    Payment.Voucher_date = TodayDateInt();
    Payment.Voucher_dateH = SwitchCalendarDate(Payment.Voucher_date);
    Payment.Check_date = Payment.Voucher_date;
    Payment.Check_dateH = Payment.Voucher_dateH;
    PaymentPicked = false;
    // Both guards go up before the defaults are written. Otherwise the rules would run on a row
    // that is only partly filled, and their results would mix with the defaults still to come.
    defaultsGuard_ = true;
    fieldGuard_ = true;
    const TRentRow row = NewRentRow(m, UnitId);
    RentRowToDataSet(row, db);
    fieldGuard_ = false;
    defaultsGuard_ = false;
    // calcFields was held back above, so the date labels are brought up to date by hand.
    showDateInLabels();
}

// Runs the rules for one changed field. The row is copied, changed as a whole and written back in
// one go, so the rules work on a consistent copy and not on fields changing under them. The
// figures on the form are redrawn at the end.
void TRenTuniEdit::fieldChange(std::string_view field) {
    // Three cases end here: a write made by the rules themselves, a field without a rule, and a
    // row that is not being edited.
    if (fieldGuard_ || !isRuleField(field) || !db.editing()) return;
    TUniMainModule& m = UniMainModule();
    fieldGuard_ = true;
    TRentRow row = RentRowFromDataSet(db);
    // Kept to notice a rate changed by a rule and not by the user. If ticking Is_Suite moves the
    // rate from 200 to 350, the extra day rates and the taxes have to follow although Rate was not
    // the field typed.
    const Currency rateBefore = row.Rate;
    if (SameText(field, "Cust_id")) {
        lblCustName.setCaption(row.Cust_id <= Currency()
                                   ? std::string()
                                   : MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and (Cust_id = ?)",
                                                 {m.CurrentHotelID, row.Cust_id})
                                         .toString());
    } else if (oneOf(field, {"Added_Tax_Perc", "Added_Tax_Perc2", "Tax_Balady_Perc"})) {
        // A price with its taxes divides anew by the percents: every amount follows.
        RecalcRentTaxes(m, row);
    } else if (oneOf(field, {"Rate_type", "EmpHouseUse", "hospitalityUse", "Is_Suite", "Is_AttchedRoom"})) {
        // Comes before the rate comparison below, which has to see the unit's new rate.
        ApplyUnitRate(m, row);
        if (SameText(field, "Is_Suite")) row.Att_Units_Id = GetAttachedUnitId(m, m.CurrentHotelID, UnitId);
        if (SameText(field, "Is_AttchedRoom")) row.MainSu_Units_Id = GetMainUnitOfAttached(m, m.CurrentHotelID, UnitId);
    }
    // Runs after the branches above, as it depends on the rate they leave. The extra day rates are
    // set first and the taxes second.
    if (oneOf(field, {"Rate_type", "Rate"}) || row.Rate != rateBefore) {
        ApplyExtraDayRates(m, row);
        RecalcRentTaxes(m, row);
    }
    // The date out follows from the rate type, the date in, the count and the time in. Without a
    // date in there is nothing to count from, and it is left alone.
    if (oneOf(field, {"Rate_type", "Date_in", "Freq", "Time_in"}) && row.Date_in > 0) ApplyDateOut(m, row);
    // Written back while the guard is still up, so that these sets do not call fieldChange again.
    // The guard comes down before calcFields, which sets it for itself when it needs it.
    RentRowToDataSet(row, db);
    fieldGuard_ = false;
    calcFields();
}

// Redraws what depends on the row: labels, balances, taxes, cost and dates. It runs after a load,
// a rule, a save, a cancel and RefreshBalances. It can be called at any time, as it returns at
// once without a row or while defaults are being written.
void TRenTuniEdit::calcFields() {
    if (defaultsGuard_ || !db.active() || db.isEmpty()) return;
    TUniMainModule& m = UniMainModule();
    const int rateType = static_cast<int>(db.field("Rate_type").toInt());
    if (rateType == 3) {
        xFreq.setLabel(Fx.GetItem(22));
        xRate.setLabel(Fx.GetItem(23));
    } else if (rateType >= 0 && rateType <= 2) {
        // Rate type 1 gives items 3 and 6, "No. of weeks :" and "Week rate :". Type 3 has its
        // texts at 22 and 23, outside this run, and is handled above. Another value keeps the
        // labels as they are.
        xFreq.setLabel(Fx.GetItem(rateType + 2));
        xRate.setLabel(Fx.GetItem(rateType + 5));
    }
    const Currency cust = db.field("Cust_id").toCurrency();
    const int today = TodayDateInt();
    // The balance is asked for by year and month: 20240305 gives 2024 and 3. Without a guest the
    // box is emptied, so the last guest's balance does not linger.
    xCustBalance.setText(cust > Currency() ? CustomerBalanceText(m, today / 10000, today / 100 % 100, cust) : "");
    const Currency bill = db.field("Bill_id").toCurrency();
    // A saved bill shows its balance; a new stay has none, so the rounded amount of the typed row
    // is shown.
    xBill_dues.setText(bill > Currency() ? BillBalanceText(m, bill) : web::fmt::moneyText(RoundedStayAmount()));
    xBill_Ins_dues.setText(bill > Currency() ? InsuranceBalanceText(m, bill) : "");
    // The row keeps each tax of one period; the boxes show the stay's, which add up with its cost to
    // the dues beside them.
    const TCharge stay = RentRowCharge(m, RentRowFromDataSet(db));
    xAdded_Tax_amount.setValue(stay.Taxes.Vat);
    xAdded_Tax_amount2.setValue(stay.Taxes.Vat2);
    xTax_Balady_amount.setValue(stay.Taxes.Balady);
    // The cost is written only while the row is being edited, so viewing a stay does not change
    // it. costGuard_ stops this block from entering itself again, and fieldGuard_ keeps the write
    // away from the rules.
    if (db.editing() && !costGuard_) {
        costGuard_ = true;
        fieldGuard_ = true;
        TRentRow row = RentRowFromDataSet(db);
        const Currency cost = RentRowCost(m, row);
        // Setting the field only when the amount differs avoids a needless change to the row.
        if (!(db.field("Cost").toCurrency() == cost)) db.setField("Cost", cost);
        fieldGuard_ = false;
        costGuard_ = false;
    }
    showDateInLabels();
    // These boxes are filled by hand from the whole number dates of the row; a date of 0 empties
    // them.
    xDate_out.setText(dashed(static_cast<int>(db.field("Date_out").toInt())));
    xDate_outH.setText(dashed(static_cast<int>(db.field("Date_outH").toInt())));
}

// The labels are not bound to the row, so code that sets the check-in date has to call this or
// calcFields.
void TRenTuniEdit::showDateInLabels() {
    if (!db.active() || db.isEmpty()) return;
    const bool arabic = UniMainModule().IsRTL;
    lblDateIn.setCaption(DateIntToDashText(static_cast<int>(db.field("Date_in").toInt()), arabic));
    lblDateInH.setCaption(DateIntToDashText(static_cast<int>(db.field("Date_inH").toInt()), arabic));
}

// Shows what belongs to the row but is looked up elsewhere: the unit's type and picture and the
// guest's name. The buttons are set before the early return, so they are right even when there is
// no row.
void TRenTuniEdit::showRow() {
    updateButtons();
    if (!db.active() || db.isEmpty()) return;
    TUniMainModule& m = UniMainModule();
    // House and hospitality use can be changed on the first row of a bill only.
    const bool laterRow = db.field("Row_id").toInt() > 1;
    chEmpHouseUse.setEnabled(!laterRow);
    chhospitalityUse.setEnabled(!laterRow);
    const int type = static_cast<int>(
        MainDLookup(m, "Units", "Unit_type", "(Hotel_ID = ?) and Unit_id = ?", {m.CurrentHotelID, UnitId}).toInt());
    // Item 1 of Fx is the name of the column to read, Name_e or Name_a, depending on the language.
    xUnitType.setText(
        MainDLookup(m, "UnitTypes", Fx.GetItem(1), "(Hotel_ID = ?) and Unit_type = ?", {m.CurrentHotelID, type})
            .toString());
    int image = static_cast<int>(
        MainDLookup(m, "UnitTypes", "Image_id", "(Hotel_ID = ?) and Unit_type = ?", {m.CurrentHotelID, type}).toInt());
    // A type without a picture gets number 1. The number is padded to two digits, so 7 gives
    // Room_07.ico.
    if (image == 0) image = 1;
    char icon[64];
    std::snprintf(icon, sizeof icon, "files/Graphics/Large/Room_%02d.ico", image);
    imgUnitType.setUrl(icon);
    const Currency cust = db.field("Cust_id").toCurrency();
    lblCustName.setCaption(cust > Currency() ? MainDLookup(m, "Customers", "Cust_name",
                                                           "(Hotel_ID = ?) and (Cust_id = ?)", {m.CurrentHotelID, cust})
                                                   .toString()
                                             : std::string());
}

// Save and Cancel are enabled only while a row is being edited or added. It also runs on each
// change of the data set's state.
void TRenTuniEdit::updateButtons() {
    const bool editing = db.active() && db.editing();
    btnSave.setEnabled(editing);
    btnCancel.setEnabled(editing);
}

void TRenTuniEdit::pickDateIn(bool hijri) {
    PickDatePair(
        [this](int gregorian, int hijriDate) {
            // The picker answers later, when the form may be gone or its data closed.
            if (!FormAlive(this) || !db.active()) return;
            if (!db.editing()) db.edit();
            // Date_in is the field that runs the rules, so it is set last, when its Hijri partner
            // is already in the row that they read.
            db.setField("Date_inH", hijriDate);
            db.setField("Date_in", gregorian);
            showDateInLabels();
        },
        hijri);
}

void TRenTuniEdit::pickGuest() {
    PickGuest(
        [this](TGeneralSearch& f, int r) {
            if (r != web::mrOk) return;
            // The row must be in edit before the guest is set, because fieldChange ignores changes
            // outside an edit.
            if (!db.editing()) db.edit();
            db.setField("Cust_id", f.PickedKey);
            lblCustName.setCaption(f.PickedName);
        },
        false);
}

// A guest saved in the customer editor becomes the guest of this stay; any other result leaves the
// row as it was. The name shown is read back from the stored customer.
void TRenTuniEdit::newGuest() {
    OpenCustEditProc(
        [this](TCusTuniEdit& f, int r) {
            if (r != web::mrOk) return;
            TUniMainModule& m = UniMainModule();
            if (!db.editing()) db.edit();
            db.setField("Cust_id", f.CustId());
            lblCustName.setCaption(MainDLookup(m, "Customers", "Cust_name", "(Cust_id = ?) and (Hotel_ID = ?)",
                                               {f.CustId(), m.CurrentHotelID})
                                       .toString());
        },
        Currency::fromInt(-1));
}

void TRenTuniEdit::payClick() {
    // The dialog opens with the whole rounded amount of the stay as it is typed now, whatever was
    // entered there before.
    Payment.Credits = RoundedStayAmount();
    OpenVoucherCri(Payment, [this](TVoucherCri& dialog, int result) {
        // A dismissed dialog, or a rent form that is no longer showing, leaves the payment box
        // alone. An amount of zero is not copied to the box either.
        if (result != web::mrOk || !showing()) return;
        Payment = dialog.Voucher;
        if (Payment.Credits != Currency()) xPayedAmount.setValue(Payment.Credits);
    });
}

// Drops the typed changes. A stored stay is shown again as it was, while a new one has nothing to
// go back to and the form closes.
void TRenTuniEdit::CancelEdit() {
    if (!db.active() || !db.editing()) return;
    const bool wasNew = BillId == Currency();
    db.cancel();
    if (wasNew) {
        close(web::mrCancel);
        return;
    }
    showRow();
    calcFields();
}

// Returns true only when the stay is stored. A refusal or a failed save returns false and leaves
// the row in edit, so the user can correct it and try again.
bool TRenTuniEdit::Save() {
    if (!db.active() || !db.editing()) return false;
    TUniMainModule& m = UniMainModule();
    TRentRow row = RentRowFromDataSet(db);
    // The unit is the one the form was opened for, whatever the data set holds.
    row.Unit_id = UnitId;
    const Currency paid = PPay.visible() ? xPayedAmount.currency() : Currency();
    TRentCheckInput in;
    in.Edit = EditMode;
    in.Paid = paid;
    in.BillDues = billDues();
    // Lets CheckRentRow put questions to the user in the middle of its checks; only a Yes counts
    // as consent.
    in.Confirm = [](const std::string& question) { return web::ask(question) == web::mrYes; };
    if (auto refused = CheckRentRow(m, row, in)) {
        // A refusal with no English text is passed over in silence; the save is still off.
        if (!refused->English.empty()) ShowError(m.IsRTL ? refused->Arabic : refused->English, refused->Focus);
        // Puts the row copy back into the data set, so the boxes show it as the check left it.
        RentRowToDataSet(row, db);
        return false;
    }
    TRentPayment pay;
    pay.Paid = paid;
    pay.Record = Payment;
    const TRentSaveResult r = SaveRent(m, row, EditMode, oldCustId_, pay);
    if (!r.Ok) {
        web::showError(m.IsRTL ? r.Arabic : r.English);
        return false;
    }
    // SaveRent has already stored the row, so the data set's own edit is dropped and not posted.
    // The new ids are taken next, because openDataSets reads them.
    db.cancel();
    BillId = r.BillId;
    RowId = r.RowId;
    EditMode = true;
    // With the panel hidden, a second Save counts no payment, so the same money is not booked
    // twice.
    PPay.setVisible(false);
    openDataSets();
    // From here on the saved guest is the one that the next change is compared with.
    oldCustId_ = row.Cust_id;
    showRow();
    calcFields();
    // Comes last because it may open other windows and lead to the closing of this form, when the
    // form already shows the stored stay.
    afterSave(r, row);
    return true;
}

// Runs what follows a successful save: the caller is told, the receipt is printed, the notices go
// out, dues may be collected, and the platform hears of the stay at the end.
void TRenTuniEdit::afterSave(const TRentSaveResult& r, const TRentRow& row) {
    TUniMainModule& m = UniMainModule();
    // The callback may be empty, as it is when the catalogue opens the form. It gets the unit's
    // id, which the board uses to refresh the tile.
    if (OnSaved) OnSaved(db::Variant(row.Unit_id));
    // Money taken with the check-in gets its receipt, as a voucher form's save gives one.
    if (r.VoucherId > 0) PrintSavedVoucher(kCollectVoucher.VoucherType, r.VoucherId);
    if (r.Inserted) SendRentNotices(m, row, xUnitType.text());
    // With the advice on, what the guest still owes is collected now; the platform hears of the
    // stay once that voucher form closes. The rent form may be gone by then (closed with a Yes to
    // "Save changes?").
    if (r.Inserted && m.SetupData.RunCreditsAdviseAfterRent) {
        // Read from the stored bill, which the save has just written. An empty figure counts as
        // zero: a total of 500 with no credits yet gives 500.
        const Currency dues = MainDLookup(m, "Bills_a", "COALESCE(Total_cost, 0) - COALESCE(Credits, 0)",
                                          "Hotel_id = ? AND Bill_id = ?", {m.CurrentHotelID, r.BillId})
                                  .toCurrency();
        if (dues > Currency()) {
            OpenVoucherCollect(
                [this, row](int) {
                    // The row is captured by value, as the one in Save is gone when this runs.
                    // Sending does not depend on the form being alive; only the refresh does.
                    if (FormAlive(this)) RefreshBalances();
                    sendRentToPlatform(this, row);
                },
                0, r.BillId, {});
            // Ends here so that the platform is not told twice; the voucher's callback does it on
            // this path.
            return;
        }
    }
    // Reached by a changed stay, by a new one with nothing left to pay, and when the advice is
    // off.
    sendRentToPlatform(this, row);
}

// Lets a window opened from this form have its figures read again; it does nothing once the form
// is off the screen.
void TRenTuniEdit::RefreshBalances() {
    if (showing()) calcFields();
}

// A zero BillId asks for a new stay and needs the right to add; any other opens that bill's row
// and needs the right to open. Without a logged in user it returns silently, while a missing right
// is reported.
void OpenRentEdit(int RowId, const std::string& UnitId, Currency BillId, TRentSavedCallback OnSaved) {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0) return;
    if (!m->CheckPermission(kRentEditScreen, BillId == Currency() ? kActionAdd : kActionOpen)) {
        web::showError(web::tr(kNoPermissionText, "ليس لديك الصلاحية لعمل هذه الوظيفة"));
        return;
    }
    auto& f = web::session().instance<TRenTuniEdit>();
    // A new stay goes on while its clerk may add one, an existing one while he may open it; its save needs
    // the right to add or to edit as it stands then.
    f.bindScreen(
        web::Form::ScreenRights{kRentEditScreen, BillId == Currency() ? kActionAdd : kActionOpen, {&f.btnSave}, [&f] {
                                    return f.BillId == Currency();
                                }});
    // A new stay starts at row 0 whatever number the caller gave. All four members are set on
    // every call, as the form may still hold those of its last use.
    f.RowId = BillId == Currency() ? 0 : RowId;
    f.UnitId = UnitId;
    f.BillId = BillId;
    f.OnSaved = std::move(OnSaved);
    f.show();
    // LoadRentForm reads the ids set above, so it has to come after them.
    f.LoadRentForm();
}

VW_CATALOGUE_FORM(TRenTuniEdit, [] {
    TUniMainModule& m = UniMainModule();
    // Opens a new check-in on a unit whose Status_id is 0.
    const std::string unit =
        MainDLookup(m, "Units", "Unit_id", "(Hotel_ID = ?) and (Status_id = 0)", {m.CurrentHotelID}).toString();
    OpenRentEdit(0, unit, {}, {});
});

// Ties the rent actions to the keys of the board's unit menu and calls the registration of the
// related forms. The actions get the tile and the bill chosen on it.
void RegisterRentForms() {
    auto refreshTile = [](const db::Variant& unit) { BoardUpdateUnit(unit.toString()); };
    SetUnitMenuAction("opCheckIn", [refreshTile](TVireltanUnit& tile, Currency) {
        OpenRentEdit(0, tile.Data.UnitId, {}, refreshTile);
    });
    SetUnitMenuAction("opInfo", [](TVireltanUnit& tile, Currency) { OpenRentInfo(tile); });
    RegisterChangeRoom();
    SetUnitMenuAction("opPreviewInsurance",
                      [](TVireltanUnit&, Currency bill) { PrintRep445(bill.units() / Currency::kScale); });
    SetUnitMenuAction("opPreviewInvoice",
                      [](TVireltanUnit&, Currency bill) { PrintRep403(false, bill.units() / Currency::kScale); });
    // The board has checked the call accounting's link and the unit's state before this runs.
    SetUnitMenuAction("opPreviewPhoneCalls", [](TVireltanUnit& tile, Currency bill) {
        // A negative entry means that the tile does not hold this bill, and nothing is printed.
        const int entry = tile.IndexOfBill(bill);
        if (entry >= 0) PrintRep433(tile.Data.Rents[static_cast<std::size_t>(entry)].RowId, bill);
    });
    SetUnitMenuAction("opEditRent", [refreshTile](TVireltanUnit& tile, Currency bill) {
        const int entry = tile.IndexOfBill(bill);
        // A bill that is not found on the tile is opened at its row 1.
        const int row = entry >= 0 ? tile.Data.Rents[static_cast<std::size_t>(entry)].RowId : 1;
        OpenRentEdit(row, tile.Data.UnitId, bill, refreshTile);
    });
    // A guest who still owes pays through a collection voucher; one who paid more is paid back.
    SetUnitMenuAction("opPayments", [](TVireltanUnit& tile, Currency bill) {
        const int entry = tile.IndexOfBill(bill);
        // Has to come before the totals are worked out, as they are asked for by the entry's
        // position on the tile.
        if (entry < 0) return;
        // The bill's figures as they stand now, not as the tile last drew them.
        tile.CalcRentTotals(entry);
        if (tile.Data.Rents[static_cast<std::size_t>(entry)].Dues > Currency())
            OpenVoucherCollect({}, 0, bill, {});
        else
            OpenVoucherOutlay(0, bill, {});
    });
    // This action and the next open the same transfer form; only the order of the two books is
    // swapped.
    SetUnitMenuAction("opFromNormalToInsurance", [](TVireltanUnit&, Currency bill) {
        OpenNewCashTransferBetweenBooks(kBookNormal, kBookInsurance, {}, bill);
    });
    SetUnitMenuAction("opFromInsuranceToNormal", [](TVireltanUnit&, Currency bill) {
        OpenNewCashTransferBetweenBooks(kBookInsurance, kBookNormal, {}, bill);
    });
    RegisterRentAttendants();
    // Adds opServices and opDamages, the services and the insurance deductions of a bill.
    RegisterRentServiceForms();
    RegisterGroupRentForms();
}
