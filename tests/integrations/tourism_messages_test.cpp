/*
 * Pins down the exact text of the messages built for the tourism platform and how its answers are
 * read back. A fixture fills one bill with both a reservation and a stay; its tests change a few
 * inputs, call a builder, then compare the JSON and often the log row which the same call fills.
 * Helpers turn a body into an ordered list of name and text pairs, so spelling, order and string
 * type are checked together. The later tests need no bill and feed literal texts to the JSON
 * helpers.
 */
#include "integrations/tourism_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "integrations/json_utils.h"

using db::Currency;
using nlohmann::ordered_json;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Amounts with decimals start as text, so 333.3333 or 500.005 reaches Currency without first
// becoming a binary floating-point literal. That matters in the rounding tests, where half a cent
// decides the result.
Currency money(const char* text) {
    return Currency::parse(text).value();
}

// The members of a flat message in order; every value must be a JSON string.
Fields fieldsOf(const ordered_json& object) {
    Fields out;
    for (const auto& [name, value] : object.items()) {
        // A value of another type fails the test here but does not end the loop. Its dump takes
        // the value's place in the list, so the later comparison still lines up and shows the
        // other members.
        EXPECT_TRUE(value.is_string()) << name << " is " << value.dump();
        out.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    }
    return out;
}

// A body that does not parse is reported with its text and becomes an empty list, so the caller's
// comparison fails normally instead of reading an empty optional.
Fields fieldsOf(const std::string& body) {
    const auto parsed = ParseJsonText(body);
    EXPECT_TRUE(parsed.has_value()) << body;
    return parsed ? fieldsOf(*parsed) : Fields{};
}

// Returns the marker "<missing>" both for an absent member and for a body that does not parse,
// which keeps absence apart from a member sent as an empty string. A member that is not a string
// makes get throw, which fails the test.
std::string field(const std::string& body, const std::string& name) {
    const auto parsed = ParseJsonText(body);
    if (!parsed || !parsed->contains(name)) return "<missing>";
    return (*parsed)[name].get<std::string>();
}

// GoogleTest builds a new fixture object for each test, so changes to ctx, bill or log do not leak
// into the next one. Inside one test they do persist, which is why the table tests set every input
// they vary again for each case.
class TourismMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With these rates a total of 1000 gives 150 of VAT and 25 of municipality tax, the
        // figures that the booking and cancel tests expect.
        ctx.Taxpercentage = Currency::fromInt(15);
        ctx.TaxbaladyPercent = money("2.5");
        ctx.SCTH_PMS = "PMS-7";

        bill.ResBill_ID = Currency::fromInt(57);
        bill.Bill_ID = Currency::fromInt(812);
        ReservationInfoRec& r = bill.ReservationInfo;
        r.CustData.nationalityCode = 113;
        r.CustData.gender = 1;
        r.CustData.customerType = 3;
        r.CustData.purposeOfVisit = 4;
        r.CustData.dateOfBirth = 19800115;
        r.unitData.mUnit_ID = "105";
        r.unitData.mSCTHRoomType_Id = 2;
        // The unit's capacity of 4 differs from the 2 guests asked for below, so noOfGuest reveals
        // which of the two was used.
        r.unitData.Capacity = 4;
        r.miReservationDateIn = 20261210;
        r.miReservationDateOut = 20261213;
        r.miReservationTimeIn = 1400;
        r.miReservationTimeOut = 1200;
        r.miReservationFreq = 3;
        r.TotalDurationDays = 3;
        r.SCTH_RentTypeId = 1;
        // The four decimals show whether a builder rounds the daily rate: the booking and cancel
        // messages send it as 333.33.
        r.DailyRoomRate = money("333.3333");
        r.totalRoomRate = Currency::fromInt(1000);
        r.RequiredCapacity = 2;
        r.SCTH_PaymentType = 2;
        r.TransactionID = "T-RES";

        RentInfoRec& s = bill.RentInfo;
        // The stay copies guest and unit from the reservation, so these lines must come after the
        // reservation has been filled. Dates, times, rates, guests and payment type differ between
        // the two, so a builder that reads the wrong block gives visibly wrong values.
        s.CustData = r.CustData;
        s.unitData = r.unitData;
        s.miRentDateIn = 20261210;
        s.miRentDateOut = 20261212;
        // Times are hour and minute as one number, so 905 has lost its leading zero. The stay
        // message must restore it and add seconds, giving "090500", while the reservation's 1400
        // goes out as "1400".
        s.miRentTimeIn = 905;
        s.miRentTimeOut = 1130;
        s.TotalDurationDays = 2;
        s.SCTH_RentTypeId = 1;
        s.DailyRoomRate = money("250.0025");
        // Two nights at 250.0025 make 500.005, exactly half a cent, so the stay's total also
        // exercises the rounding.
        s.TotalRoomRate = money("500.005");
        s.mSpecial_disc = Currency::fromInt(20);
        s.miRentCapacity = 3;
        s.SCTH_PaymentType = 1;
    }

    TScthMessageContext ctx;
    TUnitSBills bill;
    TSCTH_Loger log;
};

