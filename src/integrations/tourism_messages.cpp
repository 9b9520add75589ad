/*
 * Turns a gathered reservation, bill or set of hotel figures into the text the platform receives,
 * and turns the platform's reply into a verdict. Each builder picks its source record, works out
 * the taxes, decides whether the message creates or updates, writes the JSON members in order,
 * then fills the log row from the same values, so that row and body agree. The row's earlier flags
 * are overwritten on the way, and the caller adds the service, request and answer afterwards. The
 * reader at the end stands apart from the builders and needs only the reply's text.
 */
#include "integrations/tourism_messages.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "foundation/text_utils.h"
#include "integrations/json_utils.h"
#include "integrations/tourism_helpers.h"

using db::Currency;
using nlohmann::ordered_json;

namespace {

using integrations::validId;

// The two overloads let a builder write amounts and whole numbers alike, which keeps every number
// in a message a JSON string.
std::string text(Currency amount) {
    return amount.toString();
}
std::string text(int value) {
    return std::to_string(value);
}

// The platform takes its amounts to two decimals.
Currency r2(Currency amount) {
    return amount.roundHalfAway(2);
}

// The product is formed before the division: 15 percent of 200 is 3000 / 100 = 30. The result is
// not rounded here; stayAmounts does that.
Currency percentOf(Currency percent, Currency amount) {
    return percent * amount / Currency::fromInt(100);
}

// The platform numbers rooms; a unit id that is not a whole number is sent as 0.
std::string roomNumber(const std::string& unitId) {
    const std::string t = Trim(unitId);
    long long value = 0;
    // from_chars stops at the first character it can't use, so the end pointer must be compared as
    // well. "12A" reads as 12 but stops early and gives "0", "007" gives "7", and a number too
    // large for long long sets ec and gives "0".
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return "0";
    return std::to_string(value);
}

// Falls back from the stated number of persons to the unit's capacity and then to 1, so the result
// is at least 1 even when both are zero or negative.
int guests(int persons, const TUnitData& unit) {
    if (persons >= 1) return persons;
    if (unit.Capacity >= 1) return unit.Capacity;
    return 1;
}

// hhmm as hhmmss.
std::string timeWithSeconds(int hhmm) {
    char buf[16];
    // Padding to four digits keeps morning hours intact: 930 becomes "093000" and 0 becomes
    // "000000". A negative time is treated as midnight.
    std::snprintf(buf, sizeof buf, "%04d00", std::max(0, hhmm));
    return buf;
}

// Overwrites these flags in the row, true or false, so a builder that sets flags of its own must
// do so after this call. Passing a default TScthFlags clears them, as the occupancy message does.
void copyFlags(const TScthFlags& from, TSCTH_Loger& log) {
    log.IS_Res_CR = from.IS_Res_CR;
    log.IS_Res_UP = from.IS_Res_UP;
    log.Is_RentCheckIN_Cr = from.Is_RentCheckIN_Cr;
    log.Is_RentCheckIN_Up = from.Is_RentCheckIN_Up;
    log.Is_RentCheckout_CR = from.Is_RentCheckout_CR;
    log.Is_RentCheckout_UP = from.Is_RentCheckout_UP;
    log.IS_BookingExpenseDetails_CR = from.IS_BookingExpenseDetails_CR;
    log.IS_BookingExpenseDetails_UP = from.IS_BookingExpenseDetails_UP;
    log.IS_OccupanyUpdate = from.IS_OccupanyUpdate;
    log.Is_IS_CancelBooking_Cr = from.Is_IS_CancelBooking_Cr;
    log.Is_IS_CancelBooking_Up = from.Is_IS_CancelBooking_Up;
}

// An update unless the retry after "does not exist" forces a create.
int updateFlag(const TScthMessageContext& ctx) {
    return ctx.ForceFlagCr ? 1 : 2;
}
// A create unless the retry after "already exists" forces an update.
int createFlag(const TScthMessageContext& ctx) {
    return ctx.ForceFlagUpdate ? 2 : 1;
}

struct StayAmounts {
    Currency vat, municipality;
};

// Both taxes are taken on the full total and rounded separately. With a total of 100.10, 15
// percent is 15.015 and becomes 15.02, while 2.5 percent is 2.5025 and becomes 2.50. The members
// are returned in the order the callers unpack them: vat, then municipality.
StayAmounts stayAmounts(const TScthMessageContext& ctx, Currency total) {
    return {r2(percentOf(ctx.Taxpercentage, total)), r2(percentOf(ctx.TaxbaladyPercent, total))};
}

// Returns a reference into the bill, so the bill must outlive its use. The choice has to match the
// block that gatherReservation filled.
const ReservationInfoRec& reservationOf(const TUnitSBills& bill, const TScthMessageContext& ctx) {
    return ctx.IsBackup ? bill.BackupReservationInfo : bill.ReservationInfo;
}

}  // namespace

