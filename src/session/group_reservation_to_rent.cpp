#include "session/group_reservation_to_rent.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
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
#include "session/group_span.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/reservation_to_rent.h"
#include "session/unit_helpers.h"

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

// "308: <why>; reservation 12 stays booked", in both languages.
TGroupMemberLeft memberLeft(const TReservationRow& r, const std::string& english, const std::string& arabic) {
    const std::string trans = r.Trans_id.toString();
    return {r.Unit_id, r.Trans_id, r.Unit_id + ": " + english + "; reservation " + trans + " stays booked",
            r.Unit_id + ": " + arabic + "؛ ويبقى الحجز " + trans + " قائماً"};
}

// The conversion of one member, composed before its statements run.
struct TMemberRent {
    std::vector<db::Statement> statements;
    std::size_t markIndex = 0;  // the statement that marks the reservation converted
    Currency billId, custId, reserved, cost;
};

class TGroupConversion {
public:
    TGroupConversion(TUniMainModule& m, db::Connection& c, int hotelId, int userId, Currency groupBill, int today,
                     int now, std::vector<TGroupMemberLeft>& left)
        : m_(m), c_(c), hotel_(hotelId), user_(userId), groupBill_(groupBill), today_(today), now_(now), left_(left) {}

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
    // The stay that holds the member's unit, named; the unit's status alone when none is found open on it.
    void leftHeld(const TReservationRow& r) {
        const std::optional<TUnitOccupant> o =
            UnitOccupant(c_, hotel_, r.Unit_id, Currency(), true, std::max(r.RequiredCapacity, 1));
        if (!o) {
            left_.push_back(memberLeft(r, "the unit is not free", "الوحدة غير متاحة"));
            return;
        }
        const std::string bill = o->Bill_id.toString();
        left_.push_back(memberLeft(r,
                                   "held by the stay of invoice " + bill + " (" + o->Guest + "), due out on " +
                                       DateIntToDashText(o->Date_out, false),
                                   "مشغولة بإقامة الفاتورة " + bill + " (" + o->Guest + ")، وموعد مغادرتها " +
                                       DateIntToDashText(o->Date_out, true)));
    }

    // Nothing for a member that cannot move in now (not due yet, or its unit held by an open stay), which
    // is named with its reason. Due is by the calendar's date, as a member converted alone from the list or
    // the board is: before the day start a member of today moves in, his stay charged from the business day
    // it begins in (the caller's question said so).
    std::optional<TMemberRent> compose(bool backup, const TReservationRow& r, int mainTransRow) {
        if (r.Date_in > today_) {
            left_.push_back(memberLeft(r, "due on " + DateIntToDashText(r.Date_in, false),
                                       "موعد وصولها " + DateIntToDashText(r.Date_in, true)));
            return std::nullopt;
        }
        // A stay is written for a guest of the hotel alone, as at the check-in.
        if (!IsHotelCustomer(c_, hotel_, r.Cust_id)) {
            left_.push_back(
                memberLeft(r, "its guest number names no guest of the hotel", "رقم نزيلها لا يطابق أي نزيل في الفندق"));
            return std::nullopt;
        }
        int rented = 0, reserved = 0;
        const int status = CheckUnitStatus(m_, hotel_, r.Date_in, now_, r.Date_out, m_.SetupData.DayEnd, r.Unit_id,
                                           rented, reserved, Currency(), false, true);
        // A unit that could not be read is no reason to leave its guest out unnoticed.
        if (status == uaCheckFailed)
            throw db::Error(m_.LastErrorMsg.empty() ? "The unit " + r.Unit_id + " could not be checked."
                                                    : m_.LastErrorMsg);
        if (status != uaFree && status != uaFullByReservations && status != uaPartlyReserved) {
            leftHeld(r);
            return std::nullopt;
        }

        TMemberRent member;
        member.billId = Currency::fromInt(
            c_.scalar("Select Max(Bill_id) From Bills_a Where Hotel_Id = ?", {hotel_}).toCurrency().truncated() + 1);
        // The unit is claimed before anything of the member is written: one that a stay holds after all
        // (the check above reads overlaps; this reads the unit) leaves the member a reservation too.
        if (ClaimUnit(c_, ReservationUnitClaim(HotelPricing(m_, c_, hotel_), hotel_, r, member.billId))) {
            leftHeld(r);
            return std::nullopt;
        }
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
    std::vector<TGroupMemberLeft>& left_;
};

// The group's live members in both tables.
int liveMembers(db::Connection& c, int hotelId, Currency mainTransId) {
    int live = 0;
    for (bool backup : {false, true})
        live += static_cast<int>(c.scalar(std::string("Select Count(*) From ") + memberTable(backup) +
                                              " Where (Converted_TRent = 0) And (Hotel_Id = ?) And (Deleted = 0) "
                                              "And (Main_Trans_id = ?)",
                                          {hotelId, mainTransId})
                                     .toInt());
    return live;
}

}  // namespace