// Fields is a vector of pairs, so a moved, renamed, added or dropped member fails the comparison.
// The grand total is 1000 + 150 + 25 - 0 = 1175, and cuFlag is 2 because the reservation already
// carries the transaction id T-RES.
TEST_F(TourismMessagesTest, BookingCarriesEveryFieldInOrderAsText) {
    const std::string body = BuildBookingJson(bill, ctx, log);
    const Fields expected = {
        {"bookingNo", "R57"},
        {"nationalityCode", "113"},
        {"checkInDate", "20261210"},
        {"checkOutDate", "20261213"},
        {"totalDurationDays", "3"},
        {"allotedRoomNo", "105"},
        {"roomRentType", "1"},
        {"dailyRoomRate", "333.33"},
        {"totalRoomRate", "1000"},
        {"vat", "150"},
        {"municipalityTax", "25"},
        {"discount", "0"},
        {"grandTotal", "1175"},
        {"transactionTypeId", "1"},
        {"gender", "1"},
        {"transactionId", "T-RES"},
        {"checkInTime", "1400"},
        {"checkOutTime", "1200"},
        {"customerType", "3"},
        {"noOfGuest", "2"},
        {"roomType", "2"},
        {"purposeOfVisit", "4"},
        {"dateOfBirth", "19800115"},
        {"paymentType", "2"},
        {"noOfRooms", "1"},
        {"cuFlag", "2"},
        {"channel", "PMS-7"},
    };
    EXPECT_EQ(fieldsOf(body), expected);

    // The log holds the amounts of the whole stay once, not once per day.
    EXPECT_EQ(log.bookingNo, Currency::fromInt(57));
    // The same call fills the log row with the amounts as Currency, so message and row must agree.
    // The flag pair below mirrors cuFlag: 2 sets IS_Res_UP and leaves IS_Res_CR off.
    EXPECT_EQ(log.VAT, Currency::fromInt(150));
    EXPECT_EQ(log.MunicipalityTax, Currency::fromInt(25));
    EXPECT_EQ(log.GrandTotal, Currency::fromInt(1175));
    EXPECT_EQ(log.AllotedRoomNo, "105");
    EXPECT_EQ(log.CUFlag, 2);
    EXPECT_TRUE(log.IS_Res_UP);
    EXPECT_FALSE(log.IS_Res_CR);
}

// A booking is an update (2) when its reservation has a transaction id and a create (1) when it
// has none; an empty text, a blank and "0" all count as none and are sent as an empty id.
// ForceFlagUpdate turns a create into an update. ForceFlagCr wins over both, yet a known id is
// still sent: T9 with forceCr goes out with cuFlag 1 and T9.
TEST_F(TourismMessagesTest, BookingCreateOrUpdateFollowsTheKnownTransaction) {
    struct Case {
        const char* transactionId;
        bool forceUpdate, forceCr;
        const char* cuFlag;
        const char* sentId;
    };
    const Case cases[] = {
        {"", false, false, "1", ""},     {"0", false, false, "1", ""}, {" ", false, false, "1", ""},
        {"T9", false, false, "2", "T9"}, {"", true, false, "2", ""},   {"T9", false, true, "1", "T9"},
        {"", true, true, "1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("id '") + c.transactionId + "' update " + std::to_string(c.forceUpdate) + " cr " +
                     std::to_string(c.forceCr));
        bill.ReservationInfo.TransactionID = c.transactionId;
        ctx.ForceFlagUpdate = c.forceUpdate;
        ctx.ForceFlagCr = c.forceCr;
        // A new row for each case keeps the flags set by an earlier case from satisfying the
        // checks below.
        TSCTH_Loger row;
        const std::string body = BuildBookingJson(bill, ctx, row);
        EXPECT_EQ(field(body, "cuFlag"), c.cuFlag);
        EXPECT_EQ(field(body, "transactionId"), c.sentId);
        const bool created = std::string(c.cuFlag) == "1";
        EXPECT_EQ(row.IS_Res_CR, created);
        EXPECT_EQ(row.IS_Res_UP, !created);
        EXPECT_EQ(row.CUFlag, created ? 1 : 2);
    }
}

