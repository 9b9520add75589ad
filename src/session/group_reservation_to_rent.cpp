#include "session/group_reservation_to_rent.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ado_connection.h"
#include "foundation/daily_log.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "platform/db/connection.h"
#include "session/availability.h"
#include "session/bill_figures.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/reservation_to_rent.h"

using db::Currency;

namespace {

// A header's or line's column as the group rent copies it.
const db::Variant& headerField(const db::Recordset& rs, const char* name) {
    return rs.field(name);
}

db::Statement groupRentHeader(const db::Recordset& h, Currency groupBill, int today, int now, int dayEnd) {
    // What the group's vouchers brought in; an advance typed but never paid is no payment.
    const Currency paid =
        FieldAsIntSafe(headerField(h, "GrVoucher_id")) > 0 ? FieldAsCurrSafe(headerField(h, "Credits")) : Currency();
    return {
        "Insert Into Bills_AMainGroups (Added_Tax_amount, Added_Tax_Perc, Added_Tax_amount2, Added_Tax_Perc2, "
        "Bill_date, Bill_dateH, Bill_time, Credits, Cust_id, Date_in, Date_inH, Date_out, Date_outH, Freq, "
        "GrVoucher_id, Hotel_id, Main_Bill_id, Rate, Rate_Decreased_day, Rate_Extra_day, Rate_type, Remarks, "
        "RequiredRentedCapacity, RequiredRentedUnits, Tax_Balady_amount, Tax_Balady_Perc, Time_in, Time_out, "
        "Total_Cost, User_id) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?)",
        {FieldAsCurrSafe(headerField(h, "Added_Tax_amount")),
         FieldAsCurrSafe(headerField(h, "Added_Tax_Perc")),
         FieldAsCurrSafe(headerField(h, "Added_Tax_amount2")),
         FieldAsCurrSafe(headerField(h, "Added_Tax_Perc2")),
         today,
         SwitchCalendarDate(today),
         now,
         paid,
         FieldAsCurrSafe(headerField(h, "Cust_id")),
         today,
         SwitchCalendarDate(today),
         FieldAsIntSafe(headerField(h, "Date_out")),
         FieldAsIntSafe(headerField(h, "Date_outH")),
         FieldAsIntSafe(headerField(h, "Freq")),
         FieldAsIntSafe(headerField(h, "GrVoucher_id")),
         FieldAsIntSafe(headerField(h, "Hotel_id")),
         groupBill,
         FieldAsIntSafe(headerField(h, "Rate_type")),
         FieldAsTextSafe2(headerField(h, "Remarks")),
         FieldAsIntSafe(headerField(h, "RequiredCapacity")),
         FieldAsIntSafe(headerField(h, "RequiredRentedUnits")),
         FieldAsCurrSafe(headerField(h, "Tax_Balady_amount")),
         FieldAsCurrSafe(headerField(h, "Tax_Balady_Perc")),
         now,
         dayEnd,
         FieldAsCurrSafe(headerField(h, "Total_Cost")),
         FieldAsIntSafe(headerField(h, "User_id"))}};
}

db::Statement groupRentLine(const db::Recordset& l, Currency groupBill, int today, int now, int dayEnd) {
    // A unit's cost on the line, as a group rent saved from its own form has it.
    const Currency cost = FieldAsCurrSafe(headerField(l, "Rate")) * FieldAsIntSafe(headerField(l, "Freq"));
    return {
        "Insert Into Bills_AGroups (Bill_date, Bill_dateH, Checked_out, Cost, Credits, Cust_id, Date_in, "
        "Date_inH, Date_out, Date_outH, Freq, GrVoucher_id, Hotel_id, Insurance_Amount, Main_Bill_id, "
        "Main_Row_id, Rate, Rate_Decreased_day, Rate_Extra_day, Rate_type, Remark_id, RequiredRentedCapacity, "
        "RequiredRentedUnits, Time_in, Time_out, Unit_type, User_id) Values (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, 0, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
        {today,
         SwitchCalendarDate(today),
         cost,
         FieldAsCurrSafe(headerField(l, "Credits")),
         FieldAsCurrSafe(headerField(l, "Cust_id")),
         today,
         SwitchCalendarDate(today),
         FieldAsIntSafe(headerField(l, "Date_out")),
         FieldAsIntSafe(headerField(l, "Date_outH")),
         FieldAsIntSafe(headerField(l, "Freq")),
         FieldAsIntSafe(headerField(l, "GrVoucher_id")),
         FieldAsIntSafe(headerField(l, "Hotel_id")),
         groupBill,
         FieldAsIntSafe(headerField(l, "Main_Trans_Row")),
         FieldAsCurrSafe(headerField(l, "Rate")),
         FieldAsCurrSafe(headerField(l, "Rate_Decreased_day")),
         FieldAsCurrSafe(headerField(l, "Rate_Extra_day")),
         FieldAsIntSafe(headerField(l, "Rate_type")),
         FieldAsIntSafe(headerField(l, "RequiredCapacity")),
         FieldAsIntSafe(headerField(l, "RequiredRentedUnits")),
         now,
         dayEnd,
         FieldAsIntSafe(headerField(l, "Unit_Type")),
         FieldAsIntSafe(headerField(l, "User_id"))}};
}

const char* memberTable(bool backup) {
    return backup ? "BackupReservations" : "Reservations";
}

// The conversion of one member, composed before its transaction.
struct TMemberRent {
    std::vector<db::Statement> statements;
    std::size_t markIndex = 0;  // the statement that marks the reservation converted
    Currency billId, custId, reserved, cost;
};

class TGroupConversion {
public:
    TGroupConversion(TUniMainModule& m, db::Connection& c, int hotelId, int userId, Currency groupBill, int today,
                     int now)
        : m_(m), c_(c), hotel_(hotelId), user_(userId), groupBill_(groupBill), today_(today), now_(now) {}