std::string BuildBookingJson(const TUnitSBills& bill, const TScthMessageContext& ctx, TSCTH_Loger& log) {
    const ReservationInfoRec& r = reservationOf(bill, ctx);
    const auto [vat, municipality] = stayAmounts(ctx, r.totalRoomRate);
    const Currency grandTotal = r2(r.totalRoomRate + municipality + vat);
    const Currency daily = r2(r.DailyRoomRate);
    // A reservation that already has a platform id is an update, one without is a create.
    // ForceFlagUpdate turns the second case into 2, and ForceFlagCr turns the first back into 1.
    const int cuFlag = validId(r.TransactionID) || ctx.ForceFlagUpdate ? updateFlag(ctx) : 1;

    // ordered_json keeps members in the order they are assigned, where the plain json type would
    // sort them by name. Moving an assignment therefore changes the message.
    ordered_json j = ordered_json::object();
    j["bookingNo"] = "R" + text(bill.ResBill_ID);
    j["nationalityCode"] = text(r.CustData.nationalityCode);
    j["checkInDate"] = text(r.miReservationDateIn);
    j["checkOutDate"] = text(r.miReservationDateOut);
    j["totalDurationDays"] = text(r.TotalDurationDays);
    j["allotedRoomNo"] = roomNumber(r.unitData.mUnit_ID);
    j["roomRentType"] = text(r.SCTH_RentTypeId);
    j["dailyRoomRate"] = text(daily);
    j["totalRoomRate"] = text(r.totalRoomRate);
    j["vat"] = text(vat);
    j["municipalityTax"] = text(municipality);
    j["discount"] = "0";
    j["grandTotal"] = text(grandTotal);
    j["transactionTypeId"] = "1";
    j["gender"] = text(r.CustData.gender);
    j["transactionId"] = validId(r.TransactionID) ? r.TransactionID : "";
    j["checkInTime"] = text(r.miReservationTimeIn);
    j["checkOutTime"] = text(r.miReservationTimeOut);
    j["customerType"] = text(r.CustData.customerType);
    j["noOfGuest"] = text(guests(r.RequiredCapacity, r.unitData));
    j["roomType"] = text(r.unitData.mSCTHRoomType_Id);
    j["purposeOfVisit"] = text(r.CustData.purposeOfVisit);
    j["dateOfBirth"] = text(r.CustData.dateOfBirth);
    j["paymentType"] = text(r.SCTH_PaymentType);
    j["noOfRooms"] = "1";
    j["cuFlag"] = text(cuFlag);
    j["channel"] = ctx.SCTH_PMS;

    copyFlags(r, log);
    // These two replace what copyFlags brought from the reservation, so that the row tells which
    // kind of message this call sent; just one of them is true.
    log.IS_Res_CR = cuFlag == 1;
    log.IS_Res_UP = cuFlag == 2;
    log.bookingNo = bill.ResBill_ID;
    log.IsBackupOverRes = ctx.IsBackup;
    log.TotalDurationDays = r.TotalDurationDays;
    log.AllotedRoomNo = r.unitData.mUnit_ID;
    log.DailyRoomRate = daily;
    log.TotalRoomRate = r.totalRoomRate;
    log.VAT = vat;
    log.MunicipalityTax = municipality;
    log.Discount = Currency();
    log.GrandTotal = grandTotal;
    log.NoOfGuest = guests(r.RequiredCapacity, r.unitData);
    log.NoOfRooms = 1;
    log.CUFlag = cuFlag;
    // dump() without an indent writes a single line. It throws when a string in the message is not
    // valid UTF-8.
    return j.dump();
}