// The unit name is sent as a room number only when all of it, after trimming, is a number that
// fits: " 7 " gives 7, while "A12" and "12A" give 0 instead of 12. The twenty nines exceed a
// 64-bit integer and also give 0.
TEST_F(TourismMessagesTest, RoomNumberAndGuestCountFallBacks) {
    const std::pair<const char*, const char*> rooms[] = {{"12", "12"}, {"A12", "0"}, {"12A", "0"},
                                                         {" 7 ", "7"}, {"", "0"},    {"99999999999999999999", "0"}};
    for (const auto& [unit, sent] : rooms) {
        bill.ReservationInfo.unitData.mUnit_ID = unit;
        EXPECT_EQ(field(BuildBookingJson(bill, ctx, log), "allotedRoomNo"), sent) << unit;
    }

    struct Guests {
        int persons, capacity;
        const char* sent;
    };
    // The guest count is the number of persons if positive, else the unit's capacity if positive,
    // else 1. So 0 persons in a unit for 4 sends 4, and -1 with -1 sends 1. The message never
    // tells of zero guests.
    for (const Guests& g : {Guests{2, 4, "2"}, Guests{0, 4, "4"}, Guests{0, 0, "1"}, Guests{-1, -1, "1"}}) {
        // Reservation and stay keep their guest counts under different names. Both are set so that
        // one table proves the same fallback for both builders.
        bill.ReservationInfo.RequiredCapacity = g.persons;
        bill.ReservationInfo.unitData.Capacity = g.capacity;
        bill.RentInfo.miRentCapacity = g.persons;
        bill.RentInfo.unitData.Capacity = g.capacity;
        EXPECT_EQ(field(BuildBookingJson(bill, ctx, log), "noOfGuest"), g.sent) << g.persons << "/" << g.capacity;
        EXPECT_EQ(field(BuildRentJson(bill, ctx, {}, false, log), "noOfGuest"), g.sent);
    }
}