Currency GroupRentOfReservation(TUniMainModule& m, db::Connection& c, int hotelId, Currency mainTransId, int today,
                                int now) {
    const db::Recordset header = c.query(
        "Select * From Reservations_Group_Main Where (Hotel_ID = ?) And (Main_Trans_id = ?)", {hotelId, mainTransId});
    if (header.empty()) return {};
    db::Recordset lines =
        c.query("Select * From Reservations_Group Where (Hotel_ID = ?) And (Main_Trans_id = ?) Order By Main_Trans_Row",
                {hotelId, mainTransId});
    if (lines.empty()) return {};
    const int dayEnd = m.SetupData.DayEnd;
    Currency rent = FieldAsCurrSafe(header.field("Converted_Rent_BillID"));
    std::set<int> held;
    if (rent > Currency()) {
        const db::Recordset rows = c.query(
            "Select Main_Row_id From Bills_AGroups Where (Hotel_ID = ?) And (Main_Bill_id = ?)", {hotelId, rent});
        for (std::size_t i = 0; i < rows.recordCount(); ++i) held.insert(FieldAsIntSafe(rows.value(i, 0)));
        // A group rent deleted since (the group rent form deletes one without lines) is made again.
        if (c.scalar("Select Count(*) From Bills_AMainGroups Where (Hotel_ID = ?) And (Main_Bill_id = ?)",
                     {hotelId, rent})
                .toInt() == 0)
            rent = Currency();
    }
    if (rent <= Currency()) {
        held.clear();
        rent =
            Currency::fromInt(c.scalar("Select Max(Main_Bill_id) From Bills_AMainGroups Where Hotel_ID = ?", {hotelId})
                                  .toCurrency()
                                  .truncated() +
                              1);
        c.exec(groupRentHeader(header, rent, today, now, dayEnd));
        c.exec(
            "Update Reservations_Group_Main Set Converted_Rent_BillID = ? Where (Hotel_ID = ?) And (Main_Trans_id = ?)",
            {rent, hotelId, mainTransId});
    }
    for (lines.first(); !lines.eof(); lines.next())
        if (!held.contains(FieldAsIntSafe(lines.field("Main_Trans_Row"))))
            c.exec(groupRentLine(lines, rent, today, now, dayEnd));
    // The rent's period is its lines', as the group rent form writes it.
    HeaderFollowsLines(c, "Bills_AMainGroups", GroupRentLines(hotelId, rent));
    return rent;
}

Currency GroupReservationToGroupRent(TUniMainModule& m, int HotelId, int UserId, Currency Main_Trans_id,
                                     const TConversionSteps& steps, std::vector<TGroupMemberLeft>* left) {
    const int today = TodayDateInt();
    const int now = NowTimeInt();
    WriteAppLog(m.FilesPath, "GroupReservationToGroupRent (Trans_id: " + Main_Trans_id.toString() +
                                 "):" + DateIntToText(today, false));

    db::Connection* c = m.Conn.Connection();
    Currency groupBill;
    std::vector<TGroupMemberLeft> leftHere;
    try {
        if (!c) throw db::Error("The session is not connected to its database.");
        const db::Recordset header = c->query(
            "Select Converted_Rent_BillID From Reservations_Group_Main Where (Hotel_ID = ?) And "
            "(Main_Trans_id = ?)",
            {HotelId, Main_Trans_id});
        if (header.empty()) return {};
        db::Recordset lines = c->query(
            "Select Main_Trans_Row From Reservations_Group Where (Hotel_ID = ?) And (Main_Trans_id = ?) Order By "
            "Main_Trans_Row",
            {HotelId, Main_Trans_id});
        if (lines.empty()) return {};

        // A group whose every member is converted (or cancelled) already, and that has no rent, would only
        // get an empty one.
        if (liveMembers(*c, HotelId, Main_Trans_id) == 0 &&
            FieldAsCurrSafe(header.field("Converted_Rent_BillID")) <= Currency()) {
            WriteAppLog(m.FilesPath,
                        "GroupReservationToGroupRent: no live member left in the group " + Main_Trans_id.toString());
            return {};
        }

        // The group rent's header, lines and members stand or fall together: a failure part-way would
        // leave a group rent the clerk is told was not made, and a second one on the next try.
        db::Transaction tx(*c);
        // Numbers are taken, and units looked at and claimed, under the hotel's lock, as every writer does;
        // the hotel comes before any row, the caller's first ones too.
        LockHotelForNumbers(*c, HotelId);
        if (steps.First) steps.First(*c);
        groupBill = GroupRentOfReservation(m, *c, HotelId, Main_Trans_id, today, now);
        if (groupBill <= Currency()) throw db::Error("The group reservation has no lines.");
        TGroupConversion run(m, *c, HotelId, UserId, groupBill, today, now, leftHere);
        for (lines.first(); !lines.eof(); lines.next())
            for (bool backup : {false, true})
                run.ConvertMembers(backup, Main_Trans_id, FieldAsIntSafe(lines.field("Main_Trans_Row")));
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
    if (left) *left = std::move(leftHere);
    return groupBill;
}
