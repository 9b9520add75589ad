/*
 * Shows a unit's or the whole hotel's reservations in two grids, live and backup, and runs rent,
 * edit, delete, adjust and print on the selected row. OpenListReservations sets the unit and
 * callback before InitLists loads the tabs; load runs the query, withFigures adds the computed
 * columns, and rowChanged sets the buttons for the current row. Actions copy that row into a
 * TResRowValues, so questions answered later still concern the row that was clicked. The free
 * functions between the helpers and the form do the credit, conversion and cancellation work, with
 * a backup flag choosing the table where it matters.
 */
#include "reservations/res_list.h"

#include <memory>
#include <vector>

#include "board/master_layout.h"
#include "cash/voucher_adjust.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "integrations/scth_history.h"
#include "integrations/tourism_sender.h"
#include "reports/reservation_prints.h"
#include "reservations/res_edit.h"
#include "reservations/res_helpers.h"
#include "session/bill_figures.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/reservation_to_rent.h"
#include "session/row_writer.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/unit_helpers.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

using reservations::addColumn;
using reservations::tableOf;

// The open, edit and delete rights are looked up under this one key, so backup rows follow the
// same rights as live ones.
constexpr const char* kResListScreen = "List_Reservations";

using db::Currency;

// Leaves by exception, so callers need no return after it and nothing below the call runs.
[[noreturn]] void refuse(const char* english, const char* arabic) {
    throw web::UserError(english, arabic);
}

// Throws instead of returning false. The actions call it again once a question is answered,
// because the answer arrives in a later event.
void requireRight(const char* screen, const char* action) {
    if (!UniMainModule().CheckPermission(screen, action)) refuse(restext::NoRightE, restext::NoRightA);
}

// The list rows with the figures the grids show: Res_Cost, ActualCredits and the dates as text.
db::Recordset withFigures(TUniMainModule& m, const db::Recordset& rows) {
    // The columns appended here and the values appended to each row below must keep the same
    // order: Res_Cost, ActualCredits, then the five date texts in the order of the dates table. A
    // mismatch would show figures under the wrong field.
    std::vector<db::ColumnInfo> columns = rows.columns();
    addColumn(columns, "Res_Cost", db::ColumnType::Money);
    addColumn(columns, "ActualCredits", db::ColumnType::Money);
    const char* dates[][2] = {{"Trans_date", "strTrans_date"},
                              {"Date_in", "strDate_in"},
                              {"Date_out", "strDate_out"},
                              {"Date_inH", "strDate_inH"},
                              {"Date_outH", "strDate_outH"}};
    for (auto& d : dates) addColumn(columns, d[1], db::ColumnType::VarChar);
    // Looks up positions in the original layout. They stay valid while rows grow, because new
    // values go on the end. The query must supply these fields, which it does through R.*.
    auto col = [&](const char* name) { return static_cast<std::size_t>(rows.fieldIndex(name)); };
    const std::size_t rate = col("Rate"), freq = col("Freq"), trans = col("Trans_id");
    std::vector<std::vector<db::Variant>> out = rows.rows();
    for (auto& row : out) {
        // Cost of the whole period: a Rate of 250 with a Freq of 4 gives 1000.
        row.emplace_back(FieldAsCurrSafe(row[rate]) * FieldAsIntSafe(row[freq]));
        // Each row costs two voucher sums, so 50 rows mean 100 sums.
        row.emplace_back(ReservationCredit(m.CurrentHotelID, FieldAsCurrSafe(row[trans])));
        for (auto& d : dates) {
            const int date = FieldAsIntSafe(row[col(d[0])]);
            // A date that reads as zero or less becomes an empty text, so the grid shows a blank
            // cell instead of a formatted zero.
            row.emplace_back(date > 0 ? db::Variant(DateIntToDashText(date, m.IsRTL)) : db::Variant(std::string()));
        }
    }
    return db::Recordset(std::move(columns), std::move(out));
}