// Traced for 100.004 at 15 percent: the tax 15.0006 becomes 15 and the sum 115.0046 becomes 115.
// For 0.1 the tax 0.015 lies exactly on the half and goes up to 0.02. Trailing zeros are not sent,
// so a whole amount reads "15" and not "15.00".
TEST_F(TourismMessagesTest, AmountsRoundToTwoDecimalsHalfAwayFromZero) {
    struct Case {
        const char *vatPercent, *baladyPercent, *total, *vat, *municipality, *grandTotal;
    };
    const Case cases[] = {
        {"15", "0", "100.004", "15", "0", "115"},
        {"15", "0", "0.1", "0.02", "0", "0.12"},  // 0.015 of tax
        {"15", "2.5", "0", "0", "0", "0"},
        {"0", "0", "99.995", "0", "0", "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        // Both rates are set for each case because some rows switch one or both off with "0", and
        // the context keeps the values of the previous row.
        ctx.Taxpercentage = money(c.vatPercent);
        ctx.TaxbaladyPercent = money(c.baladyPercent);
        bill.ReservationInfo.totalRoomRate = money(c.total);
        const std::string body = BuildBookingJson(bill, ctx, log);
        EXPECT_EQ(field(body, "vat"), c.vat);
        EXPECT_EQ(field(body, "municipalityTax"), c.municipality);
        EXPECT_EQ(field(body, "grandTotal"), c.grandTotal);
    }
}

TEST_F(TourismMessagesTest, BackupReservationIsReadFromItsOwnBlock) {
    // The copy has to come before the ordinary reservation is reset below. With that block
    // emptied, room 206 can only come from the backup block, and cuFlag 1 follows the backup's
    // empty id instead of T-RES.
    bill.BackupReservationInfo = bill.ReservationInfo;
    bill.BackupReservationInfo.unitData.mUnit_ID = "206";
    bill.BackupReservationInfo.TransactionID = "";
    bill.ReservationInfo = ReservationInfoRec{};
    ctx.IsBackup = true;
    const std::string body = BuildBookingJson(bill, ctx, log);
    EXPECT_EQ(field(body, "allotedRoomNo"), "206");
    EXPECT_EQ(field(body, "cuFlag"), "1");
    EXPECT_TRUE(log.IsBackupOverRes);
}

// The amounts are worked out as for a booking, but cuFlag is 1 although the transaction id is
// known: a cancellation does not take its flag from that id. The log row does receive the id here.
TEST_F(TourismMessagesTest, CancelCarriesItsOwnFieldList) {
    ctx.CancelReasonId = 6;
    bill.ReservationInfo.cancelReason = 1;  // the stored reason gives way to the dialog's
    const Fields expected = {
        {"transactionId", "T-RES"},
        {"cancelReason", "6"},
        {"cancelWithCharges", "0"},
        {"chargeableDays", "0"},
        {"roomRentType", "1"},
        {"dailyRoomRate", "333.33"},
        {"totalRoomRate", "1000"},
        {"vat", "150"},
        {"municipalityTax", "25"},
        {"discount", "0"},
        {"grandTotal", "1175"},
        {"paymentType", "2"},
        {"cuFlag", "1"},
    };
    EXPECT_EQ(fieldsOf(BuildCancelJson(bill, ctx, false, log)), expected);
    EXPECT_EQ(log.TransactionID, "T-RES");
    EXPECT_EQ(log.GrandTotal, Currency::fromInt(1175));

    // Without charges the chargeable days are 0 whatever the length of the booking. With charges
    // they become 3, the nights from the 10th to the 13th.
    ctx.WithCharges = true;
    const std::string charged = BuildCancelJson(bill, ctx, false, log);
    EXPECT_EQ(field(charged, "cancelWithCharges"), "1");
    EXPECT_EQ(field(charged, "chargeableDays"), "3");
}

// The third argument of BuildCancelJson says whether a cancel has already succeeded, and that
// makes the next one an update. ForceFlagUpdate has the same effect without it, and ForceFlagCr
// brings an already sent cancel back to 1.
TEST_F(TourismMessagesTest, CancelUpdatesOnlyAfterAnEarlierSuccessfulCancel) {
    struct Case {
        bool sentBefore, forceUpdate, forceCr;
        const char* cuFlag;
    };
    for (const Case& c : {Case{false, false, false, "1"}, Case{true, false, false, "2"}, Case{false, true, false, "2"},
                          Case{true, false, true, "1"}}) {
        SCOPED_TRACE(std::to_string(c.sentBefore) + std::to_string(c.forceUpdate) + std::to_string(c.forceCr));
        ctx.ForceFlagUpdate = c.forceUpdate;
        ctx.ForceFlagCr = c.forceCr;
        TSCTH_Loger row;
        EXPECT_EQ(field(BuildCancelJson(bill, ctx, c.sentBefore, row), "cuFlag"), c.cuFlag);
        const bool created = std::string(c.cuFlag) == "1";
        EXPECT_EQ(row.Is_IS_CancelBooking_Cr, created);
        EXPECT_EQ(row.Is_IS_CancelBooking_Up, !created);
    }
}

// With an empty reservation number the booking number is "I" and the bill number, here I812, and
// the row keeps the bill id while its bookingNo stays at the default.
TEST_F(TourismMessagesTest, RentCheckInOfAWalkIn) {
    const std::string body = BuildRentJson(bill, ctx, {}, false, log);
    // 500.005 rounds to 500.01; taxes on the unrounded total: 75.00075 and 12.500125.
    const Fields expected = {
        {"bookingNo", "I812"},
        {"nationalityCode", "113"},
        {"checkInDate", "20261210"},
        {"checkOutDate", "20261212"},
        {"totalDurationDays", "2"},
        {"allotedRoomNo", "105"},
        {"roomRentType", "1"},
        {"dailyRoomRate", "250.0025"},
        {"totalRoomRate", "500.01"},
        {"vat", "75"},
        {"municipalityTax", "12.5"},
        {"discount", "20"},
        {"grandTotal", "567.51"},
        {"transactionTypeId", "2"},
        {"gender", "1"},
        {"transactionId", ""},
        {"checkInTime", "090500"},
        {"checkOutTime", "113000"},
        {"customerType", "3"},
        {"noOfGuest", "3"},
        {"roomType", "2"},
        {"purposeOfVisit", "4"},
        {"dateOfBirth", "19800115"},
        {"paymentType", "1"},
        {"noOfRooms", "1"},
        {"cuFlag", "1"},
        {"channel", "PMS-7"},
    };
    EXPECT_EQ(fieldsOf(body), expected);
    EXPECT_EQ(log.Bill_id, Currency::fromInt(812));
    EXPECT_EQ(log.bookingNo, Currency());
    EXPECT_EQ(log.GrandTotal, money("567.51"));
    EXPECT_EQ(log.Discount, Currency::fromInt(20));
    EXPECT_EQ(log.NoOfGuest, 3);

    // The bill has held ResBill_ID 57 all along, yet the prefix changes only when the number is
    // passed as an argument. A caller must therefore hand over the reservation number to get R57.
    EXPECT_EQ(field(BuildRentJson(bill, ctx, Currency::fromInt(57), false, log), "bookingNo"), "R57");
}

// The type is 1 when sent as a booking, 3 when checked out and otherwise 2. The stay's own id is
// sent first, then the one of the converted reservation, with "0" counting as none. Only the own
// id makes a check-in an update; an id inherited from the reservation, such as RT, still gives 1.
// A check-out is an update only if one was sent before or the update is forced. As a booking, the
// transactionId member is left out and a forced update has no effect.
TEST_F(TourismMessagesTest, RentTransactionTypeAndCreateOrUpdate) {
    struct Case {
        const char* name;
        bool asBooking, checkedOut;
        const char *ownId, *convertedId;
        bool checkoutSent, forceUpdate, forceCr;
        const char *typeId, *cuFlag, *transactionId;
    };
    const Case cases[] = {
        {"check-in, nothing known", false, false, "", "", false, false, false, "2", "1", ""},
        {"check-in, forced update", false, false, "", "", false, true, false, "2", "2", ""},
        {"check-in of a reported reservation", false, false, "0", "RT", false, false, false, "2", "1", "RT"},
        {"same, forced update", false, false, "", "RT", false, true, false, "2", "2", "RT"},
        {"change of a reported stay", false, false, "BT", "RT", false, false, false, "2", "2", "BT"},
        {"same, forced create", false, false, "BT", "", false, false, true, "2", "1", "BT"},
        {"check-out, first time", false, true, "BT", "", false, false, false, "3", "1", "BT"},
        {"check-out, first time, forced update", false, true, "BT", "", false, true, false, "3", "2", "BT"},
        {"check-out sent before", false, true, "BT", "", true, false, false, "3", "2", "BT"},
        {"check-out sent before, forced create", false, true, "BT", "", true, false, true, "3", "1", "BT"},
        {"check-out never checked in", false, true, "", "", false, false, false, "3", "1", ""},
        {"as booking", true, true, "", "RT", false, true, false, "1", "1", "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.AsBooking = c.asBooking;
        ctx.ForceFlagUpdate = c.forceUpdate;
        ctx.ForceFlagCr = c.forceCr;
        bill.RentInfo.Checked_out = c.checkedOut;
        bill.RentInfo.TransactionID = c.ownId;
        bill.RentInfo.ConvertedRes_TransactionID = c.convertedId;
        TSCTH_Loger row;
        const std::string body = BuildRentJson(bill, ctx, {}, c.checkoutSent, row);
        EXPECT_EQ(field(body, "transactionTypeId"), c.typeId);
        EXPECT_EQ(field(body, "cuFlag"), c.cuFlag);
        EXPECT_EQ(field(body, "transactionId"), c.transactionId);
        EXPECT_EQ(row.CUFlag, std::stoi(c.cuFlag));
        // The row's transaction id stays empty even in the cases whose message carries one, unlike
        // the row of a cancellation.
        EXPECT_EQ(row.TransactionID, "");
    }
}

// Both lines share itemNumber 40 but go out as 1 and 2, taken from RowNumber, so lines of one
// service stay distinct. The second line shows the defaults: an expense type of -1 and an unset
// payment type are both sent as 1, and Sent turns its cuFlag to 2.
TEST_F(TourismMessagesTest, ExpenseItemsNumberedByRowWithTheirOwnFields) {
    texpenseItem laundry;
    laundry.expenseDate = 20261211;
    laundry.RowNumber = 1;
    laundry.itemNumber = 40;  // the service kind, shared by lines of the same service
    laundry.expenseTypeId = 2;
    laundry.unitPrice = money("30.5");
    // Expense amounts are not rounded to two decimals: the tax goes out as 4.575 and the total as
    // 30.5 + 4.575 = 35.075.
    laundry.VAT = money("4.575");
    laundry.paymentType = 2;
    texpenseItem housing;  // staff housing: no price, no payment type
    housing.expenseDate = 20261212;
    housing.RowNumber = 2;
    housing.itemNumber = 40;
    housing.expenseTypeId = -1;
    housing.Sent = true;
    bill.RentInfo.expenseItems.ex = {laundry, housing};
    bill.RentInfo.TransactionID = "BT";

    const auto parsed = ParseJsonText(BuildExpenseJson(bill, ctx, log));
    ASSERT_TRUE(parsed);
    std::vector<std::string> top;
    for (const auto& [name, value] : parsed->items()) top.push_back(name);
    EXPECT_EQ(top, (std::vector<std::string>{"transactionId", "channel", "expenseItems"}));
    EXPECT_EQ((*parsed)["transactionId"], "BT");
    EXPECT_EQ((*parsed)["channel"], "PMS-7");
    const ordered_json& items = (*parsed)["expenseItems"];
    // The size is asserted and not just expected, because indexing a constant JSON array past its
    // end is undefined behaviour.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(fieldsOf(items[0]), (Fields{{"expenseDate", "20261211"},
                                          {"itemNumber", "1"},
                                          {"expenseTypeId", "2"},
                                          {"unitPrice", "30.5"},
                                          {"discount", "0"},
                                          {"vat", "4.575"},
                                          {"municipalityTax", "0"},
                                          {"grandTotal", "35.075"},
                                          {"paymentType", "2"},
                                          {"cuFlag", "1"}}));
    EXPECT_EQ(fieldsOf(items[1]), (Fields{{"expenseDate", "20261212"},
                                          {"itemNumber", "2"},
                                          {"expenseTypeId", "1"},
                                          {"unitPrice", "0"},
                                          {"discount", "0"},
                                          {"vat", "0"},
                                          {"municipalityTax", "0"},
                                          {"grandTotal", "0"},
                                          {"paymentType", "1"},
                                          {"cuFlag", "2"}}));
    EXPECT_EQ(log.Bill_id, Currency::fromInt(812));

    struct Force {
        bool update, cr;
        const char *fresh, *sent;
    };
    // When both force flags are set, the update wins for expenses, whereas in bookings the create
    // wins. A single flag overrides the Sent mark of each line in either direction.
    for (const Force& f : {Force{true, false, "2", "2"}, Force{false, true, "1", "1"}, Force{true, true, "2", "2"}}) {
        ctx.ForceFlagUpdate = f.update;
        ctx.ForceFlagCr = f.cr;
        const auto forced = ParseJsonText(BuildExpenseJson(bill, ctx, log));
        EXPECT_EQ((*forced)["expenseItems"][0]["cuFlag"], f.fresh);
        EXPECT_EQ((*forced)["expenseItems"][1]["cuFlag"], f.sent);
    }
}

