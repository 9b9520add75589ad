#include "checkout/group_checkout_close.h"

#include <exception>
#include <string>

#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "platform/web/user_error.h"
#include "session/bill_figures.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/settings.h"
#include "session/stay_cost.h"

using db::Currency;

TGroupUnitClosing PostGroupUnit(TUniMainModule& m, db::Connection& conn, Currency mainBillId, const TCheckOutPost& p,
                                bool allowDues) {
    const int hotel = m.CurrentHotelID;
    // Holding the header first orders the closings of one group: the last of two units closed at once
    // by two sessions sees the other's closing and closes the header.
    if (conn.exec("UPDATE Bills_AMainGroups SET User_id = User_id WHERE Hotel_id = ? AND Main_Bill_id = ?",
                  {hotel, mainBillId}) != 1)
        throw web::UserError("The group rent was not found.", "لم يتم العثور على مجموعة التأجير.");
    if (conn.scalar(
                "SELECT COUNT(*) FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = ? AND Main_Bill_id = ?",
                {hotel, p.BillId, p.RowId, mainBillId})
            .toInt() != 1)
        throw web::UserError("This stay is not part of the group.", "هذه الإقامة ليست من المجموعة.");
    TGroupUnitClosing g;
    g.Closing = PostCheckOut(m, conn, p, true, allowDues);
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
        if (!conn) throw web::UserError("There is no database connection.", "لا يوجد اتصال بقاعدة البيانات.");
        db::Transaction tx(*conn);
        // The hotel before the group's header, as every writer takes them: the closing's bill writes
        // the header's totals, and so does a voucher or an extension on another of the group's bills.
        LockHotelForNumbers(*conn, m.CurrentHotelID);
        g = PostGroupUnit(m, *conn, mainBillId, p, allowDues);
        tx.commit();
    } catch (const web::UserError&) {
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

std::vector<Currency> GroupBillsWithDues(TUniMainModule& m, Currency mainBillId) {
    std::vector<Currency> bills;
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return bills;
    const db::Recordset rs = conn->query(
        "SELECT a.Bill_id FROM Bills_a a WHERE a.Hotel_id = ? AND COALESCE(a.Total_cost, 0) > COALESCE(a.Credits, 0) "
        "AND a.Bill_id IN (SELECT b.Bill_id FROM Bills_b b WHERE b.Hotel_ID = ? AND b.Main_Bill_id = ?) "
        "ORDER BY a.Bill_id",
        {m.CurrentHotelID, m.CurrentHotelID, mainBillId});
    for (std::size_t i = 0; i < rs.recordCount(); ++i) bills.push_back(rs.value(i, 0).toCurrency());
    return bills;
}
