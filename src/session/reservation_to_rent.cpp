#include "session/reservation_to_rent.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ado_connection.h"
#include "foundation/business_days.h"
#include "foundation/daily_log.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/db/connection.h"
#include "session/bill_figures.h"
#include "session/bill_statements.h"
#include "session/group_reservation_to_rent.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/row_writer.h"
#include "session/session_text.h"
#include "session/stay_cost.h"
#include "session/unit_helpers.h"

using db::Currency;

namespace {

const char* tableOf(bool backup) {
    return backup ? "BackupReservations" : "Reservations";
}

// The periods of the stay a conversion writes: a day rental arriving early takes the early days
// among its periods.
int convertedFreq(const TDaySettings& day, const TReservationRow& r, int today, int now) {
    return r.Rate_type == rtDay ? r.Freq + EarlyArrivalDays(day, r.Date_in, today, now) : r.Freq;
}

// The live reservation of the hotel, or nothing.
std::optional<TReservationRow> readReservation(db::Connection& conn, bool backup, int hotelId, Currency transId) {
    const db::Recordset rs = conn.query(
        std::string("Select * From ") + tableOf(backup) + " Where Hotel_Id = ? And Deleted = 0 And Trans_id = ?",
        {hotelId, transId});
    if (rs.empty()) return std::nullopt;
    return ReservationRowOf(rs);
}

// Why the hotel's reservation is not there to convert, in the session's language: converted already (by
// whom, and the stay that holds its unit now), cancelled, or not found.
std::string notLiveReason(const TUniMainModule& m, db::Connection& conn, bool backup, int hotelId, Currency transId) {
    const db::Recordset rs = conn.query(std::string("Select Converted_TRent, Converted_Rent_BillID, Unit_id From ") +
                                            tableOf(backup) + " Where Hotel_Id = ? And Trans_id = ?",
                                        {hotelId, transId});
    if (rs.empty()) return m.GetLangText("This reservation is not found.", "هذا الحجز غير موجود.");
    if (!FieldAsBoolSafe(rs.field("Converted_TRent")))
        return m.GetLangText("This reservation has been cancelled.", "تم إلغاء هذا الحجز.");
    const Currency bill = FieldAsCurrSafe(rs.field("Converted_Rent_BillID"));
    const db::Variant writer = conn.scalar("Select " + WriterName("u", BillWriterHotel("a"), "a.Hotel_id") +
                                               " From Bills_a a Left Join secUsers u On " + BillWriterOn("a", "u") +
                                               " Where a.Hotel_id = ? And a.Bill_id = ?",
                                           {hotelId, bill});
    const std::string by = writer.isNull() ? std::string() : Trim(writer.toString());
    std::string english = "This reservation has been converted already" + (by.empty() ? "" : ", by " + by);
    std::string arabic = "تم تحويل هذا الحجز من قبل" + (by.empty() ? "" : "، بواسطة " + by);
    const std::string unit = FieldAsTextSafe2(rs.field("Unit_id"));
    if (const auto held = UnitOccupant(conn, hotelId, unit, Currency(), true, 1)) {
        const TUnitTaken words = UnitOccupiedText(unit, *held);
        english += ". " + words.English;
        arabic += ". " + words.Arabic;
    } else {
        english += ", into invoice " + bill.toString(0) + ".";
        arabic += "، إلى الفاتورة " + bill.toString(0) + ".";
    }
    return m.GetLangText(english, arabic);
}

// The hotel of the session's user when he writes rows of another hotel (a chain booking's unit
// converted from the hotel that entered it), else 0: user ids are numbered per hotel, and the rows
// must name him with his own (session/row_writer.h).
int writerHotelOf(const TUniMainModule& m, int hotelId) {
    return m.CurrentHotelID != hotelId ? m.CurrentHotelID : 0;
}

db::Statement billHeader(int hotelId, int userId, int userHotelId, const TReservationRow& r, Currency mainBillId,
                         Currency billId, Currency credits, const TBillFigures& figures) {
    return {
        "Insert Into Bills_a (Hotel_Id, Main_Bill_id, RentedCapacity, Bill_id, Bill_date, Bill_dateH, Cust_id, "
        "Checked_out, Total_cost, Credits, Deleted, User_id, User_Hotel_ID, Added_Tax_amount, Added_Tax_Perc, "
        "Added_Tax_amount2, Added_Tax_Perc2, Tax_Balady_amount, Tax_Balady_Perc) Values (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, "
        "0, ?, ?, ?, ?, ?, ?, ?, ?)",
        {hotelId, mainBillId, r.RequiredCapacity, billId, r.Trans_date, r.Trans_dateH, r.Cust_id, figures.Total,
         credits, userId, userHotelId, figures.VAT, figures.Percents.Taxpercentage, figures.VAT2,
         figures.Percents.Taxpercentage2, figures.Balady, figures.Percents.TaxbaladyPercent}};
}

}  // namespace