// The member must still be there as an empty array, not as null or left out, when the bill has no
// expense lines.
TEST_F(TourismMessagesTest, ExpenseOfABillWithoutLinesIsAnEmptyArray) {
    const auto parsed = ParseJsonText(BuildExpenseJson(bill, ctx, log));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE((*parsed)["expenseItems"].is_array());
    EXPECT_TRUE((*parsed)["expenseItems"].empty());
}

// Available rooms are total less occupied, maintenance and booked: 10 - 6 - 1 - 5 = -2, sent as a
// negative number and not cut off at 0. Guests are 9 adults and 2 children, so 11.
TEST_F(TourismMessagesTest, OccupancyAndDayClose) {
    TOccupancyFigures f;
    f.UpdateDate = 20261212;
    f.TotalRooms = 10;
    f.RoomsOccupied = 6;
    f.RoomsOnMaintenance = 1;
    f.RoomsBooked = 5;  // more taken than the hotel has
    f.TotalAdults = 9;
    f.TotalChildren = 2;
    f.TotalRevenue = money("4312.75");

    const Fields update = {
        {"updateDate", "20261212"},  {"roomsOccupied", "6"}, {"roomsAvailable", "-2"}, {"roomsBooked", "5"},
        {"roomsOnMaintenance", "1"}, {"channel", "PMS-7"},   {"transactionId", ""},    {"totalRooms", "10"},
        {"totalAdults", "9"},        {"totalChildren", "2"}, {"totalGuests", "11"},    {"totalRevenue", "4312.75"},
    };
    EXPECT_EQ(fieldsOf(BuildOccupancyJson("OccupancyUpdate", f, "PMS-7", log)), update);
    EXPECT_TRUE(log.IS_OccupanyUpdate);
    EXPECT_FALSE(log.SCTH_DayClose);
    EXPECT_EQ(log.SCTH_totalGuests, 11);
    EXPECT_EQ(log.SCTH_totalRevenue, money("4312.75"));

    Fields dayClose = update;
    // The day close is the same message with one more member. Position 7 puts it straight after
    // transactionId and before totalRooms.
    dayClose.insert(dayClose.begin() + 7, {"dayClosing", "True"});
    TSCTH_Loger closeRow;
    closeRow.IS_Res_CR = true;  // left over from an earlier message
    EXPECT_EQ(fieldsOf(BuildOccupancyJson("DAYCLOSE", f, "PMS-7", closeRow)), dayClose);
    EXPECT_TRUE(closeRow.SCTH_DayClose);
    EXPECT_FALSE(closeRow.IS_OccupanyUpdate);
    EXPECT_FALSE(closeRow.IS_Res_CR);

    TSCTH_Loger v2;
    f.RoomsBooked = 1;
    f.TransactionID = "BT";
    // The message name picks the log flag, and each of the three names sets a different one. One
    // booked room instead of five brings the availability to 10 - 6 - 1 - 1 = 2.
    const std::string body = BuildOccupancyJson("OccupancyUpdate2", f, "PMS-7", v2);
    EXPECT_EQ(field(body, "roomsAvailable"), "2");
    EXPECT_EQ(field(body, "transactionId"), "BT");
    EXPECT_EQ(field(body, "dayClosing"), "<missing>");
    EXPECT_TRUE(v2.IS_OccupanyUpdateV2_Cr);
    EXPECT_FALSE(v2.IS_OccupanyUpdate);
}

