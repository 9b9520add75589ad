/*
 * Turns the filter boxes into one bound SQL condition, reads the matching reservations with their
 * guest, rate type and user into a grid, and starts the actions on the current row. Find_Invoice
 * is the hub: it takes its condition from GetFilterCri, records in ShownBackup which table it
 * read, and has rowChanged enable the buttons that fit the row. Button_Click routes the toolbar to
 * the handlers. Converting and deleting copy the row and the table flag before a dialog opens,
 * because the answer arrives in a later callback, when the grid may stand elsewhere or the form
 * may be gone. Those callbacks check the right again.
 */
#include "reservations/res_search.h"

#include <memory>
#include <vector>

#include "board/unit_picker.h"
#include "cash/voucher_adjust.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_outlay.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "integrations/scth_history.h"
#include "integrations/tourism_sender.h"
#include "reports/reservation_prints.h"
#include "reservations/res_edit.h"
#include "reservations/res_helpers.h"
#include "reservations/res_list.h"
#include "session/main_module.h"
#include "session/row_writer.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"

namespace {

using reservations::addColumn;
using reservations::tableOf;

// The key for both the rights and the form's binding, so opening and the actions are judged on the
// same screen.
constexpr const char* kResSearchScreen = "Search_Reservation";

using db::Currency;

// Throws instead of returning a result, so a caller that starts with it runs nothing further when
// the right is missing. Handlers with dialogs call it again in the callback, since the right may
// have been withdrawn while the question stood open.
void requireSearchRight(const char* action) {
    if (!UniMainModule().CheckPermission(kResSearchScreen, action))
        throw web::UserError(restext::NoRightE, restext::NoRightA);
}

// Our own: a number box holding something else.
[[noreturn]] void notANumber(const std::string& caption) {
    throw web::UserError(caption + ": a whole number is expected.", caption + ": يجب إدخال رقم صحيح.");
}

// The digit test comes before the parse, so a sign, a decimal point or an inner space is refused:
// " 120 " gives 120, while "-120" and "12.5" throw. Empty text passes the digit test, which is why
// callers skip an empty box before coming here. The second refusal covers digits that Currency
// cannot parse.
Currency searchNumberIn(const web::Edit& box, const std::string& caption) {
    const std::string t = Trim(box.text());
    if (t.find_first_not_of("0123456789") != std::string::npos) notANumber(caption);
    std::optional<Currency> n = Currency::parse(t);
    if (!n) notANumber(caption);
    return *n;
}

// Case-insensitive matching is spelled differently by each database, so the operator comes from
// the dialect. Without a connection plain LIKE keeps the condition text well formed.
std::string likeOperator(TUniMainModule& m) {
    db::Connection* c = m.Conn.Connection();
    return c ? c->dialect().likeCi() : "LIKE";
}

// The say flag silences only the success message; a failed delete is reported either way. A group
// delete passes false so that the operator does not get one message for every reservation.
void softDeleteAndSay(const TResRowValues& row, bool backup, int today, bool say) {
    if (!SoftDeleteReservation(row, backup, today)) {
        web::showError(web::tr(restext::NotDeletedE, restext::NotDeletedA));
        return;
    }
    if (say) web::showMessage(web::tr(restext::DoneE, restext::DoneA));
}

}  // namespace