// Field names here must match the query's columns or those added by withFigures. The two tabs
// differ in the order and captions of the suite columns.
void addGridColumns(web::Grid& g, bool backup) {
    using web::tr;
    g.addColumn("Trans_id", "#", 56).setFormat(web::fmt::number(0));
    g.addColumn("strTrans_date", tr("Date", "التاريخ"), 92);
    g.addColumn("Unit_id", tr("Unit no.", "رقم الوحدة"), 70);
    g.addColumn("name_a", tr("Guest name", "اسم النزيل"), 170);
    g.addColumn("strDate_in", tr("In", "الوصول"), 92);
    g.addColumn("strDate_inH", tr("In H", "الوصول هـ"), 92);
    g.addColumn("Freq", tr("Period", "المدة"), 60);
    g.addColumn("strDate_out", tr("Out", "المغادرة"), 92);
    g.addColumn("strDate_outH", tr("Out H", "المغادرة هـ"), 92);
    // Despite its caption this shows Res_Cost, the price of the whole period, not the rate of a
    // single one.
    g.addColumn("Res_Cost", tr("Rate", "القيمة"), 80).setFormat(web::fmt::money());
    // The language is settled when the form is built, since it selects which field the column is
    // bound to.
    g.addColumn(SessionIsRTL() ? "RateTypeNameA" : "RateTypeNameE", tr("Rent", "الإيجار"), 80);
    g.addColumn("ActualCredits", tr("Credits", "المدفوع"), 80).setFormat(web::fmt::money());
    g.addColumn("RequiredCapacity", tr("No Persons", "عدد الأشخاص"), 70);
    if (!backup) {
        g.addColumn("MainSu_Units_Id", tr("Main  unit", "الوحدة الرئيسية"), 80);
        g.addColumn("Att_Units_Id", tr("Attached unit", "الوحدة الملحقة"), 80);
        g.addColumn("MainSu_Bill_id", tr("Main Res ID", "الحجز الرئيسي"), 80).setFormat(web::fmt::plain());
        g.addColumn("Att_Bill_id", tr("Attached Res ID", "الحجز الملحق"), 80).setFormat(web::fmt::plain());
    } else {
        g.addColumn("Att_Units_Id", tr("Attached Room", "الغرفة الملحقة"), 80);
        g.addColumn("MainSu_Units_Id", tr("Main unit", "الوحدة الرئيسية"), 80);
        g.addColumn("Att_Bill_id", tr("Attached bill ID", "الحجز الملحق"), 80).setFormat(web::fmt::plain());
        g.addColumn("MainSu_Bill_id", tr("Main Bill ID", "الحجز الرئيسي"), 80).setFormat(web::fmt::plain());
    }
}

// Shows either the attached-side or the main-side suite columns, or none.
void showSuiteColumns(web::Grid& g, bool attachedSide, bool mainSide) {
    for (auto& c : g.columns()) {
        if (c.field == "Att_Units_Id" || c.field == "Att_Bill_id") c.setVisible(attachedSide);
        if (c.field == "MainSu_Units_Id" || c.field == "MainSu_Bill_id") c.setVisible(mainSide);
    }
    // Visibility is changed on the column objects, so the grid is notified once after the loop.
    g.columnsChanged();
}

void setupButton(web::Button& b, const std::string& caption, const char* icon) {
    b.setCaption(caption).setIcon(icon);
}

}  // namespace

// ---- Shared ---------------------------------------------------------------------------------------------