// --- answers and the JSON helpers ---

const char* const kNestedAnswer = R"({
  "errorcode": "0",
  "Data": {"TransactionID": "TX-1", "Meta": {"\"CorrelationID\"": "\"CO-9\""}},
  "items": [
    {"itemNumber": 3, "ErrorCode": "0"},
    {"itemNumber": 5, "ERRORCODE": 15, "details": [{"ErrorCode": " "}, [{"ErrorCode": "7"}]]}
  ],
  "codes": {"ErrorCode": ["8", null, "9"]}
})";

// Values are collected in document order and joined with commas; names match without regard to
// case or to quotes inside the name. For ErrorCode the walk gives 0 from the root, 0 and 15 from
// the items, skips the blank, takes 7 from the nested array, then 8 and 9 from the list, passing
// over null. Quotes inside a value are kept at this level.
TEST(JsonUtilsTest, CollectsAKeyAtAnyDepth) {
    const auto root = ParseJsonText(kNestedAnswer);
    ASSERT_TRUE(root);
    const std::pair<const char*, const char*> cases[] = {
        {"ErrorCode", "0,0,15,7,8,9"}, {"transactionid", "TX-1"}, {"CorrelationID", "\"CO-9\""},
        {"itemNumber", "3,5"},         {"Missing", ""},
    };
    for (const auto& [key, values] : cases) EXPECT_EQ(CollectJsonValues(*root, key), values) << key;
}