// The reservation's money: the deposit slip it names, and every live voucher of types 0 to 2
// booked on minus its number that is surely its own (see the header).
std::optional<TReservationVoucherMove> ReservationVoucherMove(db::Connection& conn, bool backup, int hotelId,
                                                              const TReservationRow& r, Currency toBill) {
    const db::Recordset twins = conn.query(
        std::string("Select Cust_id From ") + tableOf(!backup) + " Where Hotel_Id = ? And Deleted = 0 And Trans_id = ?",
        {hotelId, r.Trans_id});
    bool sameCustomerTwin = false, otherCustomerTwin = false;
    for (std::size_t i = 0; i < twins.recordCount(); ++i)
        (FieldAsCurrSafe(twins.value(i, 0)) == r.Cust_id ? sameCustomerTwin : otherCustomerTwin) = true;

    // Which vouchers are the reservation's, as one condition for the move and for its sum.
    std::string which;
    std::vector<db::Variant> params;
    if (r.Voucher_id > 0) {
        which += "(Voucher_type = 0 And Voucher_id = ?)";
        params.emplace_back(r.Voucher_id);
    }
    if (!sameCustomerTwin) {
        if (!which.empty()) which += " Or ";
        which += "(Bill_id = ? And Deleted = 0 And Voucher_type In (0, 1, 2)";
        params.emplace_back(-r.Trans_id);
        if (otherCustomerTwin) {
            which += " And Cust_id = ?";
            params.emplace_back(r.Cust_id);
        }
        which += ")";
    }
    if (which.empty()) return std::nullopt;

    TReservationVoucherMove out;
    out.Move = {"Update Vouchers Set Bill_id = ? Where Hotel_Id = ? And (" + which + ")", {toBill, hotelId}};
    out.Move.params.insert(out.Move.params.end(), params.begin(), params.end());
    std::vector<db::Variant> sumParams{hotelId};
    sumParams.insert(sumParams.end(), params.begin(), params.end());
    db::Recordset rs = conn.query(
        "Select Credits, Debits From Vouchers Where Hotel_Id = ? And COALESCE(Deleted, 0) = 0 And Voucher_type In (0, "
        "1, 2) And (" +
            which + ")",
        sumParams);
    for (rs.first(); !rs.eof(); rs.next())
        out.Credits += FieldAsCurrSafe(rs, "Credits") - FieldAsCurrSafe(rs, "Debits");
    return out;
}

TUnitClaim ReservationUnitClaim(const THotelPricing& hotel, int hotelId, const TReservationRow& r, Currency billId) {
    return {hotelId, r.Unit_id, billId, billId, 1, r.RequiredCapacity, hotel.RoomHasSingleBillCustomer};
}

// Marks a live reservation converted. A reservation converted or cancelled by another session
// after it was read changes no row; the conversion must not go on then.
db::Statement ReservationConvertedStatement(bool backup, int hotelId, Currency transId, Currency billId) {
    return {std::string("Update ") + tableOf(backup) +
                " Set Converted_TRent = 1, Deleted = 1, Converted_Rent_BillID = ? Where Hotel_Id = ? And Trans_id = ? "
                "And Deleted = 0",
            {billId, hotelId, transId}};
}