Currency ReservationCredit(int HotelId, Currency TransId) {
    // Net amount paid on a reservation: voucher credits minus debits. With 500 received and 200
    // paid back the result is 300. Without a session, or when the sums fail, it returns zero so
    // that a list can still be drawn.
    TUniMainModule* m = TryUniMainModule();
    if (!m) return {};
    try {
        const char* where = "(Hotel_Id = ?) and (Bill_id = ?) And (Deleted = 0) and (Voucher_type in (0,1,2))";
        // A reservation's vouchers carry its number negated as Bill_id, so reservation 125 is
        // looked up as -125. adjustRow uses the same convention.
        const db::Params key{HotelId, -TransId};
        return MainDSum(*m, "Vouchers", "Credits", where, key) - MainDSum(*m, "Vouchers", "Debits", where, key);
    } catch (const web::AbortEvent&) {
        // Caught ahead of the general handler so that an abort is not turned into a zero credit.
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

// Copies the data set's current row into plain values that no longer follow the cursor.
// Confirmation callbacks rely on this, as the grid may have scrolled or been reloaded by the time
// they run.
TResRowValues ResRowValues(const web::DataSet& ds) {
    TResRowValues r;
    auto cur = [&](const char* f) { return FieldAsCurrSafe(ds.field(f)); };
    auto num = [&](const char* f) { return FieldAsIntSafe(ds.field(f)); };
    auto text = [&](const char* f) { return FieldAsStrSafe(ds.field(f)); };
    r.HotelId = num("Hotel_id");
    r.TransId = cur("Trans_id");
    r.MainTransId = cur("Main_Trans_id");
    r.CustId = cur("Cust_id");
    r.AttBillId = cur("Att_Bill_id");
    r.MainSuBillId = cur("MainSu_Bill_id");
    r.ConvertedBillId = cur("Converted_Rent_BillID");
    r.UnitId = text("Unit_id");
    r.AttUnitsId = text("Att_Units_Id");
    r.MainSuUnitsId = text("MainSu_Units_Id");
    r.Rate = cur("Rate");
    r.Freq = num("Freq");
    r.UserId = num("User_id");
    r.DateIn = num("Date_in");
    // Flag columns are read as numbers, and a nonzero value counts as set.
    r.Deleted = num("Deleted") != 0;
    r.Converted = num("Converted_TRent") != 0;
    r.IsAttachedRoom = num("Is_AttchedRoom") != 0;
    return r;
}

// Decides from the board's tile as well as the row: the unit must have a tile on the board and
// must not be rented. Converted reservations and rows without a unit are turned down before the
// board is consulted.
bool ReservationRentAllowed(const TResRowValues& row) {
    if (row.Converted || row.UnitId.empty()) return false;
    // The cast yields null both for a unit that is not found and for a board object of another
    // type.
    auto* tile = dynamic_cast<TVireltanUnit*>(BoardFindUnit(row.UnitId));
    if (!tile) return false;
    // Every state of a running stay counts as rented (due out, extended, booked by the same guest).
    if (board::UnitMenuStateOf(tile->Data).Rented) return false;
    int today = 0, now = 0;
    GetServerDateAndTime(today, now);
    // Either the tile already holds this reservation or the arrival is today by the server's date.
    // Reservation 41 arriving tomorrow passes only while the tile holds 41; reservation 42
    // arriving today passes even if the tile holds 41.
    return tile->Data.Reservation.TransId == row.TransId || row.DateIn == today;
}

std::string EarlyArrivalNote(const TResRowValues& row, bool backup) {
    TUniMainModule& m = UniMainModule();
    const std::string early = EarlyArrivalWarning(m, m.CurrentHotelID, row.TransId, backup);
    // The leading line break lets callers append the note straight to their question, and an empty
    // note adds no blank line.
    return early.empty() ? early : "\n" + early;
}

// Turns a reservation into a rent bill and returns the bill's number, or zero after showing the
// reason. Work continues in a fixed order: recalculate the bill, redraw the tiles, then notify the
// tourism platform.
Currency ConvertReservation(const TResRowValues& row, int userId, bool backup, bool successBox,
                            std::function<void()> afterSend) {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    const Currency bill = ReservationToRent(m, hotel, userId, row.TransId, backup);
    // A bill number of zero or below means the conversion failed. Returning here keeps the
    // recalculation, the board and the platform from working on a bill that does not exist.
    if (bill <= Currency()) {
        web::showError(m.LastErrorMsg.empty()
                           ? web::tr(restext::NotConvertedE, restext::NotConvertedA)
                           : web::tr(restext::NotConvertedE, restext::NotConvertedA) + "\n" + m.LastErrorMsg);
        return {};
    }
    if (successBox)
        web::showMessage(web::tr("Reservation converted to rent successfully", "تم التحويل الى التأجير بنجاج"));
    ReCalcBill(m, hotel, bill);
    // Both an empty text and "0" mean that no room is attached.
    const bool attached = !row.AttUnitsId.empty() && row.AttUnitsId != "0";
    if (attached) BoardUpdateUnit(row.AttUnitsId);
    BoardUpdateUnit(row.UnitId);
    TScthSendParams p;
    p.Operation = std::string(ScthOperation::Rent);
    p.HotelId = hotel;
    p.MainId = bill;
    // Relies on the attached room's bill being numbered directly after the main one: main bill 900
    // gives 901. A change to how conversion numbers its bills must be carried over here.
    p.SecondId = attached ? bill + Currency::fromInt(1) : Currency();
    p.UpdateOccupancy = true;
    p.IsBackup = backup;
    p.ServiceName = std::string(ScthService::createOrUpdateBooking);
    p.Callback = [](int result) {
        if (result == web::mrOk) web::showMessage(web::tr(restext::DoneE, restext::DoneA));
    };
    SendToTourismPlatform(p);
    // Runs once the send call has returned, whatever its outcome. The bill is returned either way,
    // because the conversion is already done by then.
    if (afterSend) afterSend();
    return bill;
}

// Marks the row as deleted instead of removing it, and takes its cost off the guest's ledger. Call
// it once per reservation, as the ledger posting does not look at the Deleted flag.
bool SoftDeleteReservation(const TResRowValues& row, bool backup, int today) {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    // Posts the cost with a minus sign, dated today: Rate 250 and Freq 4 post -1000. The posting
    // comes before the update, and the returned result speaks for the update alone.
    DoUpdateCustLedger(m, m.CurrentUserID(), hotel, row.CustId, today, -(row.Rate * row.Freq), Currency());
    return MainExec(m,
                    std::string("update ") + tableOf(backup) + " set Deleted = 1 Where (Hotel_ID = ?) and Trans_id = ?",
                    {hotel, row.TransId});
}

// Asks the tourism platform to cancel and leaves the local deletion to onCancelled, so a row is
// not marked deleted here while the platform's answer is outstanding. Both callbacks may be empty.
void SendReservationCancel(const TResRowValues& row, bool backup, int reasonId, bool withCharges,
                           std::function<void()> onCancelled, std::function<void()> onStopped) {
    TUniMainModule& m = UniMainModule();
    // The sender answers before its form closes; the callback runs after the close.
    auto sent = std::make_shared<bool>(false);
    TScthSendParams p;
    p.Operation = std::string(backup ? ScthOperation::CancelBackupRes : ScthOperation::CancelRes);
    p.HotelId = m.CurrentHotelID;
    p.MainId = row.TransId;
    p.SecondId = row.AttBillId;
    p.UpdateOccupancy = true;
    p.IsBackup = backup;
    p.ServiceName = std::string(ScthService::CancelBooking);
    p.CancelReasonId = reasonId;
    p.WithCharges = withCharges;
    p.Callback = [sent, onCancelled, onStopped](int result) {
        // Needs both a form closed with OK and a successful send; any other combination goes to
        // onStopped.
        if (result == web::mrOk && *sent) {
            if (onCancelled) onCancelled();
        } else if (onStopped) {
            onStopped();
        }
    };
    *sent = SendToTourismPlatform(p);
    // With the platform switched off in the setup there is no answer to wait for, so the local
    // cancellation proceeds at once.
    if (!m.SetupData.UseSCTH && onCancelled) onCancelled();
}

// Passes an empty callback, so the opener is not told when the form saves.
void OpenReservationForm(bool backup, const std::string& unitId, Currency transId) {
    if (backup)
        OpenResBackupEdit(unitId, {}, transId);
    else
        OpenResEdit(unitId, {}, transId);
}

// ---- The screen -----------------------------------------------------------------------------------------

TListRes::TListRes()
    : Fx("Fx", "ListRes",
         {{1, "No reservations.", "لاتوجد حجوزات."},
          {2, "Find", "بحث"},
          {3, "\nGuest name", "اسم النزيل"},
          {4, "No matched record found.", "لاتوجد سجلات تماثل البحث المطلوب."},
          {5, "Reservation number (@) will be deleted.", "سيتم إلغاء الحجز رقم (@)."},
          {6, restext::ConvertQuestionE, restext::ConvertQuestionA},
          {7, restext::HasCreditE, restext::HasCreditA},
          {8, "Paid back credit value of reservation.", "إسترداد القيمة المدفوعة فى الحجز."},
          {9, "This reservation has vouchers belongs to it,These voucher will be deleted      ",
           "هذا الحجز يوجد به قيمة مدفوعة مسبقا سيتم حذف السند الخاص بهذه القيمة المدفوعة "},
          {10, restext::MustSettleE, restext::MustSettleA}}) {
    using web::tr;
    setCaption(tr("Reservations", "الحجوزات"));
    setSize(1220, 620);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 12, 6);
    lblCap.setCaption(tr("  Reservations", "  الحجوزات")).setBold(true).setFontSize(16).setFlex(1);
    lblUser.setStyleClass("muted");
    pcLists.setFlex(1);
    tsRes.setCaption(tr("Reservasions", "الحجوزات"));
    tsBackup.setCaption(tr("Backup reservation", "الحجوزات الاحتياطية"));
    for (web::TabSheet* t : {&tsRes, &tsBackup}) t->setLayout(web::Layout::Column, 6, 6);
    for (web::Panel* p : {&PTools, &PBTools}) p->setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    for (web::Button* b : {&btnRent, &btnBRent}) setupButton(*b, tr("Rent", "تأجير"), "➔");
    for (web::Button* b : {&btnEdit, &btnBEdit}) setupButton(*b, tr("Edit", "تعديل"), "✎");
    for (web::Button* b : {&btnDel, &btnBDel}) setupButton(*b, tr("Delete", "حذف"), "✕");
    for (web::Button* b : {&btnPrint, &btnBPrint}) setupButton(*b, tr("Print", "طباعة"), "🖶");
    for (web::Button* b : {&btnRefresh, &btnBRefresh}) setupButton(*b, tr("Refresh", "تحديث"), "⟳");
    setupButton(btnAdjust, tr("Adjust", "تسوية"), "⚖");
    // Rent and Adjust start disabled and are switched on by rowChanged once a row qualifies.
    btnRent.setEnabled(false);
    btnBRent.setEnabled(false);
    btnAdjust.setEnabled(false);
    PBottom.setLayout(web::Layout::Row, 8).setAlign("right");
    setupButton(btnClose, tr("Close", "إغلاق"), "⏻");
    btnClose.setCancel(true);
    for (web::Grid* g : {&G, &g2}) g->setFlex(1);
    addGridColumns(G, false);
    addGridColumns(g2, true);
    G.setDataSet(db);
    g2.setDataSet(db4);
    SetupForm(*this, {&Fx});

    // Moving to another row re-evaluates the buttons of that data set's own tab.
    db.afterScroll = [this](web::DataSet&) { rowChanged(false); };
    db4.afterScroll = [this](web::DataSet&) { rowChanged(true); };
    // The button pointer is captured by value; capturing the loop variable by reference would
    // leave the handlers with a dangling reference.
    for (web::Button* b :
         {&btnRent, &btnEdit, &btnDel, &btnAdjust, &btnPrint, &btnBRent, &btnBEdit, &btnBDel, &btnBPrint})
        b->onClick = [this, b] { Button_Click(*b); };
    btnRefresh.onClick = [this] { LoadReservations(); };
    btnBRefresh.onClick = [this] { LoadBackupReservations(); };
    btnClose.onClick = [this] { close(web::mrOk); };
    // Double-click takes the same route as the Edit button, including its rights check.
    G.onDblClick = [this] { Button_Click(btnEdit); };
    g2.onDblClick = [this] { Button_Click(btnBEdit); };
}

// Needs UnitId to be set already, as it decides the suite columns, the query's filter and the
// caption. An empty UnitId lists the whole hotel.
void TListRes::InitLists() {
    TUniMainModule& m = UniMainModule();
    try {
        // A suite shows the columns naming its attached room, an attached unit shows those naming
        // its main suite. Other units and the whole-hotel list show neither pair.
        const bool suite = !UnitId.empty() && IsSuiteUnit(m, m.CurrentHotelID, UnitId);
        const bool attached = !UnitId.empty() && !suite && IsAttachedUnit(m, m.CurrentHotelID, UnitId);
        showSuiteColumns(G, suite, attached);
        showSuiteColumns(g2, suite, attached);
        LoadReservations();
        if (m.SetupData.ShowBackupReservasion) {
            LoadBackupReservations();
            // Opens on the live tab when it has rows and otherwise on the backup tab, even if that
            // one is empty too.
            pcLists.setActivePage(db.active() && !db.isEmpty() ? 0 : 1);
        } else {
            tsBackup.setVisible(false);
            pcLists.setActivePage(0);
        }
        lblCap.setCaption(web::tr("  Reservations", "  الحجوزات") + " " + UnitId);
        if (!db.active() || db.isEmpty()) web::showError(Fx.GetItem(1));
    } catch (const web::AbortEvent&) {
        // Aborts and user errors pass on to the caller; other exceptions are shown here and the
        // form stays open.
        throw;
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
}

void TListRes::LoadReservations() {
    load(false);
}

void TListRes::LoadBackupReservations() {
    load(true);
}

// Fills one tab. The two tables share the query, so a column used in it must exist in both
// Reservations and BackupReservations.
void TListRes::load(bool backup) {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    // The hotel terms on the guest and the booking user leave out a reservation whose guest is not of
    // this hotel or whose user is not of the hotel that wrote it.
    std::string sql =
        std::string(
            "SELECT R.*, C.Cust_name as name_a, C.Cust_name as name_e, RT.Name_a AS RateTypeNameA, "
            "RT.Name_e AS RateTypeNameE, ") +
        WriterName("SU", ReservationWriterHotel("R"), "R.Hotel_id") + " AS User_name FROM ((" + tableOf(backup) +
        " AS R LEFT JOIN Customers AS C ON R.Cust_id = C.Cust_id) LEFT JOIN RateTypes AS RT ON "
        "R.Rate_type = RT.Rate_type) LEFT JOIN secUsers AS SU ON " +
        ReservationWriterOn("R", "SU") +
        " Where (R.Hotel_ID = ?) and (C.Hotel_ID = ?) and (SU.Hotel_ID IS NOT NULL) and (COALESCE(R.Deleted, 0) = 0)";
    // Values follow the question marks in text order: the reservation's hotel, the guest's hotel,
    // then the unit if there is one. A new condition must add its text and its value at the same
    // position.
    db::Params params{hotel, hotel};
    if (!UnitId.empty()) {
        sql += " And (R.Unit_id = ?)";
        params.emplace_back(UnitId);
    }
    // Newest first, with Trans_id settling equal dates and times. When the list is cut to its
    // first rows, it is the oldest that drop out.
    sql += " ORDER BY R.Trans_date DESC, R.Trans_time DESC, R.Trans_id DESC";
    web::DataSet& ds = backup ? db4 : db;
    // Forgotten no-shows pile up with the years: a long list holds its first rows and says so.
    std::optional<web::ListRows> page = OpenMainListRows(m, sql, params);
    if (!page) {
        // Closing the data set keeps a failed read from leaving earlier rows on screen as if they
        // were current.
        ds.close();
    } else {
        // The computed columns are added by a function handed to the data set along with the rows,
        // so the grid finds the fields that addGridColumns binds to.
        ds.open(std::move(*page), [&m](db::Recordset rows) { return withFigures(m, rows); });
        ds.first();
    }
    // Called directly so that the buttons are also right for an empty or closed list, without
    // depending on a scroll event.
    rowChanged(backup);
}

void TListRes::rowChanged(bool backup) {
    web::DataSet& ds = backup ? db4 : db;
    const bool any = ds.active() && !ds.isEmpty();
    web::Button& rent = backup ? btnBRent : btnRent;
    // Without a current row there is nothing to read, so the buttons are disabled before
    // ResRowValues is reached. Adjust and the user label belong to the live tab, and a backup
    // reload must leave them alone.
    if (!any) {
        rent.setEnabled(false);
        if (!backup) {
            btnAdjust.setEnabled(false);
            lblUser.setCaption("");
        }
        return;
    }
    const TResRowValues row = ResRowValues(ds);
    bool allowed = ReservationRentAllowed(row);
    if (!backup) {
        // On the live tab an attached room's reservation cannot be rented by itself.
        allowed = allowed && !row.IsAttachedRoom;
        // A balance in either direction enables Adjust, since the test is for nonzero and not for
        // a positive amount.
        btnAdjust.setEnabled(!ReservationCredit(UniMainModule().CurrentHotelID, row.TransId).isZero());
        lblUser.setCaption(FieldAsStrSafe(ds.field("User_name")));
    }
    rent.setEnabled(allowed);
}

// Buttons are told apart by address, and the same test yields the tab. A new backup button must be
// added to this condition, or its action would run on the live list.
void TListRes::Button_Click(web::Button& button) {
    const bool backup = &button == &btnBRent || &button == &btnBEdit || &button == &btnBDel || &button == &btnBPrint;
    if (&button == &btnRent || &button == &btnBRent) rentRow(backup);
    if (&button == &btnEdit || &button == &btnBEdit) editRow(backup);
    if (&button == &btnDel || &button == &btnBDel) deleteRow(backup);
    if (&button == &btnAdjust) adjustRow();
    if (&button == &btnPrint || &button == &btnBPrint) printTab(backup);
}

void TListRes::editRow(bool backup) {
    web::DataSet& ds = backup ? db4 : db;
    if (!ds.active() || ds.isEmpty()) return;
    requireRight(kResListScreen, kActionEdit);
    // The unit comes from the row, because the form's own UnitId is empty when the whole hotel is
    // listed.
    OpenReservationForm(backup, FieldAsStrSafe(ds.field("Unit_id")), FieldAsCurrSafe(ds.field("Trans_id")));
}

void TListRes::rentRow(bool backup) {
    web::DataSet& ds = backup ? db4 : db;
    if (!ds.active() || ds.isEmpty()) return;
    requireRight(kResListScreen, kActionEdit);
    const TResRowValues row = ResRowValues(ds);
    // The button follows the row as the grid last showed it; the board may have changed since.
    if (!ReservationRentAllowed(row) || (!backup && row.IsAttachedRoom)) return;
    // The callback holds copies of the row and the tab flag but not the form, so the conversion
    // does not depend on the list still being open.
    web::confirm(ReplaceText(Fx.GetItem(6), "@", row.TransId.toString()) + EarlyArrivalNote(row, backup),
                 [row, backup](int answer) {
                     if (answer != web::mrYes) return;
                     TUniMainModule& m = UniMainModule();
                     requireRight(kResListScreen, kActionEdit);
                     // A live reservation is converted under the user stored on its row, a backup
                     // one under the current user.
                     ConvertReservation(row, backup ? m.CurrentUserID() : row.UserId, backup, false, {});
                 });
}

// Runs as a chain: checks, confirmation, cancellation parameters, platform send, then the local
// deletion. Stopping at any step before the last leaves the reservation in place.
void TListRes::deleteRow(bool backup) {
    web::DataSet& ds = backup ? db4 : db;
    if (!ds.active() || ds.isEmpty()) return;
    requireRight(kResListScreen, kActionEdit);
    requireRight(kResListScreen, kActionDelete);
    const TResRowValues row = ResRowValues(ds);
    TUniMainModule& m = UniMainModule();
    // A row that points to a main suite reservation cannot be deleted alone; the message names the
    // suite's unit and reservation number.
    if (row.MainSuBillId > Currency())
        throw web::UserError(
            std::string("This Reservasion can not deleted it belong to another suite Reservasion") + row.MainSuUnitsId +
                "(" + row.MainSuBillId.toString() + ")",
            std::string("هذا الحجز تابع لحجز جتاح اخر") + row.MainSuUnitsId + "(" + row.MainSuBillId.toString() + ")");
    // The list may be older than another session's conversion or cancellation of the row.
    const db::Params key{m.CurrentHotelID, row.TransId};
    const char* where = "(Hotel_ID = ?) and (Trans_id = ?)";
    if (row.Converted || FieldAsIntSafe(MainDLookup(m, tableOf(backup), "Converted_TRent", where, key)) != 0)
        refuse(restext::ConvertedE, restext::ConvertedA);
    // A row already cancelled elsewhere ends the action quietly, which also avoids a second ledger
    // posting.
    if (row.Deleted || FieldAsIntSafe(MainDLookup(m, tableOf(backup), "Deleted", where, key)) != 0) return;
    // Money must be settled first: 500 paid and 200 returned leaves 300 and is refused, while a
    // full return lets the deletion go on.
    if (!ReservationCredit(row.HotelId, row.TransId).isZero()) refuse(restext::MustSettleE, restext::MustSettleA);
    // The server's date is taken before the question and carried through the callbacks, so the
    // ledger is dated by when the deletion was begun.
    int today = 0, now = 0;
    GetServerDateAndTime(today, now);
    const std::string question =
        web::tr(restext::DeleteQuestionE, restext::DeleteQuestionA) + ":" + row.TransId.toString();
    web::confirm(question, [this, row, backup, today](int answer) {
        if (answer != web::mrYes) return;
        ShowCancelBookingParams([this, row, backup, today](TSCTHCancelBookingParForm& f, int result) {
            if (result != web::mrOk) return;
            // The delete right is checked again after both dialogs, immediately before the
            // platform is contacted.
            requireRight(kResListScreen, kActionDelete);
            SendReservationCancel(row, backup, f.CancelReasonId, f.WithCharges, [this, row, backup, today] {
                // If the row could not be marked, the chain stops here, leaving the attached
                // reservation, the grid and the opener's callback untouched.
                if (!SoftDeleteReservation(row, backup, today)) {
                    web::showError(web::tr(restext::NotDeletedE, restext::NotDeletedA));
                    return;
                }
                // The attached room's reservation goes with its suite's.
                TUniMainModule& mm = UniMainModule();
                // The attached row is just flagged; the ledger posting above covers the main row's
                // cost.
                if (row.AttBillId > Currency())
                    MainExec(mm,
                             std::string("update ") + tableOf(backup) +
                                 " set Deleted = 1 Where (Hotel_ID = ?) and Trans_id = ?",
                             {mm.CurrentHotelID, row.AttBillId});
                // The platform's answer may arrive after the list was closed. The database work
                // above does not need the form, but the reload and the stored callback do.
                if (FormAlive(this)) {
                    load(backup);
                    if (Callback) Callback(db::Variant(row.UnitId));
                }
                web::showMessage(web::tr(restext::DoneE, restext::DoneA));
            });
        });
    });
}

void TListRes::adjustRow() {
    if (!db.active() || db.isEmpty()) return;
    // Opens the adjustment on the reservation's voucher key, its number negated: 125 becomes -125,
    // as in ReservationCredit.
    OpenVoucherAdjust(0, -FieldAsCurrSafe(db.field("Trans_id")));
}

void TListRes::printTab(bool backup) {
    web::DataSet& ds = backup ? db4 : db;
    // A list holding part of its filter prints the whole filter, read again by the print.
    if (ds.active() && ds.partial()) {
        TRep414Filter filter;
        // Unit and table repeat the list's own selection, so the print covers the rows the grid
        // could not hold.
        filter.UnitId = UnitId;
        filter.FromBackup = backup;
        filter.LiveOnly = true;
        PrintRep414For(filter);
        return;
    }
    // A fully loaded list prints by its row numbers in grid order, for example "41,42,57", which
    // ties the print to the rows on screen.
    std::string ids;
    if (ds.active()) {
        const auto col = static_cast<std::size_t>(ds.fieldIndex("Trans_id"));
        for (std::size_t r = 0; r < ds.recordCount(); ++r)
            ids += (ids.empty() ? "" : ",") + FieldAsCurrSafe(ds.value(r, col)).toString();
    }
    // An empty tab prints nothing rather than the hotel's whole list.
    if (ids.empty()) return;
    PrintRep414Filtered("", "", "", ids, "", 0, 0, backup, false, false);
}

// Returns silently without a logged-in user or the open right, so callers cannot assume that a
// form appeared.
void OpenListReservations(const std::string& UnitId, TResListCallback Callback) {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kResListScreen, kActionOpen)) return;
    auto& f = web::create<TListRes>();
    f.bindScreen(kResListScreen);
    // Unit ids are cut to 15 characters, and the shortened text is what the query compares.
    f.UnitId = UnitId.substr(0, 15);
    f.Callback = std::move(Callback);
    f.show();
    // Comes last because it reads the UnitId set above.
    f.InitLists();
}

// From the catalogue the list opens for the whole hotel with no callback, and still passes the
// rights check in OpenListReservations.
VW_CATALOGUE_FORM(TListRes, [] { OpenListReservations("", {}); });