// An answer succeeds when it is JSON, holds no error code other than 0 and does not contain the
// systemerror text. One bad item is enough to fail it ("0,15"), while a JSON answer without a code
// succeeds. Texts that are not JSON, a truncated object among them, fail with empty code and id.
TEST(JsonUtilsTest, ReadsThePlatformsAnswers) {
    struct Case {
        const char* response;
        bool isJson, succeeded;
        const char *errorCode, *transactionId;
    };
    const Case cases[] = {
        {R"({"ErrorCode":"0","TransactionID":"TX","CorrelationID":"CO"})", true, true, "0", "TX"},
        {R"({"ErrorCode":"29","TransactionID":""})", true, false, "29", ""},
        {R"({"items":[{"ErrorCode":"0"},{"ErrorCode":"0"}]})", true, true, "0,0", ""},
        {R"({"items":[{"ErrorCode":"0"},{"ErrorCode":"15"}]})", true, false, "0,15", ""},
        {R"({"ErrorCode":"E1"})", true, false, "E1", ""},
        {R"({"ErrorCode":"0","message":"systemerror: upstream"})", true, false, "0", ""},
        {R"({"result":{"TransactionID":"\"T\""}})", true, true, "", "T"},
        {"", false, false, "", ""},
        {"   ", false, false, "", ""},
        {"SystemError: could not connect", false, false, "", ""},
        {"<html>502 Bad Gateway</html>", false, false, "", ""},
        {"OK", false, false, "", ""},
        {R"({"ErrorCode":"0")", false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response);
        const TScthAnswer a = ReadScthAnswer(c.response);
        EXPECT_EQ(a.IsJson, c.isJson);
        EXPECT_EQ(a.Succeeded, c.succeeded);
        EXPECT_EQ(a.ErrorCode, c.errorCode);
        EXPECT_EQ(a.TransactionID, c.transactionId);
    }
    const TScthAnswer nested = ReadScthAnswer(kNestedAnswer);
    // ReadScthAnswer removes the quotes that CollectJsonValues leaves around the value, so CO-9
    // can be stored as it is.
    EXPECT_EQ(nested.CorrelationID, "CO-9");
    EXPECT_EQ(nested.itemNumber, "3,5");
}