    // The live members of one line of one table, in the order read, inside the caller's transaction.
    // A failure throws: the whole conversion rolls back.
    void ConvertMembers(bool backup, Currency mainTransId, int mainTransRow) {
        db::Recordset rs = c_.query(std::string("Select * From ") + memberTable(backup) +
                                        " Where (Converted_TRent = 0) And (Hotel_Id = ?) And (Deleted = 0) And "
                                        "(Main_Trans_id = ?) And (Main_Trans_Row = ?) Order By Trans_id",
                                    {hotel_, mainTransId, mainTransRow});
        for (rs.first(); !rs.eof(); rs.next())
            if (std::optional<TMemberRent> member = compose(backup, ReservationRowOf(rs), mainTransRow)) write(*member);
    }

private:
    // Nothing for a member that cannot move in now: not due yet, or its unit held by an open stay.
    std::optional<TMemberRent> compose(bool backup, const TReservationRow& r, int mainTransRow) {
        if (r.Date_in > today_) return std::nullopt;
        int rented = 0, reserved = 0;
        const int status = CheckUnitStatus(m_, hotel_, r.Date_in, now_, r.Date_out, m_.SetupData.DayEnd, r.Unit_id,
                                           rented, reserved, Currency(), false, true);
        // A unit that could not be read is no reason to leave its guest out unnoticed.
        if (status == uaCheckFailed)
            throw db::Error(m_.LastErrorMsg.empty() ? "The unit " + r.Unit_id + " could not be checked."
                                                    : m_.LastErrorMsg);
        if (status != uaFree && status != uaFullByReservations && status != uaPartlyReserved) return std::nullopt;

        TMemberRent member;
        member.billId = Currency::fromInt(
            c_.scalar("Select Max(Bill_id) From Bills_a Where Hotel_Id = ?", {hotel_}).toCurrency().truncated() + 1);
        // The unit is claimed before anything of the member is written: one that a stay holds after all
        // (the check above reads overlaps; this reads the unit) leaves the member a reservation too.
        if (ClaimUnit(c_, ReservationUnitClaim(HotelPricing(m_, c_, hotel_), hotel_, r, member.billId)))
            return std::nullopt;
        member.custId = r.Cust_id;
        // The member's bill is credited with the money that moves onto it.
        const auto move = ReservationVoucherMove(c_, backup, hotel_, r, member.billId);
        TReservationRent rent = ComposeReservationRent(m_, HotelPricing(m_, c_, hotel_), hotel_, user_, r, groupBill_,
                                                       member.billId, move ? move->Credits : r.Credits, today_, now_);
        member.cost = rent.Total;
        // The ledger takes back what the booking put on it, the stored rate with its taxes, as a single
        // conversion does; taking back the rate without them would leave the taxes owed twice.
        member.reserved = r.Rate * r.Freq;
        rent.Stay.MainRowId = Currency::fromInt(mainTransRow);
        rent.Stay.Att_Bill_id = Currency();
        rent.Stay.MainSu_Bill_id = Currency();
        member.statements.push_back(std::move(rent.Header));
        member.statements.push_back(BuildBillsbInsertSql(rent.Stay));
        if (move) member.statements.push_back(move->Move);
        member.markIndex = member.statements.size();
        member.statements.push_back(ReservationConvertedStatement(backup, hotel_, r.Trans_id, member.billId));
        return member;
    }

