/*
 * Closes single units of a group rent and settles the group's bills against each other, while
 * holding the group's header row so that such work on one group runs in turn. CloseGroupUnit owns
 * a transaction and hands the closing to PostGroupUnit, which can equally run inside a transaction
 * that its caller holds. NetGroupAtCheckOut takes the same locks in the same order. FinishClosing
 * and the journal lines come after the try blocks, so they are reached only once the commit has
 * succeeded.
 */
#include "checkout/group_checkout_close.h"

#include <exception>
#include <string>

#include "cash/group_vouchers.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "platform/web/user_error.h"
#include "session/bill_figures.h"
#include "session/change_journal.h"
#include "session/connection_helpers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/settings.h"
#include "session/stay_cost.h"

using db::Currency;

namespace {

// Holding the header orders the writers of one group's check-out: the last of two units closed at once
// by two sessions sees the other's closing and closes the header, and a netting sees every closing
// before it.
void holdGroupHeader(db::Connection& conn, int hotel, Currency mainBillId) {
    // Writing User_id back to itself changes no data, but as a write it locks the header row until
    // the transaction ends. The row count doubles as the check that this hotel has the group.
    if (conn.exec("UPDATE Bills_AMainGroups SET User_id = User_id WHERE Hotel_id = ? AND Main_Bill_id = ?",
                  {hotel, mainBillId}) != 1)
        throw web::UserError("The group rent was not found.", "لم يتم العثور على مجموعة التأجير.");
}

}  // namespace

TGroupUnitClosing PostGroupUnit(TUniMainModule& m, db::Connection& conn, Currency mainBillId, const TCheckOutPost& p,
                                bool allowDues) {
    const int hotel = m.CurrentHotelID;
    holdGroupHeader(conn, hotel, mainBillId);
    // Bill, row and group must match together, so a stay of another group cannot be closed under
    // this header.
    if (conn.scalar(
                "SELECT COUNT(*) FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = ? AND Main_Bill_id = ?",
                {hotel, p.BillId, p.RowId, mainBillId})
            .toInt() != 1)
        throw web::UserError("This stay is not part of the group.", "هذه الإقامة ليست من المجموعة.");
    TGroupUnitClosing g;
    g.Closing = PostCheckOut(m, conn, p, true, allowDues);
    // The count must follow PostCheckOut on the same connection, so that the unit just closed no
    // longer counts as open. With three stays, two of them closed earlier, closing the third gives
    // 0 and the group closes; counted beforehand, it would give 1.
    g.GroupClosed =
        conn.scalar("SELECT COUNT(*) FROM Bills_b WHERE Hotel_ID = ? AND Main_Bill_id = ? AND Checked_out = 0",
                    {hotel, mainBillId})
            .toInt() == 0;
    if (g.GroupClosed) {
        conn.exec(
            "UPDATE Bills_AMainGroups SET Date_out = ?, Date_outH = ?, Time_out = ? "
            "WHERE Hotel_id = ? AND Main_Bill_id = ?",
            {p.DateOut, p.DateOutH, p.TimeOut, hotel, mainBillId});
        UpdateGroupTotals(m, conn, mainBillId);
    }
    return g;
}

TGroupUnitClosing CloseGroupUnit(TUniMainModule& m, Currency mainBillId, const TCheckOutPost& p, bool allowDues) {
    TGroupUnitClosing g;
    try {
        db::Connection* conn = m.Conn.Connection();
        // Thrown inside the try block, yet it reaches the caller unchanged through the first
        // handler.
        if (!conn) throw web::UserError("There is no database connection.", "لا يوجد اتصال بقاعدة البيانات.");
        db::Transaction tx(*conn);
        // The hotel before the group's header, as every writer takes them: the closing's bill writes
        // the header's totals, and so does a voucher or an extension on another of the group's bills.
        LockHotelForNumbers(*conn, m.CurrentHotelID);
        g = PostGroupUnit(m, *conn, mainBillId, p, allowDues);
        tx.commit();
    } catch (const web::UserError&) {
        // Refusals already carry their text in both languages, so they pass on without KeepError;
        // other failures are kept and then wrapped.
        throw;
    } catch (const std::exception& e) {
        m.KeepError("CheckoutGroup", e.what());
        throw web::UserError(std::string("The unit could not be checked out: ") + e.what(),
                             std::string("تعذرت مغادرة الوحدة: ") + e.what());
    }
    FinishClosing(m, p, g.Closing);
    return g;
}

void UpdateGroupTotals(TUniMainModule& m, db::Connection& conn, Currency mainBillId) {
    WriteGroupRentTotals(m, conn, m.CurrentHotelID, mainBillId);
}

TGroupNetting NetGroupAtCheckOut(TUniMainModule& m, Currency mainBillId, const std::vector<TGroupClosingBill>& closing,
                                 int date, int time) {
    const int hotel = m.CurrentHotelID;
    TGroupNetting n;
    try {
        db::Connection& conn = session_helpers::connectionOf(m);
        // Most groups have nothing to move: a look without the locks spares them the queue for the hotel.
        if (PlanGroupNetting(ReadGroupNettingBills(conn, hotel, mainBillId, closing)).empty()) return n;
        db::Transaction tx(conn);
        LockHotelForNumbers(conn, hotel);
        holdGroupHeader(conn, hotel, mainBillId);
        n = NetGroupBills(m, conn, mainBillId, closing, date, time);
        tx.commit();
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        m.KeepError("CheckoutGroupNetting", e.what());
        throw web::UserError(std::string("The group's bills could not be settled against each other: ") + e.what(),
                             std::string("تعذرت تسوية فواتير المجموعة فيما بينها: ") + e.what());
    }
    for (const db::Statement& s : n.Written)
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), hotel, JournalText("Checkout_Group", s));
    return n;
}

Currency GroupNetDues(TUniMainModule& m, Currency mainBillId, Currency custId) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return {};
    // The filter names only the customer and the group; its other fields keep their defaults.
    return TotalGrVoucherDues(LoadGrVoucherDues(*conn, m.CurrentHotelID, {{}, custId, mainBillId, {}, {}}));
}