namespace {

// A stay row that checks a reservation's guest in now, until the check-out moment of its last
// night; the rate, the cost and the suite's links are the caller's.
TBillsbValues stayRowOf(const TReservationRow& r, int hotelId, int userId, Currency billId, int today, int now,
                        const TCheckOutMoment& out) {
    TBillsbValues stay;
    stay.HotelId = hotelId;
    stay.UserId = userId;
    stay.RentedCapacity = r.RequiredCapacity;
    stay.BillId = billId;
    stay.CustId = r.Cust_id;
    stay.UnitId = r.Unit_id;
    stay.DateIn = today;
    stay.TimeIn = now;
    stay.DateOut = out.Date;
    stay.TimeOut = out.Time;
    stay.RateType = r.Rate_type;
    stay.Freq = r.Freq;
    stay.SCTH_Capacity = r.SCTH_Capacity;
    stay.SCTH_totalAdults = r.SCTH_totalAdults;
    stay.SCTH_TotalChildren = r.SCTH_TotalChildren;
    stay.SCTH_totalGuests = r.SCTH_totalGuests;
    stay.SCTH_totalRevenue = r.SCTH_totalRevenue;
    return stay;
}

// The group rent a member of a group reservation joins (made now when he is the first of his group to come
// in) and his line in it; nothing for a reservation of no group. A group reservation that is not found
// leaves its member a bill of no group: never the rent that happens to bear the group's number.
struct TGroupTie {
    Currency MainBill;
    int MainRow = 0;
};
TGroupTie groupTieOf(TUniMainModule& m, db::Connection& conn, int hotelId, const TReservationRow& r, int today,
                     int now) {
    if (r.Main_Trans_id <= Currency()) return {};
    const Currency rent = GroupRentOfReservation(m, conn, hotelId, r.Main_Trans_id, today, now);
    if (rent <= Currency()) {
        WriteAppLog(m.FilesPath, "ReservationToRent: the group reservation " + r.Main_Trans_id.toString() + " of " +
                                     r.Trans_id.toString() + " is not found; it converts as a bill of no group");
        return {};
    }
    return {rent, r.Main_Trans_Row};
}

struct TConversion {
    std::vector<TUnitClaim> claims;  // made before the statements: a unit held refuses the conversion
    std::vector<db::Statement> statements;
    // The statements that mark a reservation, with the reservation each marks.
    std::vector<std::pair<std::size_t, Currency>> mustChangeOneRow;
    Currency billId;
    Currency custId;
    Currency reserved;  // Freq x the stored rate
    Currency cost;
    std::vector<Currency> groupRents;  // the group rents the bills join, whose totals follow
};

TConversion compose(TUniMainModule& m, db::Connection& conn, const THotelPricing& pricing, int hotelId, int userId,
                    const TReservationRow& r, bool backup, int today, int now) {
    TConversion c;
    c.custId = r.Cust_id;
    c.reserved = r.Rate * r.Freq;

    const db::Variant largest = conn.scalar("Select Max(Bill_id) From Bills_a Where Hotel_Id = ?", {hotelId});
    c.billId = Currency::fromInt(largest.toCurrency().truncated() + 1);

    std::optional<TReservationRow> attached;
    if (r.Att_Bill_id > Currency() && r.Att_Bill_id != r.Trans_id) {
        attached = readReservation(conn, backup, hotelId, r.Att_Bill_id);
        // The attached room's reservation was cancelled or converted on its own: the guest of the
        // main unit still checks in, without an attached bill.
        if (!attached)
            WriteAppLog(m.FilesPath, "ReservationToRent: the attached reservation " + r.Att_Bill_id.toString() +
                                         " is not live; " + r.Trans_id.toString() + " converts alone");
    }
    const Currency attachedBill = attached ? c.billId + Currency::fromInt(1) : Currency();

    // The bill is credited with the money that moves onto it.
    const auto move = ReservationVoucherMove(conn, backup, hotelId, r, c.billId);
    const auto attachedMove =
        attached ? ReservationVoucherMove(conn, backup, hotelId, *attached, c.billId) : std::nullopt;
    Currency credits = move ? move->Credits : r.Credits;
    if (attached) credits += attachedMove ? attachedMove->Credits : attached->Credits;
    const TGroupTie tie = groupTieOf(m, conn, hotelId, r, today, now);
    TReservationRent rent =
        ComposeReservationRent(m, pricing, hotelId, userId, r, tie.MainBill, c.billId, credits, today, now);
    c.cost = rent.Total;
    c.statements.push_back(std::move(rent.Header));
    rent.Stay.MainRowId = Currency::fromInt(tie.MainRow);
    rent.Stay.Att_Bill_id = attachedBill;
    if (tie.MainBill > Currency()) c.groupRents.push_back(tie.MainBill);
    c.statements.push_back(BuildBillsbInsertSql(rent.Stay));

    if (attached) {
        const TReservationRow& a = *attached;
        const TGroupTie roomTie = a.Main_Trans_id != r.Main_Trans_id ? groupTieOf(m, conn, hotelId, a, today, now)
                                  : tie.MainBill > Currency()        ? TGroupTie{tie.MainBill, a.Main_Trans_Row}
                                                                     : TGroupTie{};
        if (roomTie.MainBill > Currency() && roomTie.MainBill != tie.MainBill) c.groupRents.push_back(roomTie.MainBill);
        c.statements.push_back(billHeader(hotelId, userId, writerHotelOf(m, hotelId), a, roomTie.MainBill, attachedBill,
                                          Currency(), TBillFigures{}));
        // The attached room checks in with the suite, on no rate of its own.
        TBillsbValues room =
            stayRowOf(a, hotelId, userId, attachedBill, today, now, RentCheckOutDateTime(pricing.Bill.Day, r.Date_out));
        room.UserHotelId = writerHotelOf(m, hotelId);
        room.MainBillId = roomTie.MainBill;
        room.MainRowId = Currency::fromInt(roomTie.MainRow);
        room.Freq = convertedFreq(pricing.Bill.Day, a, today, now);
        room.Is_AttchedRoom = true;
        room.MainSu_Units_Id = r.Unit_id;
        room.MainSu_Bill_id = c.billId;
        c.statements.push_back(BuildBillsbInsertSql(room));
    }

    if (move) c.statements.push_back(move->Move);
    if (attachedMove) c.statements.push_back(attachedMove->Move);

    c.claims.push_back(ReservationUnitClaim(pricing, hotelId, r, c.billId));
    if (attached) {
        // The attached room is marked with the suite's bill, as its stay points to it.
        TUnitClaim room = ReservationUnitClaim(pricing, hotelId, *attached, c.billId);
        room.OwnBill = attachedBill;
        c.claims.push_back(room);
    }

    c.mustChangeOneRow.emplace_back(c.statements.size(), r.Trans_id);
    c.statements.push_back(ReservationConvertedStatement(backup, hotelId, r.Trans_id, c.billId));
    if (attached) {
        c.mustChangeOneRow.emplace_back(c.statements.size(), attached->Trans_id);
        c.statements.push_back(ReservationConvertedStatement(backup, hotelId, attached->Trans_id, attachedBill));
    }
    return c;
}

}  // namespace

