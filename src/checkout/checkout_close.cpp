#include "checkout/checkout_close.h"

#include <exception>

#include "board/housekeeping.h"
#include "foundation/daily_log.h"
#include "platform/web/user_error.h"
#include "session/amount_bounds.h"
#include "session/bill_figures.h"
#include "session/change_journal.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/settings.h"
#include "session/telephone_charges.h"

using db::Currency;

namespace {

constexpr const char* kTag = "Check_Out";

[[noreturn]] void failWithLastError(TUniMainModule& m, const char* english, const char* arabic) {
    const std::string why = m.LastErrorMsg.empty() ? std::string() : " (" + m.LastErrorMsg + ")";
    throw web::UserError(english + why, arabic + why);
}

db::Connection& connectionOf(TUniMainModule& m) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) throw web::UserError("There is no database connection.", "لا يوجد اتصال بقاعدة البيانات.");
    return *conn;
}

Currency billTotal(db::Connection& conn, int hotel, Currency bill) {
    return conn.scalar("SELECT Total_cost FROM Bills_a WHERE Hotel_ID = ? AND Bill_id = ?", {hotel, bill}).toCurrency();
}

web::UserError closedAlready() {
    return web::UserError("This stay is checked out already.", "تم تسجيل مغادرة هذه الإقامة من قبل.");
}

// A failure that is no refusal: kept for the log, and told as what could not be done.
web::UserError notSaved(TUniMainModule& m, const std::exception& e) {
    m.KeepError("CheckOut", e.what());
    return web::UserError(std::string("The check-out could not be saved: ") + e.what(),
                          std::string("تعذر حفظ المغادرة: ") + e.what());
}

// Whose stay it is and where: the guest, the unit and the attached bill of the row read.
void takeStay(const db::Recordset& row, TCheckOutClosing& c) {
    c.CustId = row.field("Cust_id").toCurrency();
    c.UnitId = row.field("Unit_id").toString();
    c.AttBillId = row.field("Att_Bill_id").toCurrency();
}

// A discount given at the check-out comes off what the bill charges, its rent and services (before
// their taxes, or with them where the hotel's prices include them), and no further: a bill, its taxes
// and its invoice never go below nothing.
void refuseDiscountBeyond(TUniMainModule& m, const TBillFigures& f, const TCheckOutPost& p) {
    if (p.Discount.isZero()) return;  // the bill keeps its own
    if (auto why = AmountRefusal(DiscountBox(m.SetupData.RoomCost_include_taxs), p.Discount, f.DiscMost)) throw *why;
}

void exec(db::Connection& conn, TCheckOutClosing& c, const db::Statement& s) {
    conn.exec(s);
    c.Journal.push_back(JournalText(kTag, s));
}

}  // namespace

web::UserError RemainingDuesRefusal() {
    return web::UserError("Cannot do checkout with remaining dues on customer ",
                          "لا يمكن مغادرة النزيل مع وجود مستحقات متبقية عليه");
}

int ValidateCheckOut(const TCheckOutRow& r, int serverDate, int serverTime) {
    if (r.Date_out <= 0) return 15;
    if (r.Time_out < 0) return 26;
    if (r.Date_out < r.Date_in) return 15;
    if (r.Date_out == r.Date_in && r.Time_in > r.Time_out) return 26;
    if (r.Date_out > serverDate) return 17;
    if (r.Date_out == serverDate && r.Time_out > serverTime) return 17;
    if (r.Rate < Currency()) return 14;
    return 0;
}