TEST(JsonUtilsTest, ReformatKeepsOrderAndNumberTexts) {
    const std::string text = R"( {"b": 1.50, "a": [true, null, {}], "s": "x \"y\" \u00e9", "e": []} )";
    EXPECT_EQ(TConverters::JsonReformat(text, false), R"({"b":1.50,"a":[true,null,{}],"s":"x \"y\" é","e":[]})");
    EXPECT_EQ(TConverters::JsonReformat(text, true),
              "{\n"
              "    \"b\": 1.50,\n"
              "    \"a\": [\n"
              "        true,\n"
              "        null,\n"
              "        {}\n"
              "    ],\n"
              "    \"s\": \"x \\\"y\\\" é\",\n"
              "    \"e\": []\n"
              "}");
    EXPECT_EQ(TConverters::JsonReformat("-12", true), "-12");
    // Malformed input throws instead of giving a partly formatted text. That includes text after a
    // complete value and a comma before a closing bracket.
    for (const char* bad : {"", "{", "SystemError: timeout", "{\"a\":1} trailing", "[1,]"})
        EXPECT_THROW(TConverters::JsonReformat(bad, true), EJsonReformatError) << bad;
}

// Two escapes test the string tracking: the quote after c is escaped and must not end the string,
// while the quote after d follows an escaped backslash and must end it. Misreading either would
// keep or drop blanks in the wrong places.
TEST(JsonUtilsTest, StripNonJsonKeepsBlanksInsideStrings) {
    EXPECT_EQ(StripNonJson("{ \"a b\" :\r\n\t\"c \\\" d\\\\\" , \"e\" : [ 1 , 2 ] }"),
              "{\"a b\":\"c \\\" d\\\\\",\"e\":[1,2]}");
}

TEST(JsonUtilsTest, DocumentParsesOnlyValidJson) {
    TJSONDocument doc;
    int changes = 0;
    doc.OnChange = [&](TJSONDocument&) { ++changes; };

    doc.SetJsonText("{ \"name\" : \"two words\" ,\n \"n\" : 1 }");
    ASSERT_TRUE(doc.IsActive());
    EXPECT_EQ((*doc.RootValue())["name"], "two words");
    // The size is that of the text without blanks between tokens, 26 bytes here, while the blank
    // inside "two words" counts.
    EXPECT_EQ(doc.EstimatedByteSize(), std::string(R"({"name":"two words","n":1})").size());
    EXPECT_EQ(changes, 1);
    // Setting the text the document already holds is not a change, so the handler is not called
    // again.
    doc.SetJsonText(doc.JsonText());
    EXPECT_EQ(changes, 1);

    // Bad text does not leave the previous document in place: it becomes inactive, with empty text
    // and size 0. LoadJson then gives no nodes, just as it does for a null document.
    doc.SetJsonText("SystemError: refused");
    EXPECT_FALSE(doc.IsActive());
    EXPECT_EQ(doc.JsonText(), "");
    EXPECT_EQ(doc.EstimatedByteSize(), 0u);
    EXPECT_TRUE(LoadJson(&doc).empty());
    EXPECT_TRUE(LoadJson(nullptr).empty());
}

// Each level becomes two leading blanks, so one string shows both a node's depth and its text.
std::vector<std::string> treeLines(const std::string& text, TJSONTreeOptions options = {}) {
    TJSONDocument doc;
    doc.SetJsonText(text);
    std::vector<std::string> lines;
    for (const TJSONTreeNode& n : LoadJson(&doc, options)) lines.push_back(std::string(n.Level * 2, ' ') + n.Text);
    return lines;
}

// By default a container shows its number of direct children. With the options {false, true} it
// shows its compact size instead: 9 bytes for {"k":"v"}, 3 for [2], and 15 for the whole with its
// comma and brackets. A lone scalar gives a single line.
TEST(JsonUtilsTest, TreeShowsMembersElementsAndCounts) {
    EXPECT_EQ(treeLines(R"({"a":1,"b":[true,null]})"),
              (std::vector<std::string>{"{} (2)", "  a : 1", "  b :  [] (2)", "    [0] true", "    [1] null"}));
    EXPECT_EQ(treeLines(R"([{"k":"v"},[2]])", {false, true}),
              (std::vector<std::string>{"[] (15 bytes)", "  [0]  {} (9 bytes)", "    k : \"v\"", "  [1]  [] (3 bytes)",
                                        "    [0] 2"}));
    EXPECT_EQ(treeLines("\"x\""), (std::vector<std::string>{"\"x\""}));
}

}  // namespace