int EarlyArrivalDays(const TDaySettings& day, int reservationDateIn, int today, int now) {
    const int first = BusinessDayAt(day, today, now);
    if (reservationDateIn <= first) return 0;
    return static_cast<int>(std::lround(IntToDate(reservationDateIn) - IntToDate(first)));
}

std::string EarlyArrivalText(bool arabic, bool group, int arrival, int businessDay, int days, int dateOut) {
    std::string text =
        group ? (arabic ? "تاريخ وصول هذه المجموعة @1 بعد يوم العمل الحالي @4. عند التحويل الآن تبدأ إقاماتها في "
                          "يوم العمل @4 وتحتسب @2 يوم زيادة على الحجز."
                        : "This group arrives on @1, after the current business day of @4. Converted now, its stays "
                          "start in the business day of @4 and are charged @2 more day(s) than booked.")
              : (arabic ? "تاريخ وصول هذا الحجز @1 بعد يوم العمل الحالي @4. عند التحويل الآن تبدأ الإقامة "
                          "في يوم العمل @4 وتحتسب @2 يوم زيادة على الحجز حتى @3."
                        : "This reservation arrives on @1, after the current business day of @4. Converted "
                          "now, the stay starts in the business day of @4 and is charged @2 more day(s) than "
                          "booked, until @3.");
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"@1", DateIntToDashText(arrival, arabic)},
                                     {"@2", std::to_string(days)},
                                     {"@3", DateIntToDashText(dateOut, arabic)},
                                     {"@4", DateIntToDashText(businessDay, arabic)}})
        text = ReplaceText(text, key, value);
    return text;
}