TCheckOutClosing PostCheckOut(TUniMainModule& m, db::Connection& conn, const TCheckOutPost& p, bool close,
                              bool allowDues) {
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    TCheckOutClosing c;
    // The claim: it matches only an open row, and holds the row against another closing until the end.
    // The row is closed at once, so that the bill is recalculated as every later recalculation will
    // price it (a row left early is charged the days it was used).
    const db::Statement claim{
        "UPDATE Bills_b SET Date_out = ?, Date_outH = ?, Time_out = ?, Remark_id = ?, Checked_out = 1 "
        "WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = ? AND Checked_out = 0",
        {p.DateOut, p.DateOutH, p.TimeOut, p.RemarkId, hotel, p.BillId, p.RowId}};
    if (conn.exec(claim) != 1) throw closedAlready();
    c.Journal.push_back(JournalText(kTag, claim));
    const db::Recordset row = conn.query(
        "SELECT Cust_id, Unit_id, Att_Bill_id FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = ?",
        {hotel, p.BillId, p.RowId});
    takeStay(row, c);

    if (m.SetupData.LinkToTelvarin) {
        m.LastErrorMsg.clear();
        AddPhoneCost(m, hotel, p.RowId, p.BillId, p.DateOut, 1, user);
        if (!m.LastErrorMsg.empty())
            failWithLastError(m, "The call charges could not be booked.", "تعذر تسجيل تكلفة المكالمات.");
    }
    if (!p.Discount.isZero()) {
        // The bill as the recalculation below prices it, its row closed and its calls booked.
        TBillClosingLook look;
        look.Discount = p.Discount;
        refuseDiscountBeyond(m, BillFiguresAtClosing(m, hotel, p.BillId, look).Bill, p);
    }
    const Currency oldTotal = billTotal(conn, hotel, p.BillId);
    // The recalculation moves the guest's ledger by the change of the bill's total, in the bill's month.
    if (!ReCalcBill(m, hotel, p.BillId, p.Discount))
        failWithLastError(m, "The bill could not be computed.", "تعذر حساب الفاتورة.");
    const Currency newTotal = billTotal(conn, hotel, p.BillId);
    c.Total = newTotal;
    c.TotalChange = newTotal - oldTotal;
    c.Remaining = conn.scalar(
                          "SELECT COALESCE(Total_cost, 0) - COALESCE(Credits, 0) FROM Bills_a "
                          "WHERE Hotel_ID = ? AND Bill_id = ?",
                          {hotel, p.BillId})
                      .toCurrency();
    if (!close) return c;
    if (!allowDues && !c.Remaining.isZero()) throw RemainingDuesRefusal();

    exec(conn, c, {"UPDATE Bills_a SET Checked_out = 1 WHERE Hotel_ID = ? AND Bill_id = ?", {hotel, p.BillId}});
    if (m.SetupData.AutoPreparing) {
        // A unit left to be prepared is one housekeeping has to clean: the occupancy status Preparing
        // goes with a cleaning status that is not clean, from the moment the guest left.
        exec(conn, c,
             {"UPDATE Units SET Status_id = 3, Bill_id = 0, Row_id = 0, CleanStatus_ID = ?, CleanLastUpdateDate = ?, "
              "CleanLastUpdateTime = ? WHERE Hotel_ID = ? AND Unit_id = ?",
              {kCleanStatusDirty, p.DateOut, p.TimeOut, hotel, c.UnitId}});
    } else {
        exec(conn, c,
             {"UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0 WHERE Hotel_ID = ? AND Unit_id = ?",
              {hotel, c.UnitId}});
    }
    return c;
}

namespace {

// Posts in a transaction, kept or rolled back; a refusal stays a refusal, any other failure becomes
// one that says what could not be done.
TCheckOutClosing postInTransaction(TUniMainModule& m, const TCheckOutPost& p, bool close, bool allowDues) {
    try {
        db::Connection& conn = connectionOf(m);
        db::Transaction tx(conn);
        // The guest's and the hotel's ledgers are written by vouchers and stays at the same moment: every
        // writer takes the hotel first, so two of them never wait on each other's ledger rows.
        LockHotelForNumbers(conn, m.CurrentHotelID);
        TCheckOutClosing c = PostCheckOut(m, conn, p, close, allowDues);
        if (close) tx.commit();
        return c;
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        throw notSaved(m, e);
    }
}

}  // namespace

TCheckOutClosing PreviewCheckOut(TUniMainModule& m, const TCheckOutPost& p) {
    // The calls are priced by booking them on the bill: that preview is posted and rolled back.
    if (m.SetupData.LinkToTelvarin) return postInTransaction(m, p, false, true);
    // Otherwise the figures are worked out without writing, so a desk opening a check-out does not
    // queue for the hotel behind every other desk's save (the closing itself does, and prices the
    // bill again).
    try {
        db::Connection& conn = connectionOf(m);
        const int hotel = m.CurrentHotelID;
        const db::Recordset row = conn.query(
            "SELECT b.Cust_id, b.Unit_id, b.Att_Bill_id, a.Bill_id AS Head FROM Bills_b b LEFT JOIN Bills_a a ON "
            "a.Hotel_ID = b.Hotel_ID AND a.Bill_id = b.Bill_id WHERE b.Hotel_ID = ? AND b.Bill_id = ? AND "
            "b.Row_id = ? AND b.Checked_out = 0",
            {hotel, p.BillId, p.RowId});
        if (row.empty()) throw closedAlready();
        TCheckOutClosing c;
        takeStay(row, c);
        // Stay rows without their bill's header: the closing finds nothing to collect either.
        if (row.field("Head").isNull()) return c;
        TBillFigures f;
        try {
            f = BillFiguresAtCheckOut(m, hotel, p.BillId, p.Discount, p.RowId, p.DateOut, p.TimeOut);
        } catch (const std::exception& e) {
            m.KeepError("ReCalcBill", e.what());
            failWithLastError(m, "The bill could not be computed.", "تعذر حساب الفاتورة.");
        }
        refuseDiscountBeyond(m, f, p);
        c.Total = f.Total;
        c.Remaining = f.Total - f.Credits;
        c.TotalChange = f.Total - billTotal(conn, hotel, p.BillId);
        return c;
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        throw notSaved(m, e);
    }
}

TCheckOutClosing CloseStay(TUniMainModule& m, const TCheckOutPost& p, bool allowDues) {
    TCheckOutClosing c = postInTransaction(m, p, true, allowDues);
    FinishClosing(m, p, c);
    return c;
}

void FinishClosing(TUniMainModule& m, const TCheckOutPost& p, const TCheckOutClosing& c) {
    for (const std::string& line : c.Journal)
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), m.CurrentHotelID, line);
    if (m.SetupData.LinkToTelvarin) UpdateTelvarinCalls(m, m.CurrentHotelID, p.RowId, p.BillId, m.CurrentUserID());
}