std::string BuildCancelJson(const TUnitSBills& bill, const TScthMessageContext& ctx, bool cancelSentBefore,
                            TSCTH_Loger& log) {
    const ReservationInfoRec& r = reservationOf(bill, ctx);
    const auto [vat, municipality] = stayAmounts(ctx, r.totalRoomRate);
    const Currency grandTotal = r2(r.totalRoomRate + municipality + vat);
    const Currency daily = r2(r.DailyRoomRate);
    // What counts here is an earlier accepted cancellation, not the reservation's own id: the
    // booking may be known to the platform while its cancellation is still new and must go out as
    // a create.
    const int cuFlag = cancelSentBefore || ctx.ForceFlagUpdate ? updateFlag(ctx) : 1;

    ordered_json j = ordered_json::object();
    j["transactionId"] = r.TransactionID;
    j["cancelReason"] = text(ctx.CancelReasonId);
    j["cancelWithCharges"] = ctx.WithCharges ? "1" : "0";
    // Without charges the days go out as "0", whatever length the reservation has.
    j["chargeableDays"] = ctx.WithCharges ? text(r.miReservationFreq) : "0";
    j["roomRentType"] = text(r.SCTH_RentTypeId);
    j["dailyRoomRate"] = text(daily);
    j["totalRoomRate"] = text(r.totalRoomRate);
    j["vat"] = text(vat);
    j["municipalityTax"] = text(municipality);
    j["discount"] = "0";
    j["grandTotal"] = text(grandTotal);
    j["paymentType"] = text(r.SCTH_PaymentType);
    j["cuFlag"] = text(cuFlag);

    copyFlags(r, log);
    log.Is_IS_CancelBooking_Cr = cuFlag == 1;
    log.Is_IS_CancelBooking_Up = cuFlag == 2;
    log.AllotedRoomNo = r.unitData.mUnit_ID;
    log.bookingNo = bill.ResBill_ID;
    log.IsBackupOverRes = ctx.IsBackup;
    // This replaces the id the dispatcher had put in the row. The dispatcher keeps a copy and
    // restores it when the reservation's id is empty.
    log.TransactionID = r.TransactionID;
    log.DailyRoomRate = daily;
    log.TotalRoomRate = r.totalRoomRate;
    log.VAT = vat;
    log.MunicipalityTax = municipality;
    log.Discount = Currency();
    log.GrandTotal = grandTotal;
    log.CUFlag = cuFlag;
    return j.dump();
}