std::string EarlyArrivalWarning(TUniMainModule& m, int hotelId, Currency transId, bool backup) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return {};
    const std::optional<TReservationRow> r = readReservation(*conn, backup, hotelId, transId);
    if (!r) return {};
    // The business day a stay begun now starts on (before the day start, yesterday's), by the booked hotel's
    // day: the conversion charges from it, and the question names it rather than the calendar's today.
    const TDaySettings& day = HotelPricing(m, *conn, hotelId).Bill.Day;
    const int today = TodayDateInt(), now = NowTimeInt();
    const int days = EarlyArrivalDays(day, r->Date_in, today, now);
    if (days <= 0) return {};
    return EarlyArrivalText(m.IsRTL, false, r->Date_in, BusinessDayAt(day, today, now), days, r->Date_out);
}

TReservationRow ReservationRowOf(const db::Recordset& rs) {
    auto f = [&](const char* name) -> const db::Variant& { return rs.field(name); };
    TReservationRow r;
    r.Trans_id = FieldAsCurrSafe(f("Trans_id"));
    r.Trans_date = FieldAsIntSafe(f("Trans_date"));
    r.Trans_dateH = FieldAsIntSafe(f("Trans_dateH"));
    r.Main_Trans_id = FieldAsCurrSafe(f("Main_Trans_id"));
    r.Main_Trans_Row = FieldAsIntSafe(f("Main_Trans_Row"));
    r.RequiredCapacity = FieldAsIntSafe(f("RequiredCapacity"));
    r.Cust_id = FieldAsCurrSafe(f("Cust_id"));
    r.Unit_id = FieldAsTextSafe2(f("Unit_id"));
    r.Date_in = FieldAsIntSafe(f("Date_in"));
    r.Date_out = FieldAsIntSafe(f("Date_out"));
    r.Rate_type = FieldAsIntSafe(f("Rate_type"));
    r.Rate = FieldAsCurrSafe(f("Rate"));
    r.Freq = FieldAsIntSafe(f("Freq"));
    r.Rate_Extra_Day = FieldAsCurrSafe(f("Rate_Extra_Day"));
    r.Rate_Decreased_Day = FieldAsCurrSafe(f("Rate_Decreased_Day"));
    r.Credits = FieldAsCurrSafe(f("Credits"));
    r.Voucher_id = FieldAsIntSafe(f("Voucher_id"));
    r.Att_Bill_id = FieldAsCurrSafe(f("Att_Bill_id"));
    r.Is_Suite = FieldAsBoolSafe(f("Is_Suite"));
    r.Att_Units_Id = FieldAsStrSafe(f("Att_Units_Id"));
    r.Is_AttchedRoom = FieldAsBoolSafe(f("Is_AttchedRoom"));
    r.MainSu_Units_Id = FieldAsStrSafe(f("MainSu_Units_Id"));
    r.SCTH_Capacity = FieldAsIntSafe(f("SCTH_Capacity"));
    r.SCTH_totalAdults = FieldAsIntSafe(f("SCTH_totalAdults"));
    r.SCTH_TotalChildren = FieldAsIntSafe(f("SCTH_TotalChildren"));
    r.SCTH_totalGuests = FieldAsIntSafe(f("SCTH_totalGuests"));
    r.SCTH_totalRevenue = FieldAsCurrSafe(f("SCTH_totalRevenue"));
    return r;
}