// Builds the controls first, then the handlers, and last calls Empty_Filters and rowChanged, which
// give the date buttons their captions and switch off the row buttons. No search runs here: the
// grid stays empty until Find or Clear.
TSearchReservations::TSearchReservations() {
    using web::tr;
    setCaption(tr("Reservation  invoices", "فواتير الحجوزات"));
    setSize(1180, 660);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 0, 6);
    lblCap.setCaption(tr("Reservation list", "قائمة الحجوزات")).setBold(true).setFontSize(16);
    PFilter.setLayout(web::Layout::Wrap, 10);
    xcust_Id.setLabel(tr("Customer no.", "رقم النزيل"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(12)
        .setWidth(100);
    xCust_name.setLabel(tr("Guest name", "اسم النزيل")).setMaxLength(60).setWidth(220);
    xBillID.setLabel(tr("Res  ID", "رقم الحجز")).setKeyFilter(web::KeyFilter::Digits).setMaxLength(12).setWidth(100);
    xGroupResID.setLabel(tr("Group Res  ID", "رقم حجز المجموعة"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(12)
        .setWidth(110);
    xUnitNo.setLabel(tr("Unit No", "رقم الوحدة")).setMaxLength(15).setWidth(90);
    PDates.setLayout(web::Layout::Wrap, 8);
    lblDate.setCaption(tr("Date", "التاريخ"));
    lblTo.setCaption(tr("To", "إلى"));
    for (web::Button* b : {&btnFromG, &btnToG}) b->setIcon("▦").setWidth(120);
    for (web::Button* b : {&btnFromH, &btnToH}) b->setIcon("☾").setWidth(120);
    chIsBackupOverRes.setCaption(tr("Backup reservation", "الحجوزات الاحتياطية"));
    ChIsSuite.setCaption(tr("Suite", "جناح"));
    ChAttachedRoom.setCaption(tr("Attached Suite Room", "غرفة ملحقة بجناح"));
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true);
    btnEmpty.setCaption(tr("Clear", "مسح"));
    PTools.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnRent.setCaption(tr("Rent", "تأجير")).setIcon("➔");
    btnAddRes.setCaption(tr("Add", "إضافة")).setIcon("+");
    btnEdit.setCaption(tr("Edit", "تعديل")).setIcon("✎");
    btnDel.setCaption(tr("Delete", "حذف")).setIcon("✕");
    btnDeleteGroup.setCaption(tr("Delete Group", "حذف المجموعة"));
    btnPay.setCaption(tr("Payment", "سداد"));
    btnAdjust.setCaption(tr("Adjust", "تسوية"));
    btnPrint.setCaption(tr("Print", "طباعة")).setIcon("🖶");
    btnSendSCTH.setCaption(tr(" SCTH send", " إرسال للمنصة"));
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setIcon("⏻");

    // Squeezed into the form's width the dates and names were cut to an ellipsis; the grid scrolls across instead.
    G.setFlex(1).setStyleClass("keep-widths");
    G.addColumn("Main_Trans_id", tr("Group ID", "رقم المجموعة"), 70).setFormat(web::fmt::number(0));
    G.addColumn("Trans_id", tr("Trans ID", "رقم الحجز"), 70).setFormat(web::fmt::number(0));
    G.addColumn("Trans_date", tr("Date", "التاريخ"), 92).setFormat(web::fmt::date());
    G.addColumn("Unit_id", tr("Unit no.", "رقم الوحدة"), 70);
    G.addColumn("name_a", tr("Guest name", "اسم النزيل"), 200);
    G.addColumn("Date_in", tr("In", "الوصول"), 92).setFormat(web::fmt::date());
    G.addColumn("Date_inH", tr("In H", "الوصول هـ"), 92).setFormat(web::fmt::date());
    G.addColumn("Date_out", tr("Out", "المغادرة"), 92).setFormat(web::fmt::date());
    G.addColumn("Date_outH", tr("Out H", "المغادرة هـ"), 92).setFormat(web::fmt::date());
    // Res_Cost and ActualCredits are not in the SELECT. Find_Invoice appends them under these
    // names, so a rename has to be made in both places.
    G.addColumn("Res_Cost", tr("Rate", "القيمة"), 90).setFormat(web::fmt::money());
    // The query brings the rate type's name in both languages; the session's direction picks the
    // column once, when the form is built.
    G.addColumn(SessionIsRTL() ? "RateTypeNameA" : "RateTypeNameE", tr("Rent", "الإيجار"), 80);
    G.addColumn("ActualCredits", tr("Credits", "المدفوع"), 90).setFormat(web::fmt::money());
    G.addColumn("RequiredCapacity", tr("No Persons", "عدد الأشخاص"), 70);
    G.addColumn("MainSu_Units_Id", tr("Main  unit", "الوحدة الرئيسية"), 80);
    G.addColumn("Att_Units_Id", tr("Attached unit", "الوحدة الملحقة"), 80);
    G.addColumn("MainSu_Bill_id", tr("Main res ID", "الحجز الرئيسي"), 80).setFormat(web::fmt::number(0));
    G.addColumn("Att_Bill_id", tr("Attached Res ID", "الحجز الملحق"), 80).setFormat(web::fmt::number(0));
    G.addColumn("Last_TransactionID", tr("SCTH TR ID", "رقم المنصة"), 110);
    G.addColumn("Converted_Rent_BillID", tr("Rent ID", "رقم الإيجار"), 70).setFormat(web::fmt::number(0));
    G.setDataSet(db);
    SetupForm(*this);

    // Moving to another row re-evaluates the buttons, which includes a fresh read of that
    // reservation's credit.
    db.afterScroll = [this](web::DataSet&) { rowChanged(); };
    xcust_Id.onChange = [this] { xcust_IdChange(); };
    btnFromG.onClick = [this] { pickDate(false, false); };
    btnFromH.onClick = [this] { pickDate(false, true); };
    btnToG.onClick = [this] { pickDate(true, false); };
    btnToH.onClick = [this] { pickDate(true, true); };
    btnSendSCTH.onClick = [this] { btnSendSCTHClick(); };
    btnClose.onClick = [this] { close(web::mrOk); };
    // These buttons share one handler. The pointer b is captured by value, as the loop variable is
    // gone by the time of a click, and Button_Click tells the buttons apart by address.
    for (web::Button* b : {&btnRent, &btnAddRes, &btnEdit, &btnDel, &btnDeleteGroup, &btnFind, &btnEmpty, &btnPrint,
                           &btnPay, &btnAdjust})
        b->onClick = [this, b] { Button_Click(*b); };
    // A double click takes the Edit button's path, so the test for a current row and the check of
    // the edit right apply to it too.
    G.onDblClick = [this] { Button_Click(btnEdit); };
    Empty_Filters();
    rowChanged();
}

// The placeholders are positional, so each condition and its value must be added in the same step
// and order. With hotel 5, guest 12 and unit "101" the values are 5, 5, 12, "101". A box that is
// blank after trimming adds nothing. A bad number throws out of here before a query is run.
db::Statement TSearchReservations::GetFilterCri() const {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    db::Statement s;
    // The joins in Find_Invoice are LEFT joins, but a row without a matching guest or user has
    // NULL in these Hotel_ID columns and is dropped here. A deleted reservation stays visible only
    // if it was converted: Deleted 1 with Converted_TRent 1 is listed, Deleted 1 with
    // Converted_TRent 0 is not.
    s.sql =
        "(R.Hotel_ID = ?) and (C.Hotel_ID = ?) and (SU.Hotel_ID IS NOT NULL) and ((COALESCE(R.Deleted, 0) = 0) or "
        "(R.Converted_TRent <> 0))";
    s.params = {hotel, hotel};
    // Ticking both boxes widens the search to rows with either role, rather than asking for rows
    // that have both. With neither ticked the role is not looked at.
    const bool suite = ChIsSuite.checked(), attached = ChAttachedRoom.checked();
    if (suite && attached)
        AddCondition("(R.Is_Suite <> 0) or (R.Is_AttchedRoom <> 0)", s.sql, true);
    else if (attached)
        AddCondition("R.Is_AttchedRoom <> 0", s.sql, true);
    else if (suite)
        AddCondition("R.Is_Suite <> 0", s.sql, true);
    if (!Trim(xcust_Id.text()).empty()) {
        AddCondition("R.Cust_ID = ?", s.sql, true);
        s.params.emplace_back(searchNumberIn(xcust_Id, web::tr("Customer no.", "رقم النزيل")));
    }
    if (!Trim(xUnitNo.text()).empty()) {
        AddCondition("R.Unit_id = ?", s.sql, true);
        s.params.emplace_back(Trim(xUnitNo.text()));
    }
    if (!Trim(xCust_name.text()).empty()) {
        // ESCAPE names the backslash as the sign that makes a following % or _ literal in the
        // pattern. It is doubled only for the C++ string; the SQL text holds one.
        AddCondition("C.Cust_Name " + likeOperator(m) + " ? ESCAPE '\\'", s.sql, true);
        s.params.emplace_back(ReservationNamePattern(Trim(xCust_name.text())));
    }
    if (!Trim(xBillID.text()).empty()) {
        AddCondition("R.Trans_id = ?", s.sql, true);
        s.params.emplace_back(searchNumberIn(xBillID, web::tr("Res  ID", "رقم الحجز")));
    }
    if (!Trim(xGroupResID.text()).empty()) {
        AddCondition("R.Main_Trans_id = ?", s.sql, true);
        s.params.emplace_back(searchNumberIn(xGroupResID, web::tr("Group Res  ID", "رقم حجز المجموعة")));
    }
    // Dates filter only when both ends are set; one end alone adds no condition. BETWEEN includes
    // both days, so 20240301 to 20240331 still finds bookings made on 31 March. The column is the
    // booking date, not the arrival.
    if (DateFrom > 0 && DateTo > 0) {
        AddCondition("R.Trans_date between ? and ?", s.sql, true);
        s.params.insert(s.params.end(), {DateFrom, DateTo});
    }
    return s;
}

// The condition is built before the form's state changes, so a refused number leaves the earlier
// result and its ShownBackup in place.
void TSearchReservations::Find_Invoice() {
    TUniMainModule& m = UniMainModule();
    const db::Statement where = GetFilterCri();
    const bool backup = chIsBackupOverRes.checked();
    // The only values bound are those of the condition. A placeholder added to the SELECT list or
    // to a join would stand earlier in the text and need its value in front of them. The order is
    // newest booking first, with Trans_id deciding between rows of the same date and time.
    const std::string sql = std::string(
                                "SELECT R.*, C.Cust_name as name_a, C.Cust_name as name_e, RT.Name_a AS RateTypeNameA, "
                                "RT.Name_e AS RateTypeNameE, ") +
                            WriterName("SU", ReservationWriterHotel("R"), "R.Hotel_id") + " AS User_name FROM ((" +
                            tableOf(backup) +
                            " AS R LEFT JOIN Customers AS C ON R.Cust_id = C.Cust_id) LEFT JOIN RateTypes AS RT ON "
                            "R.Rate_type = RT.Rate_type) LEFT JOIN secUsers AS SU ON " +
                            ReservationWriterOn("R", "SU") + " Where " + where.sql +
                            " ORDER BY R.Trans_date DESC, R.Trans_time DESC, R.Trans_id DESC";
    // A long list holds its first rows, each of which costs a read of its credit.
    std::optional<web::ListRows> list = OpenMainListRows(m, sql, where.params);
    // Both flags are set once the read has returned and before its result is examined, so a search
    // without a list still counts as the last one. ShownBackup has to change together with the
    // grid, because the row actions pick their table by it.
    Searched = true;
    ShownBackup = backup;
    // Without a list the old rows are closed rather than kept, as they might belong to the other
    // table than ShownBackup now says.
    if (!list) {
        db.close();
        rowChanged();
        return;
    }
    // The callback gets the rows as read and hands them back with two computed cells each. The
    // member db does not hide the namespace here: a name in front of :: is looked up only among
    // namespaces and types.
    db.open(std::move(*list), [&m](db::Recordset rows) {
        std::vector<db::ColumnInfo> columns = rows.columns();
        addColumn(columns, "Res_Cost", db::ColumnType::Money);
        addColumn(columns, "ActualCredits", db::ColumnType::Money);
        // The positions are looked up once and before the rows are moved out of the record set, so
        // the loop works by index alone.
        const auto rate = static_cast<std::size_t>(rows.fieldIndex("Rate"));
        const auto freq = static_cast<std::size_t>(rows.fieldIndex("Freq"));
        const auto trans = static_cast<std::size_t>(rows.fieldIndex("Trans_id"));
        std::vector<std::vector<db::Variant>> out = std::move(rows.rows());
        for (auto& row : out) {
            // The two cells must be appended in the order in which their columns were added above,
            // the cost first and then the credit. A Rate of 150 with a Freq of 3 gives a Res_Cost
            // of 450.
            row.emplace_back(FieldAsCurrSafe(row[rate]) * FieldAsIntSafe(row[freq]));
            row.emplace_back(ReservationCredit(m.CurrentHotelID, FieldAsCurrSafe(row[trans])));
        }
        return db::Recordset(std::move(columns), std::move(out));
    });
    db.first();
    // Called directly as well, so that the buttons are right even when the result is empty and
    // there is no row to scroll to.
    rowChanged();
}

// The guest number, the unit and the check boxes keep their values, so the search that Clear runs
// afterwards still applies them.
void TSearchReservations::Empty_Filters() {
    xCust_name.setText("");
    xBillID.setText("");
    xGroupResID.setText("");
    DateFrom = DateTo = 0;
    // The date buttons also serve as the display of the bounds; with no bound set they show the
    // name of their calendar again.
    for (web::Button* b : {&btnFromG, &btnToG}) b->setCaption(web::tr("Gregorian", "ميلادي"));
    for (web::Button* b : {&btnFromH, &btnToH}) b->setCaption(web::tr("Hijri", "هجري"));
}

// Runs on changes of the box, so unlike searchNumberIn it does not refuse a wrong number: "12a",
// an empty box and "0" all count as zero and just clear the name. The name it fills in becomes
// part of the next search, beside the number.
void TSearchReservations::xcust_IdChange() {
    const std::string t = Trim(xcust_Id.text());
    const Currency id =
        t.find_first_not_of("0123456789") == std::string::npos ? Currency::parse(t).value_or(Currency()) : Currency();
    if (id <= Currency()) {
        xCust_name.setText("");
        return;
    }
    TUniMainModule& m = UniMainModule();
    const db::Variant name =
        MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and (Cust_id = ?)", {m.CurrentHotelID, id});
    // A lookup result of "0" is taken as no name, the same as NULL.
    xCust_name.setText(name.isNull() || name.toString() == "0" ? std::string() : name.toString());
}

// A date of 0 leaves the bound and its captions as they were. Only the Gregorian form is stored,
// since GetFilterCri compares it with Trans_date; the Hijri form serves the caption alone. Both
// captions are rewritten whichever calendar was used, so the two buttons keep showing the same
// day.
void TSearchReservations::SetDateBound(bool to, int date, bool hijri) {
    if (date == 0) return;
    const bool arabic = UniMainModule().IsRTL;
    const int gregorian = hijri ? SwitchCalendarDate(date) : date;
    const int hijriDate = hijri ? date : SwitchCalendarDate(date);
    (to ? DateTo : DateFrom) = gregorian;
    (to ? btnToG : btnFromG).setCaption(DateIntToDashText(gregorian, arabic));
    (to ? btnToH : btnFromH).setCaption(DateIntToDashText(hijriDate, arabic));
}

void TSearchReservations::pickDate(bool to, bool hijri) {
    // A Hijri button picks on the Hijri calendar, so that its label shows a Hijri date.
    PickDateFromCalendar(
        [this, to, hijri](TTUniFormCalendar& c, int result) {
            // The calendar answers later, so the form may have been closed by then; cancelling it
            // keeps the earlier bound.
            if (result == web::mrOk && FormAlive(this)) SetDateBound(to, c.SelectedDate, hijri);
        },
        hijri);
}

// Sets the buttons for the current row. Without a row everything that needs one is switched off,
// while Find, Clear, Add and Close are left alone.
void TSearchReservations::rowChanged() {
    const bool any = db.active() && !db.isEmpty();
    if (!any) {
        for (web::Button* b : {&btnPay, &btnAdjust, &btnRent, &btnSendSCTH, &btnEdit, &btnDel, &btnDeleteGroup})
            b->setEnabled(false);
        btnPrint.setEnabled(false);
        return;
    }
    const TResRowValues row = ResRowValues(db);
    // A credit of either sign enables Payment and Adjust; payRow then chooses the voucher by the
    // sign.
    const bool credit = !ReservationCredit(UniMainModule().CurrentHotelID, row.TransId).isZero();
    btnPay.setEnabled(credit);
    btnAdjust.setEnabled(credit);
    btnRent.setEnabled(ReservationRentAllowed(row));
    // A reservation that already has a rent number can no longer be sent from here.
    btnSendSCTH.setEnabled(row.ConvertedBillId.isZero());
    for (web::Button* b : {&btnEdit, &btnDel, &btnDeleteGroup, &btnPrint}) b->setEnabled(true);
}

// The order of the branches matters. Find, Clear, Add and Print come before the test for a current
// row because they can be pressed without one; the branches after it may read the row's fields
// without checking again.
void TSearchReservations::Button_Click(web::Button& button) {
    const bool any = db.active() && !db.isEmpty();
    if (&button == &btnFind) {
        Find_Invoice();
    } else if (&button == &btnEmpty) {
        Empty_Filters();
        Find_Invoice();
    } else if (&button == &btnAddRes) {
        addRes();
    } else if (&button == &btnPrint) {
        printResult();
    } else if (!any) {
        return;
    } else if (&button == &btnRent) {
        rentRow();
    } else if (&button == &btnEdit) {
        requireSearchRight(kActionEdit);
        OpenReservationForm(ShownBackup, FieldAsStrSafe(db.field("Unit_id")), FieldAsCurrSafe(db.field("Trans_id")));
    } else if (&button == &btnDel) {
        deleteRow();
    } else if (&button == &btnDeleteGroup) {
        deleteGroup();
    } else if (&button == &btnPay) {
        payRow();
    } else if (&button == &btnAdjust) {
        // A reservation's money is kept under its number negated, so reservation 57 is settled
        // under -57. The vouchers in payRow use the same key.
        OpenVoucherAdjust(0, -ResRowValues(db).TransId);
    }
}

// Converting asks for the edit right, before the question and again after it. The row and its
// table are copied now, so the answer applies to the reservation that was asked about even if the
// grid has moved since.
void TSearchReservations::rentRow() {
    requireSearchRight(kActionEdit);
    const TResRowValues row = ResRowValues(db);
    const bool backup = ShownBackup;
    // The same test that enables the button, repeated on the values that will be converted.
    if (!ReservationRentAllowed(row)) return;
    web::confirm(
        ReplaceText(web::tr(restext::ConvertQuestionE, restext::ConvertQuestionA), "@", row.TransId.toString()) +
            EarlyArrivalNote(row, backup),
        [this, row, backup](int answer) {
            if (answer != web::mrYes) return;
            requireSearchRight(kActionEdit);
            ConvertReservation(row, row.UserId, backup, true, [this] {
                // Reloads the list with the filters as they then stand, provided the form is still
                // open.
                if (FormAlive(this)) Find_Invoice();
            });
        });
}

// After a search with rows the new reservation is for the current row's unit; otherwise the
// operator picks a unit first, and cancelling or picking none opens nothing. The zero number
// passed to OpenResEdit stands for a reservation not saved yet.
void TSearchReservations::addRes() {
    requireSearchRight(kActionAdd);
    if (Searched && db.active() && !db.isEmpty()) {
        OpenResEdit(FieldAsStrSafe(db.field("Unit_id")), {}, Currency());
        return;
    }
    std::string unit;
    OpenSelectUnit(
        [](TSelectUnit& f, int result) {
            if (result == web::mrOk && !f.UnitId.empty()) OpenResEdit(f.UnitId, {}, Currency());
        },
        false, " Units.Status_id= 1", unit);
}

// Works as a chain: the checks, the question, the cancellation dialog, the message to the
// platform, and only in the callback given to that message the soft delete. The callbacks hold
// copies and not the form, so closing the search in between does not disturb them.
void TSearchReservations::deleteRow() {
    requireSearchRight(kActionDelete);
    const TResRowValues row = ResRowValues(db);
    const bool backup = ShownBackup;
    TUniMainModule& m = UniMainModule();
    const db::Params key{m.CurrentHotelID, row.TransId};
    const char* where = "(Hotel_ID = ?) and (Trans_id = ?)";
    // The result may be older than another session's conversion of the row.
    if (row.Converted || FieldAsIntSafe(MainDLookup(m, tableOf(backup), "Converted_TRent", where, key)) != 0)
        throw web::UserError(restext::ConvertedE, restext::ConvertedA);
    // A credit of either sign stops the delete, so the deposit has to be brought to zero first.
    if (!ReservationCredit(m.CurrentHotelID, row.TransId).isZero())
        throw web::UserError(restext::MustSettleE, restext::MustSettleA);
    int today = 0, now = 0;
    // The server's date is read once, before the dialogs, so the deletion carries this day even if
    // the operator answers after midnight.
    GetServerDateAndTime(today, now);
    web::confirm(web::tr(restext::DeleteQuestionE, restext::DeleteQuestionA) + ":" + row.TransId.toString(),
                 [row, backup, today](int answer) {
                     if (answer != web::mrYes) return;
                     ShowCancelBookingParams([row, backup, today](TSCTHCancelBookingParForm& f, int result) {
                         if (result != web::mrOk) return;
                         requireSearchRight(kActionDelete);
                         SendReservationCancel(row, backup, f.CancelReasonId, f.WithCharges,
                                               [row, backup, today] { softDeleteAndSay(row, backup, today, true); });
                     });
                 });
}

void TSearchReservations::deleteGroup() {
    requireSearchRight(kActionDelete);
    const Currency group = FieldAsCurrSafe(db.field("Main_Trans_id"));
    // Zero means that the reservation belongs to no group, and then there is nothing to ask.
    if (group <= Currency()) return;
    web::confirm(
        web::tr("System  will delete Reservation group no", "سيتم حذف حجوزات المجموعة رقم ") + ":" + group.toString(),
        [this, group](int answer) {
            if (answer != web::mrYes || !FormAlive(this)) return;
            requireSearchRight(kActionDelete);
            // The search is run again from the group box, so the rows about to be cancelled are on
            // the grid before the cancellation dialog opens.
            xGroupResID.setText(group.toString());
            Find_Invoice();
            if (!db.active() || db.isEmpty()) return;
            // The group's rows as this search found them; the grid may change under the dialogs.
            std::vector<TResRowValues> rows;
            // ResRowValues reads the current row, so collecting the values moves the grid's own
            // cursor; first() brings it back to the top.
            for (db.first(); !db.eof(); db.next()) rows.push_back(ResRowValues(db));
            db.first();
            // Has to be read after the search above, which takes the table from the check box anew
            // and may have switched it.
            const bool backup = ShownBackup;
            int today = 0, now = 0;
            GetServerDateAndTime(today, now);
            ShowCancelBookingParams([rows, backup, today](TSCTHCancelBookingParForm& f, int result) {
                if (result != web::mrOk) return;
                requireSearchRight(kActionDelete);
                TUniMainModule& m = UniMainModule();
                for (const TResRowValues& row : rows) {
                    // A converted member stays converted; its charge left the ledger already.
                    if (row.Converted) continue;
                    // Read inside the loop, so a member is judged by its credit when its own turn
                    // comes and not by the amount shown in the grid.
                    if (!ReservationCredit(m.CurrentHotelID, row.TransId).isZero()) {
                        web::showError(web::tr(restext::MustSettleE, restext::MustSettleA));
                        return;
                    }
                    SendReservationCancel(row, backup, f.CancelReasonId, f.WithCharges,
                                          [row, backup, today] { softDeleteAndSay(row, backup, today, false); });
                }
            });
        });
}

// The sign of the credit picks the voucher: for reservation 57 a credit of -200 opens a collection
// and 200 opens an outlay, both under -57. The credit is read afresh, so if it has become zero
// since the button was enabled nothing opens.
void TSearchReservations::payRow() {
    const TResRowValues row = ResRowValues(db);
    const Currency credit = ReservationCredit(UniMainModule().CurrentHotelID, row.TransId);
    if (credit < Currency()) {
        OpenVoucherCollect({}, 0, -row.TransId, {});
    } else if (credit > Currency()) {
        OpenVoucherOutlay(0, -row.TransId, {});
    }
}

// Hands over the filter values and not the grid's rows. The table comes from the last search, and
// without rows on the grid nothing is printed.
void TSearchReservations::printResult() {
    if (!db.active() || db.isEmpty()) return;
    PrintRep414Filtered(Trim(xcust_Id.text()), Trim(xUnitNo.text()), Trim(xCust_name.text()), Trim(xBillID.text()),
                        Trim(xGroupResID.text()), DateFrom, DateTo, ShownBackup, ChIsSuite.checked(),
                        ChAttachedRoom.checked());
}

// Not routed through Button_Click, so it tests for a current row itself. The attached
// reservation's number goes along as the second one.
void TSearchReservations::btnSendSCTHClick() {
    if (!db.active() || db.isEmpty()) return;
    requireSearchRight(kActionEdit);
    const TResRowValues row = ResRowValues(db);
    TScthSendParams p;
    p.Operation = std::string(ScthOperation::SendReservasion);
    p.HotelId = UniMainModule().CurrentHotelID;
    p.MainId = row.TransId;
    p.SecondId = row.AttBillId;
    p.UpdateOccupancy = true;
    p.IsBackup = ShownBackup;
    p.ServiceName = std::string(ScthService::createOrUpdateBooking);
    // The result code is ignored: the form closes after the sending whatever it was, unless it is
    // closed already.
    p.Callback = [this](int) {
        if (FormAlive(this)) close(web::mrOk);
    };
    SendToTourismPlatform(p);
}

// A missing user or right ends silently here, whereas the actions inside the form throw. The user
// is tested first, so the right is asked only of a session that has one.
void OpenSearchReservation() {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kResSearchScreen, kActionOpen)) return;
    web::create<TSearchReservations>().bindScreen(kResSearchScreen).show();
}

// The catalogue gets the same guarded opener, so opening the form from there passes the same
// checks.
VW_CATALOGUE_FORM(TSearchReservations, [] { OpenSearchReservation(); });