std::string BuildRentJson(const TUnitSBills& bill, const TScthMessageContext& ctx, Currency convertedResId,
                          bool checkoutSentBefore, TSCTH_Loger& log) {
    const RentInfoRec& r = bill.RentInfo;
    const auto [vat, municipality] = stayAmounts(ctx, r.TotalRoomRate);
    // The taxes come from the undiscounted total and the discount is subtracted last: 500 with 75
    // and 12.50 of tax and a discount of 50 gives 537.50.
    const Currency net = r2(r.TotalRoomRate + municipality + vat - r.mSpecial_disc);
    const Currency total = r2(r.TotalRoomRate);

    const bool ownId = validId(r.TransactionID);
    // A bill sent as a booking is a create. After check-out, an own id may stem from the check-in
    // alone, so it takes an earlier accepted check-out to make this one an update. Before
    // check-out, the own id decides. In these last two cases a force flag can turn the choice
    // round.
    int cuFlag = 1;
    if (ctx.AsBooking)
        cuFlag = 1;
    else if (r.Checked_out && ownId)
        cuFlag = checkoutSentBefore ? updateFlag(ctx) : createFlag(ctx);
    else if (r.Checked_out)
        cuFlag = createFlag(ctx);
    else if (ownId)
        cuFlag = updateFlag(ctx);
    else
        cuFlag = createFlag(ctx);

    ordered_json j = ordered_json::object();
    // A converted rent keeps the "R" number under which BuildBookingJson sent its reservation, so
    // both messages name the same booking. A walk-in has no reservation and is numbered by its
    // bill, with "I" in front.
    j["bookingNo"] = convertedResId > Currency() ? "R" + text(convertedResId) : "I" + text(bill.Bill_ID);
    j["nationalityCode"] = text(r.CustData.nationalityCode);
    j["checkInDate"] = text(r.miRentDateIn);
    j["checkOutDate"] = text(r.miRentDateOut);
    j["totalDurationDays"] = text(r.TotalDurationDays);
    j["allotedRoomNo"] = roomNumber(r.unitData.mUnit_ID);
    j["roomRentType"] = text(r.SCTH_RentTypeId);
    j["dailyRoomRate"] = text(r.DailyRoomRate);
    j["totalRoomRate"] = text(total);
    j["vat"] = text(vat);
    j["municipalityTax"] = text(municipality);
    j["discount"] = text(r.mSpecial_disc);
    j["grandTotal"] = text(net);
    // The stage of the stay: 1 for a booking, 2 for a check-in, 3 for a check-out. AsBooking is
    // tested first, so a bill that is already checked out can still be reported as a booking.
    j["transactionTypeId"] = ctx.AsBooking ? "1" : r.Checked_out ? "3" : "2";
    j["gender"] = text(r.CustData.gender);
    // A booking leaves the member out altogether. Otherwise the bill's own id comes first, then
    // that of the reservation it was converted from, then an empty text.
    if (!ctx.AsBooking)
        j["transactionId"] = ownId                                   ? r.TransactionID
                             : validId(r.ConvertedRes_TransactionID) ? r.ConvertedRes_TransactionID
                                                                     : "";
    j["checkInTime"] = timeWithSeconds(r.miRentTimeIn);
    j["checkOutTime"] = timeWithSeconds(r.miRentTimeOut);
    j["customerType"] = text(r.CustData.customerType);
    j["noOfGuest"] = text(guests(r.miRentCapacity, r.unitData));
    j["roomType"] = text(r.unitData.mSCTHRoomType_Id);
    j["purposeOfVisit"] = text(r.CustData.purposeOfVisit);
    j["dateOfBirth"] = text(r.CustData.dateOfBirth);
    j["paymentType"] = text(r.SCTH_PaymentType);
    j["noOfRooms"] = "1";
    j["cuFlag"] = text(cuFlag);
    j["channel"] = ctx.SCTH_PMS;

    copyFlags(r, log);
    // A rent's row is keyed by its bill, which is where the later search for an earlier check-out
    // looks, so the booking number is left at zero.
    log.bookingNo = Currency();
    log.Bill_id = bill.Bill_ID;
    log.AllotedRoomNo = r.unitData.mUnit_ID;
    log.TotalDurationDays = r.TotalDurationDays;
    log.DailyRoomRate = r.DailyRoomRate;
    log.TotalRoomRate = total;
    log.VAT = vat;
    log.MunicipalityTax = municipality;
    log.Discount = r.mSpecial_disc;
    log.GrandTotal = net;
    // Emptied so that the row holds an id only if the answer brings one.
    log.TransactionID.clear();
    log.NoOfGuest = guests(r.miRentCapacity, r.unitData);
    log.NoOfRooms = 1;
    log.CUFlag = cuFlag;
    return j.dump();
}

std::string BuildExpenseJson(const TUnitSBills& bill, const TScthMessageContext& ctx, TSCTH_Loger& log) {
    const RentInfoRec& r = bill.RentInfo;
    ordered_json items = ordered_json::array();
    for (const texpenseItem& line : r.expenseItems.ex) {
        // A forced flag applies to every line of the message, and the forced update wins over the
        // forced create. Without either, a line marked as sent is an update and the others are
        // creates.
        const int cuFlag = ctx.ForceFlagUpdate ? 2 : ctx.ForceFlagCr ? 1 : line.Sent ? 2 : 1;
        ordered_json item = ordered_json::object();
        item["expenseDate"] = text(line.expenseDate);
        // The dispatcher uses this number, echoed in the answer, to find the line to mark as sent.
        item["itemNumber"] = text(line.RowNumber);
        // -1 stands for no type chosen and goes out as type 1; the payment type below treats both
        // -1 and 0 that way.
        item["expenseTypeId"] = text(line.expenseTypeId == -1 ? 1 : line.expenseTypeId);
        item["unitPrice"] = text(line.unitPrice);
        item["discount"] = "0";
        item["vat"] = text(line.VAT);
        item["municipalityTax"] = "0";
        item["grandTotal"] = text(line.VAT + line.unitPrice);
        item["paymentType"] = line.paymentType == -1 || line.paymentType == 0 ? "1" : text(line.paymentType);
        item["cuFlag"] = text(cuFlag);
        items.push_back(std::move(item));
    }
    ordered_json j = ordered_json::object();
    j["transactionId"] = r.TransactionID;
    j["channel"] = ctx.SCTH_PMS;
    // Added last because the order of assignment is the order in the message.
    j["expenseItems"] = std::move(items);

    copyFlags(r, log);
    log.bookingNo = Currency();
    log.Bill_id = bill.Bill_ID;
    log.AllotedRoomNo = r.unitData.mUnit_ID;
    return j.dump();
}