TReservationRent ComposeReservationRent(const TUniMainModule& m, const THotelPricing& pricing, int hotelId, int userId,
                                        const TReservationRow& r, Currency mainBillId, Currency billId,
                                        Currency credits, int today, int now) {
    TReservationRent rent;
    const TBillPricing& bill = pricing.Bill;
    const TStayPricing stays = StayPricingOf(bill);
    const TCheckOutMoment out = RentCheckOutDateTime(bill.Day, r.Date_out);
    // A booked rate is a price as the hotel types it: the stay keeps it as its rate, and its extra-day and
    // decreased-day rates in the same basis.
    rent.Rate = StayRate(stays, r.Rate);
    const int freq = convertedFreq(bill.Day, r, today, now);
    TStayRow row;
    row.Rate_type = r.Rate_type;
    row.Rate = rent.Rate;
    row.Freq = freq;
    row.Rate_Extra_Day = StayRate(stays, r.Rate_Extra_Day);
    row.Rate_Decreased_Day = StayRate(stays, r.Rate_Decreased_Day);
    row.Date_in = today;
    row.Time_in = now;
    row.Date_out = out.Date;
    row.Time_out = out.Time;
    row.Row_id = 1;
    const TCharge charge = StayRowCharge(bill.Day, stays, row);
    rent.Cost = charge.Base;
    // The bill's figures from the start are those every later recalculation of the bill gives, so that
    // no road leaves a converted bill to be recalculated.
    TBillCharges charges;
    charges.Stays.push_back(charge);
    const TBillFigures figures = ComputeBillFigures(charges, credits, bill);
    rent.Total = figures.Total;
    rent.Header = billHeader(hotelId, userId, writerHotelOf(m, hotelId), r, mainBillId, billId, credits, figures);

    TBillsbValues& stay = rent.Stay;
    stay = stayRowOf(r, hotelId, userId, billId, today, now, out);
    stay.UserHotelId = writerHotelOf(m, hotelId);
    stay.MainBillId = mainBillId;
    stay.Freq = freq;
    stay.Rate = rent.Rate;
    stay.RateExtraDay = row.Rate_Extra_Day;
    stay.RateDecreasedDay = row.Rate_Decreased_Day;
    stay.Cost = rent.Cost;
    // The row holds the taxes of one rate period, as the bill's recalculation writes them; the
    // header above holds those of the whole stay.
    const TChargeTaxes period = PeriodTaxes(stays, rent.Rate);
    stay.AddedTaxPerc = bill.Percents.Taxpercentage;
    stay.AddedTaxAmount = period.Vat;
    stay.AddedTaxPerc2 = bill.Percents.Taxpercentage2;
    stay.AddedTaxAmount2 = period.Vat2;
    stay.TaxBaladyPerc = bill.Percents.TaxbaladyPercent;
    stay.TaxBaladyAmount = period.Balady;
    stay.Is_Suite = r.Is_Suite;
    stay.Att_Units_Id = r.Att_Units_Id;
    stay.Is_AttchedRoom = r.Is_AttchedRoom;
    stay.MainSu_Units_Id = r.MainSu_Units_Id;
    return rent;
}