    void write(const TMemberRent& member) {
        for (std::size_t i = 0; i < member.statements.size(); ++i)
            if (c_.exec(member.statements[i]) != 1 && i == member.markIndex)
                throw db::Error("The reservation was converted or cancelled by another session meanwhile.");
        // The ledger moves with the member's rent, or the guest's balance would be wrong unnoticed.
        if (!DoUpdateCustLedger(m_, user_, hotel_, member.custId, today_, -member.reserved, Currency()) ||
            !DoUpdateCustLedger(m_, user_, hotel_, member.custId, today_, member.cost, Currency()))
            throw db::Error(m_.LastErrorMsg);
    }

    TUniMainModule& m_;
    db::Connection& c_;
    int hotel_, user_;
    Currency groupBill_;
    int today_, now_;
};

}  // namespace

Currency GroupReservationToGroupRent(TUniMainModule& m, int HotelId, int UserId, Currency Main_Trans_id,
                                     const TConversionSteps& steps) {
    const int today = TodayDateInt();
    const int now = NowTimeInt();
    WriteAppLog(m.FilesPath, "GroupReservationToGroupRent (Trans_id: " + Main_Trans_id.toString() +
                                 "):" + DateIntToText(today, false));

    db::Connection* c = m.Conn.Connection();
    Currency groupBill;
    Currency mainTransId;
    std::vector<int> lineRows;
    try {
        if (!c) throw db::Error("The session is not connected to its database.");
        const db::Recordset header =
            c->query("Select * From Reservations_Group_Main Where (Hotel_ID = ?) And (Main_Trans_id = ?)",
                     {HotelId, Main_Trans_id});
        if (header.empty()) return {};
        mainTransId = FieldAsCurrSafe(header.field("Main_Trans_id"));
        db::Recordset lines = c->query(
            "Select * From Reservations_Group Where (Hotel_ID = ?) And (Main_Trans_id = ?) Order By Main_Trans_Row",
            {HotelId, mainTransId});
        if (lines.empty()) return {};

        // A group whose every member is converted (or cancelled) already would only get an empty
        // second group rent.
        int live = 0;
        for (bool backup : {false, true})
            live += static_cast<int>(c->scalar(std::string("Select Count(*) From ") + memberTable(backup) +
                                                   " Where (Converted_TRent = 0) And (Hotel_Id = ?) And (Deleted = 0) "
                                                   "And (Main_Trans_id = ?)",
                                               {HotelId, mainTransId})
                                         .toInt());
        if (live == 0) {
            WriteAppLog(m.FilesPath,
                        "GroupReservationToGroupRent: no live member left in the group " + mainTransId.toString());
            return {};
        }

        // The group rent's header, lines and members stand or fall together: a failure part-way would
        // leave a group rent the clerk is told was not made, and a second one on the next try.
        db::Transaction tx(*c);
        // Numbers are taken, and units looked at and claimed, under the hotel's lock, as every writer does;
        // the hotel comes before any row, the caller's first ones too.
        LockHotelForNumbers(*c, HotelId);
        if (steps.First) steps.First(*c);
        groupBill =
            Currency::fromInt(c->scalar("Select Max(Main_Bill_id) From Bills_AMainGroups Where Hotel_ID = ?", {HotelId})
                                  .toCurrency()
                                  .truncated() +
                              1);
        c->exec(groupRentHeader(header, groupBill, today, now, m.SetupData.DayEnd));
        for (lines.first(); !lines.eof(); lines.next()) {
            c->exec(groupRentLine(lines, groupBill, today, now, m.SetupData.DayEnd));
            lineRows.push_back(FieldAsIntSafe(lines.field("Main_Trans_Row")));
        }
        TGroupConversion run(m, *c, HotelId, UserId, groupBill, today, now);
        for (int row : lineRows)
            for (bool backup : {false, true}) run.ConvertMembers(backup, mainTransId, row);
        // The reservation's total was its rates without taxes; the group rent's is that of its stays.
        WriteGroupRentTotals(m, *c, HotelId, groupBill);
        if (steps.Last) steps.Last(*c, groupBill);
        tx.commit();
    } catch (const std::exception& e) {
        m.LastErrorMsg = e.what();
        WriteAppLog(m.FilesPath, std::string("GroupReservationToGroupRent to Rent :") + e.what());
        // With the server away the caller's work ends here too, as the user was told.
        if (ServerUnavailable(e)) throw;
        return {};
    }
    return groupBill;
}