std::string BuildOccupancyJson(const std::string& service, const TOccupancyFigures& f, const std::string& channel,
                               TSCTH_Loger& log) {
    const bool dayClose = SameText(service, "Dayclose");
    // Bookings beyond the free rooms show as a negative figure: the platform is told the overbooking.
    const int available = f.TotalRooms - f.RoomsOccupied - f.RoomsOnMaintenance - f.RoomsBooked;
    const int totalGuests = f.TotalAdults + f.TotalChildren;

    ordered_json j = ordered_json::object();
    j["updateDate"] = text(f.UpdateDate);
    j["roomsOccupied"] = text(f.RoomsOccupied);
    j["roomsAvailable"] = text(available);
    j["roomsBooked"] = text(f.RoomsBooked);
    j["roomsOnMaintenance"] = text(f.RoomsOnMaintenance);
    j["channel"] = channel;
    j["transactionId"] = f.TransactionID;
    if (dayClose) j["dayClosing"] = "True";
    j["totalRooms"] = text(f.TotalRooms);
    j["totalAdults"] = text(f.TotalAdults);
    j["totalChildren"] = text(f.TotalChildren);
    j["totalGuests"] = text(totalGuests);
    j["totalRevenue"] = text(f.TotalRevenue);

    // There is no bill to take flags from, so they are all cleared before the ones for this
    // service are set.
    copyFlags(TScthFlags{}, log);
    log.IS_OccupanyUpdate = SameText(service, "OccupancyUpdate");
    log.IS_OccupanyUpdateV2_Cr = SameText(service, "OccupancyUpdate2");
    log.IS_OccupanyUpdateV2_Up = false;
    // This is the flag by which the sender recognises that a day close has already gone out today.
    log.SCTH_DayClose = dayClose;
    log.SCTH_Capacity = 0;
    log.SCTH_totalAdults = f.TotalAdults;
    log.SCTH_TotalChildren = f.TotalChildren;
    log.SCTH_totalGuests = totalGuests;
    log.SCTH_totalRevenue = f.TotalRevenue;
    return j.dump();
}

TScthAnswer ReadScthAnswer(const std::string& response) {
    TScthAnswer a;
    const auto root = ParseJsonText(response);
    a.IsJson = root.has_value();
    if (!a.IsJson) return a;

    // A key found several times gives a comma list, such as one error code for each expense item.
    // The quotes are removed so the values can be compared and stored plainly.
    const auto read = [&](const char* key) {
        std::string v = CollectJsonValues(*root, key);
        std::erase(v, '"');
        return v;
    };
    a.ErrorCode = read("ErrorCode");
    a.TransactionID = read("TransactionID");
    a.CorrelationID = read("CorrelationID");
    a.itemNumber = read("itemNumber");

    std::string code = Trim(a.ErrorCode);
    // Joining the codes lets one number stand for the whole list: "0,0" becomes "00" and reads as
    // 0, while "0,15" becomes "015" and reads as 15, a failure.
    std::erase(code, ',');
    long long value = 0;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
    // An answer without a code counts as zero. Otherwise the whole text must parse, so letters or
    // a number too long for long long make it a failure.
    const bool codeIsZero = code.empty() || (ec == std::errc() && end == code.data() + code.size() && value == 0);
    // The marker is searched in upper case and in the full reply, so valid JSON that carries it
    // anywhere is still refused.
    a.Succeeded = codeIsZero && UpperCaseAscii(response).find("SYSTEMERROR:") == std::string::npos;
    return a;
}