Currency ReservationToRent(TUniMainModule& m, int HotelId, int UserId, Currency Trans_id, bool backup,
                           const TConversionSteps& steps) {
    const int today = TodayDateInt();
    const int now = NowTimeInt();
    // Every hotel of a database writes into one daily log, and a chain's conversion converts another
    // hotel's reservations: the line names the reservation's hotel and who converts it.
    const std::string who = UserId == m.CurrentUserID()
                                ? LogSessionUser(m)
                                : "user " + std::to_string(UserId) + " of hotel " + std::to_string(m.CurrentHotelID);
    WriteAppLog(m.FilesPath, "ReservationToRent (Trans_id: " + Trans_id.toString() + " of hotel " +
                                 std::to_string(HotelId) + ", by " + who + "):" + DateIntToText(today, false));

    db::Connection* conn = m.Conn.Connection();
    // What the caller shows on a failure is this conversion's reason, never an earlier operation's.
    m.LastErrorMsg.clear();
    TConversion c;
    try {
        if (!conn) throw db::Error("The session is not connected to its database.");
        // A reservation another desk converted or cancelled never comes back: looked for first, its
        // absence is told at once instead of after every save queued for the hotel. (A unit another
        // guest holds is looked at only under the lock: that guest may be checking out.)
        if (!readReservation(*conn, backup, HotelId, Trans_id))
            throw db::Error(notLiveReason(m, *conn, backup, HotelId, Trans_id));
        db::Transaction tx(*conn);
        if (steps.First) steps.First(*conn);
        // The bill number is taken, and the unit looked at, under the hotel's number lock: a check-in or
        // conversion of another session at the same moment gets the next number, or sees this stay.
        LockHotelForNumbers(*conn, HotelId);
        const std::optional<TReservationRow> r = readReservation(*conn, backup, HotelId, Trans_id);
        // Another desk's conversion of the same reservation came first: the clerk is told whose stay it is.
        if (!r) throw db::Error(notLiveReason(m, *conn, backup, HotelId, Trans_id));
        // A stay is written for a guest of the hotel alone, as at the check-in.
        if (!IsHotelCustomer(*conn, HotelId, r->Cust_id))
            throw db::Error(m.GetLangText(std::string(kNoSuchGuestEnglish), std::string(kNoSuchGuestArabic)));
        // The bill and the unit belong to the booked hotel: its taxes, day, rounding and rule of one bill
        // per unit, read in this transaction, whichever hotel's desk converts it.
        c = compose(m, *conn, HotelPricing(m, *conn, HotelId), HotelId, UserId, *r, backup, today, now);
        // A unit an open stay holds (an overdue one too) is refused, naming that stay, so that a clerk finds
        // the guest who has not left or the check-in another desk has just made.
        for (const TUnitClaim& claim : c.claims)
            if (const auto held = ClaimUnit(*conn, claim)) throw db::Error(m.GetLangText(held->English, held->Arabic));
        for (std::size_t i = 0; i < c.statements.size(); ++i) {
            const std::int64_t changed = conn->exec(c.statements[i]);
            for (const auto& [must, marked] : c.mustChangeOneRow)
                if (must == i && changed != 1) throw db::Error(notLiveReason(m, *conn, backup, HotelId, marked));
        }
        // The ledger moves with the rent: a failure here left the guest owing the reserved amount
        // beside the stay, or nothing for it, and nobody was told.
        if (!DoUpdateCustLedger(m, UserId, HotelId, c.custId, today, -c.reserved, Currency()) ||
            !DoUpdateCustLedger(m, UserId, HotelId, c.custId, today, c.cost, Currency()))
            throw db::Error(m.LastErrorMsg);
        // A group's totals are those of its stays, this one's now among them.
        for (const Currency& group : c.groupRents) WriteGroupRentTotals(m, *conn, HotelId, group);
        if (steps.Last) steps.Last(*conn, c.billId);
        tx.commit();
    } catch (const std::exception& e) {
        // The transaction has rolled back: no bill, stay row, voucher, unit, reservation or ledger changed.
        m.KeepError("Res to Rent ", e.what());
        // With the server away the caller's work ends here too, as the user was told.
        if (ServerUnavailable(e)) throw;
        return {};
    }
    return c.billId;
}
