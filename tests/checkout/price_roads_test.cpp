// Every road that prices a stay, in a hotel whose room prices include their taxes and in one whose
// prices exclude them: the bill it leaves holds the price (with its taxes added when they are
// excluded), its base and taxes add up to its total in whole halalas, and the check-out summary, the
// group's summary, the invoice, its e-invoice code and the guest's ledger say the same figure, with a
// service and a discount too.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board_store.h"
#include "board/change_room_save.h"
#include "board/group_rent_save.h"
#include "board/rent_save.h"
#include "board/session_board.h"
#include "checkout/checkout_close.h"
#include "checkout/checkout_compute.h"
#include "foundation/dates.h"
#include "foundation/einvoice_qr.h"
#include "reports/invoice_prints.h"
#include "session/bill_figures.h"
#include "session/group_dues.h"
#include "session/group_reservation_to_rent.h"
#include "session/ledgers.h"
#include "session/reservation_to_rent.h"
#include "session/session_test_fixture.h"
#include "session/settings.h"
#include "session/tax_split.h"
#include "support/calls_database.h"
#include "support/qr_items.h"
#include "support/test_db.h"

using db::Currency;

namespace {

using billtest::kHotel;
using billtest::kToday;  // 1 July 2024; the clock stands at 09:05

struct TPriceCase {
    const char* price;
    int nights;
};
// The prices whose division missed them by a halala (199 a night, 250 × 7, 300 × 2), and two odd ones.
const TPriceCase kPrices[] = {{"199", 1}, {"250", 7}, {"300", 2}, {"333.33", 7}, {"200.01", 2}};

const TTaxPercents kPercentSets[] = {
    {Currency::fromInt(15), {}, {}},
    {Currency::fromInt(15), {}, sessiontest::money("2.5")},
    {Currency::fromInt(15), Currency::fromInt(5), sessiontest::money("2.5")},
};

// One row of the table: the hotel's basis and percents, a price and its nights.
struct TRoadCase {
    bool included = false;
    TTaxPercents percents;
    Currency price;
    int nights = 1;
    std::string name;
};

std::vector<TRoadCase> allCases() {
    std::vector<TRoadCase> out;
    for (bool included : {true, false})
        for (const TTaxPercents& p : kPercentSets)
            for (const TPriceCase& c : kPrices)
                out.push_back({included, p, sessiontest::money(c.price), c.nights,
                               std::string(included ? "included" : "excluded") + " " + p.Taxpercentage.toString() +
                                   "/" + p.Taxpercentage2.toString() + "/" + p.TaxbaladyPercent.toString() + " " +
                                   c.price + " x " + std::to_string(c.nights)});
    return out;
}

// What the guest owes for charges of that price: the price itself when it includes its taxes, less the
// discount typed, which comes off that price; else the price with each tax added to the halala, the
// discount before them.
Currency owed(const TRoadCase& c, Currency stays, Currency service = {}, Currency discount = {}) {
    if (c.included) return stays + ChargeWithTaxes(service, c.percents, false).Total() - discount;
    const Currency base = stays + service - discount;
    return base + TaxOf(base, c.percents.Taxpercentage) + TaxOf(base, c.percents.Taxpercentage2) +
           TaxOf(stays - discount, c.percents.TaxbaladyPercent);
}

bool wholeHalalas(Currency c) {
    return c.units() % 100 == 0;
}

class PriceRoadsTest : public billtest::BillSessionTest {
protected:
    PriceRoadsTest() {
        sql().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One')");
        sql().exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id) VALUES (1, 1, 'غرفة', 'Room', 1)");
    }

    void priceBy(const TRoadCase& c) {
        m().SetupData.RoomCost_include_taxs = c.included;
        m().SetupData.Taxpercentage = c.percents.Taxpercentage;
        m().SetupData.Taxpercentage2 = c.percents.Taxpercentage2;
        m().SetupData.TaxbaladyPercent = c.percents.TaxbaladyPercent;
    }
    // A free unit of the hotel at the price a day, and a guest of his own.
    std::string addUnit(Currency price, int hotel = kHotel) {
        const std::string unit = "U" + std::to_string(++units_);
        sql().exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Rate_day, "
            "RMax_day) VALUES (?, ?, 1, 0, 2, 2, ?, ?)",
            {hotel, unit, price, price + Currency::fromInt(500)});
        return unit;
    }
    Currency addGuest(int hotel = kHotel) {
        const Currency cust = Currency::fromInt(++guests_);
        sql().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (?, ?, 'G', 0, 0)",
                   {hotel, cust});
        return cust;
    }
    Currency ledger(Currency cust, int hotel = kHotel) {
        return scalar("SELECT Debits - Credits FROM Customers WHERE Hotel_id = ? AND Cust_id = ?", {hotel, cust})
            .toCurrency();
    }
    Currency total(Currency bill, int hotel = kHotel) {
        return scalar("SELECT Total_cost FROM Bills_a WHERE Hotel_id = ? AND Bill_id = ?", {hotel, bill}).toCurrency();
    }

    // A check-in at the unit's day price for the nights, from the moment given; the row as saved.
    TRentRow checkInRow(const std::string& unit, Currency cust, int nights, int dateIn = kToday, int timeIn = 905) {
        TRentRow row;
        run([&] {
            row = NewRentRow(m(), unit);
            row.Cust_id = cust;
            row.Date_in = dateIn;
            row.Date_inH = SwitchCalendarDate(dateIn);
            row.Time_in = timeIn;
            row.Freq = nights;
            ApplyDateOut(m(), row);
        });
        TRentSaveResult r;
        run([&] { r = SaveRent(m(), row, false, {}, {}); });
        EXPECT_TRUE(r.Ok) << r.English;
        return row;
    }
    Currency checkIn(const std::string& unit, Currency cust, int nights, int dateIn = kToday, int timeIn = 905) {
        return checkInRow(unit, cust, nights, dateIn, timeIn).Bill_id;
    }
    Currency reservation(const std::string& unit, Currency cust, Currency price, int nights, int hotel = kHotel,
                         int group = 0) {
        const int trans = ++reservations_;
        sql().exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, "
            "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Rate_Extra_Day, Rate_Decreased_Day, "
            "Credits, Voucher_id, Main_Trans_id, Main_Trans_Row, Converted_TRent, Deleted) VALUES (?, ?, 20240620, 0, "
            "1000, ?, 1, ?, ?, ?, 0, ?, ?, ?, ?, 0, 0, ?, 1, 0, 0)",
            {hotel, trans, cust, unit, kToday, IncDaysDateInt(kToday, nights), price, nights, price, price, group});
        // The booking put its price on the guest's ledger; the conversion takes it back.
        run([&] { ASSERT_TRUE(DoUpdateCustLedger(m(), billtest::kUser, hotel, cust, kToday, price * nights, {})); });
        return Currency::fromInt(trans);
    }

    // The bill's open stay row as the check-out form takes it, ending at its own end.
    std::optional<TCheckOutRow> openRow(Currency bill, Currency cust) {
        db::Recordset open =
            sql().query("SELECT * FROM Bills_b WHERE Hotel_id = ? AND Bill_id = ? AND Checked_out = 0", {kHotel, bill});
        if (open.empty()) return std::nullopt;
        TCheckOutRow r;
        r.Bill_id = bill;
        r.Row_id = static_cast<int>(open.field("Row_id").toInt());
        r.Cust_id = cust;
        r.Date_in = static_cast<int>(open.field("Date_in").toInt());
        r.Time_in = static_cast<int>(open.field("Time_in").toInt());
        r.Date_out = static_cast<int>(open.field("Date_out").toInt());
        r.Time_out = static_cast<int>(open.field("Time_out").toInt());
        r.Rate_type = static_cast<int>(open.field("Rate_type").toInt());
        r.Rate = open.field("Rate").toCurrency();
        r.Freq = static_cast<int>(open.field("Freq").toInt());
        r.Rate_Extra_Day = open.field("Rate_Extra_Day").toCurrency();
        r.Rate_Decreased_Day = open.field("Rate_Decreased_Day").toCurrency();
        return r;
    }

    // The bill holds what the guest owes, divided into base and taxes to the halala; the guest's ledger
    // and the check-out summary at the stay's own end say the same.
    void expectBill(Currency bill, Currency want, Currency cust, int hotel = kHotel) {
        SCOPED_TRACE("bill " + bill.toString());
        db::Recordset h = sql().query(
            "SELECT Total_cost, Special_disc, Added_Tax_amount, Added_Tax_amount2, Tax_Balady_amount FROM Bills_a "
            "WHERE Hotel_id = ? AND Bill_id = ?",
            {hotel, bill});
        ASSERT_FALSE(h.empty());
        const Currency stored = h.field("Total_cost").toCurrency();
        EXPECT_EQ(stored, want);
        const Currency taxes = h.field("Added_Tax_amount").toCurrency() + h.field("Added_Tax_amount2").toCurrency() +
                               h.field("Tax_Balady_amount").toCurrency();
        Currency stays, services;
        db::Recordset rows = sql().query(
            "SELECT Cost, Added_Tax_amount, Added_Tax_amount2, Tax_Balady_amount FROM Bills_b WHERE Hotel_id = ? AND "
            "Bill_id = ?",
            {hotel, bill});
        for (rows.first(); !rows.eof(); rows.next()) {
            stays += rows.field("Cost").toCurrency();
            for (const char* f : {"Cost", "Added_Tax_amount", "Added_Tax_amount2", "Tax_Balady_amount"})
                EXPECT_TRUE(wholeHalalas(rows.field(f).toCurrency()))
                    << f << " " << rows.field(f).toCurrency().toString();
        }
        services =
            scalar("SELECT COALESCE(SUM(Qty * Cost), 0) FROM Bills_c WHERE Hotel_id = ? AND Bill_id = ?", {hotel, bill})
                .toCurrency();
        // The discount as it comes off before the taxes: the one kept where prices exclude them.
        const TBillFigures figures = call([&] { return BillFiguresWithPendingCalls(m(), hotel, bill, 0).Bill; });
        if (!c_.included) {
            EXPECT_EQ(figures.DiscBase, h.field("Special_disc").toCurrency());
        }
        EXPECT_EQ(stays - figures.DiscBase + services + taxes, stored) << "base + taxes";
        EXPECT_TRUE(wholeHalalas(taxes) && wholeHalalas(stored) && wholeHalalas(figures.DiscBase));
        EXPECT_EQ(ledger(cust, hotel), stored) << "the guest's ledger";
        // The invoice prints the stored figures, and its e-invoice code carries the total with every tax
        // and the VAT as printed.
        const Currency vat = h.field("Added_Tax_amount").toCurrency();
        const TInvoiceTotals invoice = InvoiceTotals(figures);
        EXPECT_EQ(invoice.Total, want) << "the invoice";
        TQrReq qr;
        qr.BillAmoun = invoice.Total;
        qr.Taxamount = invoice.Vat;
        const std::vector<std::string> tags = testsupport::qrItems(BuildQrPayload(qr));
        EXPECT_EQ(tags[4], want.toString(2)) << "the QR's total";
        EXPECT_EQ(tags[5], vat.toString(2)) << "the QR's VAT";
        if (hotel != kHotel) return;
        // The summary of a check-out at the stay's own end is what the bill holds.
        const std::optional<TCheckOutRow> r = openRow(bill, cust);
        if (!r) return;
        const TCheckOutTotals t = call([&] { return CalcCheckOutTotals(m(), *r, "0"); });
        EXPECT_EQ(t.GrandTotal, stored) << "the check-out summary";
        EXPECT_EQ(t.VatAmount, h.field("Added_Tax_amount").toCurrency());
        EXPECT_EQ(t.MunicipalityFee, h.field("Tax_Balady_amount").toCurrency());
    }

    // Then a service of 100 and a discount of 10 on the bill: both with their taxes.
    void expectServiceAndDiscount(const TRoadCase& c, Currency bill, Currency stays, Currency cust) {
        sql().exec(
            "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Service_dateH, Service_time, "
            "Qty, Cost) VALUES (1, ?, 1, 1, ?, 0, 1000, 1, 100)",
            {bill, kToday});
        ASSERT_TRUE(call([&] { return ReCalcBill(m(), kHotel, bill, Currency::fromInt(10)); }));
        expectBill(bill, owed(c, stays, Currency::fromInt(100), Currency::fromInt(10)), cust);
    }

    // Runs the road for every case of the table, each on a unit and a guest of its own.
    void forEveryCase(const std::function<void(const TRoadCase&)>& road) {
        for (const TRoadCase& c : allCases()) {
            SCOPED_TRACE(c.name);
            priceBy(c);
            c_ = c;
            road(c);
        }
    }

    int units_ = 0, guests_ = 0, reservations_ = 0;
    TRoadCase c_;  // the case the road runs
};

TEST_P(PriceRoadsTest, ACheckInAndItsEdit) {
    forEveryCase([&](const TRoadCase& c) {
        const Currency cust = addGuest();
        const std::string unit = addUnit(c.price);
        // The form's dues before Save are what the bill then holds.
        const Currency dues = call([&] {
            TRentRow row = NewRentRow(m(), unit);
            row.Freq = c.nights;
            ApplyDateOut(m(), row);
            return StayAmount(m(), row);
        });
        TRentRow row = checkInRow(unit, cust, c.nights);
        const Currency bill = row.Bill_id;
        const Currency stays = c.price * c.nights;
        EXPECT_EQ(dues, owed(c, stays));
        expectBill(bill, owed(c, stays), cust);

        // An edit of the stay to one night more reprices it from its rate.
        row.Freq = c.nights + 1;
        run([&] { ApplyDateOut(m(), row); });
        TRentSaveResult r;
        run([&] { r = SaveRent(m(), row, true, cust, {}); });
        ASSERT_TRUE(r.Ok) << r.English;
        expectBill(bill, owed(c, c.price * (c.nights + 1)), cust);
        expectServiceAndDiscount(c, bill, c.price * (c.nights + 1), cust);
    });
}

TEST_P(PriceRoadsTest, AGroupRent) {
    forEveryCase([&](const TRoadCase& c) {
        const Currency cust = addGuest();
        TGroupRentHeader header;
        header.Cust_id = cust;
        header.Date_in = kToday;
        header.Freq = c.nights;
        TGroupRentLine line;
        line.Unit_type = 1;
        line.Freq = c.nights;
        line.Rate = c.price;
        line.RequiredRentedUnits = line.RequiredRentedCapacity = 1;
        line.Date_in = kToday;
        line.Time_in = 905;
        line.Placed = {{addUnit(c.price), 1}};
        std::vector<TGroupRentLine> lines{line};
        run([&] { ApplyGroupLineRules(m(), lines[0]); });
        TGroupRentSaveResult r;
        run([&] { r = SaveGroupRent(m(), header, lines); });
        ASSERT_TRUE(r.Ok) << r.English;
        ASSERT_EQ(r.Stays.size(), 1u);
        const Currency want = owed(c, c.price * c.nights);
        expectBill(r.Stays[0].Bill_id, want, cust);
        // The group's header and its dues hold the price too (its second value-added tax is on the bill).
        const Currency vat2 =
            scalar("SELECT Added_Tax_amount2 FROM Bills_a WHERE Bill_id = ?", {r.Stays[0].Bill_id}).toCurrency();
        EXPECT_EQ(
            scalar("SELECT Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = ?", {r.Main_Bill_id}).toCurrency(),
            want - vat2);
        TGroupDues d;
        run([&] { CalcGroupDues(m(), kHotel, billtest::kUser, r.Main_Bill_id, {}, 0, 0, false, d); });
        EXPECT_EQ(d.TotalAfterTaxes, want);
        expectServiceAndDiscount(c, r.Stays[0].Bill_id, c.price * c.nights, cust);
    });
}

TEST_P(PriceRoadsTest, AReservationConvertedAloneInAGroupOrFromAnotherHotelOfTheChain) {
    sql().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Two')");
    sql().exec(
        "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id) VALUES (2, 1, 'غرفة', 'Room', 1)");
    forEveryCase([&](const TRoadCase& c) {
        // A single conversion.
        Currency cust = addGuest();
        Currency trans = reservation(addUnit(c.price), cust, c.price, c.nights);
        const Currency bill = call([&] { return ReservationToRent(m(), kHotel, billtest::kUser, trans, false); });
        ASSERT_NE(bill, Currency()) << m().LastErrorMsg;
        expectBill(bill, owed(c, c.price * c.nights), cust);
        expectServiceAndDiscount(c, bill, c.price * c.nights, cust);

        // A group's member.
        cust = addGuest();
        const int group = 100 + reservations_;
        sql().exec(
            "INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
            "Voucher_id, Cust_id, RequiredCapacity, RequiredRentedUnits, Freq, Rate_type, Date_in, Date_out, "
            "Total_Cost, Credits, GrVoucher_id) VALUES (1, ?, 20240620, 0, 1000, 0, ?, 1, 1, ?, 0, ?, ?, 0, 0, 0)",
            {group, cust, c.nights, kToday, IncDaysDateInt(kToday, c.nights)});
        sql().exec(
            "INSERT INTO Reservations_Group (Hotel_id, Main_Trans_id, Main_Trans_Row, Trans_date, Trans_dateH, "
            "Trans_time, Voucher_id, Cust_id, RequiredCapacity, RequiredRentedUnits, Unit_Type, Date_out, Rate, Freq, "
            "Credits) VALUES (1, ?, 1, 20240620, 0, 1000, 0, ?, 1, 1, 1, ?, ?, ?, 0)",
            {group, cust, IncDaysDateInt(kToday, c.nights), c.price, c.nights});
        reservation(addUnit(c.price), cust, c.price, c.nights, kHotel, group);
        const Currency groupBill =
            call([&] { return GroupReservationToGroupRent(m(), kHotel, billtest::kUser, Currency::fromInt(group)); });
        ASSERT_NE(groupBill, Currency()) << m().LastErrorMsg;
        const Currency memberBill =
            scalar("SELECT Bill_id FROM Bills_a WHERE Main_Bill_id = ?", {groupBill}).toCurrency();
        expectBill(memberBill, owed(c, c.price * c.nights), cust);

        // Another hotel's booking, priced by that hotel's settings whatever the desk's are.
        for (auto [id, value] :
             std::initializer_list<std::pair<int, std::string>>{{315, c.included ? "True" : "False"},
                                                                {248, c.percents.Taxpercentage.toString()},
                                                                {326, c.percents.Taxpercentage2.toString()},
                                                                {308, c.percents.TaxbaladyPercent.toString()}}) {
            sql().exec("DELETE FROM Settings WHERE Hotel_id = 2 AND Setting_id = ?", {id});
            sql().exec(
                "INSERT INTO Settings (Hotel_id, Setting_id, Setting_value, Dept_ID, User_ID) VALUES (2, ?, ?, 0, -1)",
                {id, value});
        }
        m().SetupData.RoomCost_include_taxs = !c.included;
        m().SetupData.Taxpercentage = Currency::fromInt(10);
        cust = addGuest(2);
        trans = reservation(addUnit(c.price, 2), cust, c.price, c.nights, 2);
        const Currency chainBill = call([&] { return ReservationToRent(m(), 2, billtest::kUser, trans, false); });
        ASSERT_NE(chainBill, Currency()) << m().LastErrorMsg;
        expectBill(chainBill, owed(c, c.price * c.nights), cust, 2);
    });
}

TEST_P(PriceRoadsTest, AChangeOfRoom) {
    forEveryCase([&](const TRoadCase& c) {
        if (c.nights < 2) return;  // the guest moves after his first night
        const Currency cust = addGuest();
        const std::string from = addUnit(c.price), to = addUnit(c.price);
        const Currency bill = checkIn(from, cust, c.nights, IncDaysDateInt(kToday, -1), 1500);
        TRoomChangeResult r;
        run([&] {
            const TRoomChangeCurrent cur = LoadRoomChangeCurrent(m(), bill, 1);
            TRoomChangeNew nw = NewRoomChangeRow(m(), cur);
            ASSERT_FALSE(ChooseRoomChangeUnit(m(), cur, nw, to).has_value());
            // The guest keeps his price, which lies within the new room's bounds.
            ASSERT_FALSE(CheckRoomChange(m(), cur, nw).has_value());
            const bool lastDay = DefaultCalcLastDay(DaySettingsOf(m().SetupData), cur, kToday, 905);
            r = SaveRoomChange(m(), cur, nw, lastDay, {});
        });
        ASSERT_TRUE(r.Ok) << r.English;
        expectBill(bill, owed(c, c.price * c.nights), cust);
        expectServiceAndDiscount(c, bill, c.price * c.nights, cust);
    });
}

// The board extends a stay a night overdue by a night at its extra-day rate, and continues a stay
// whose guest booked its unit from today with the booking: the night between at the extra-day rate,
// then the booked nights at the booked price.
TEST_P(PriceRoadsTest, TheBoardsExtensionAndItsJoinOfAGuestsOwnBooking) {
    forEveryCase([&](const TRoadCase& c) {
        const int dateIn = IncDaysDateInt(kToday, -c.nights - 1);
        const Currency cust = addGuest();
        const std::string extended = addUnit(c.price), joined = addUnit(c.price);
        const Currency extendedBill = checkIn(extended, cust, c.nights, dateIn, 1500);
        const Currency joinedCust = addGuest();
        const Currency joinedBill = checkIn(joined, joinedCust, c.nights, dateIn, 1500);
        reservation(joined, joinedCust, c.price, 2);
        for (const std::string& unit : {extended, joined})
            board::RecomputeBoard(sql(), kHotel, billtest::kUser, board::BoardSettingsOf(m().SetupData),
                                  {kToday, 905, 0}, {true, unit});
        expectBill(extendedBill, owed(c, c.price * (c.nights + 1)), cust);
        expectBill(joinedBill, owed(c, c.price * (c.nights + 3)), joinedCust);
    });
}

TEST_P(PriceRoadsTest, ACheckOutBooksWhatItsSummarySaid) {
    forEveryCase([&](const TRoadCase& c) {
        const Currency cust = addGuest();
        const Currency bill = checkIn(addUnit(c.price), cust, c.nights, IncDaysDateInt(kToday, -c.nights), 1500);
        // A discount the bill keeps, 10 before its taxes: the guest pays its price less.
        sql().exec("UPDATE Bills_a SET Special_disc = 10 WHERE Bill_id = ?", {bill});
        const Currency kept = c.included ? StayPrice({c.percents, true}, Currency::fromInt(10)) : Currency::fromInt(10);
        ASSERT_TRUE(call([&] { return ReCalcBill(m(), kHotel, bill); }));
        TCheckOutRow row;
        row.Bill_id = bill;
        row.Row_id = 1;
        row.Cust_id = cust;
        db::Recordset b = sql().query("SELECT * FROM Bills_b WHERE Bill_id = ?", {bill});
        row.Date_in = static_cast<int>(b.field("Date_in").toInt());
        row.Time_in = static_cast<int>(b.field("Time_in").toInt());
        row.Rate = b.field("Rate").toCurrency();
        row.Freq = c.nights;
        row.Rate_Extra_Day = b.field("Rate_Extra_Day").toCurrency();
        row.Rate_Decreased_Day = b.field("Rate_Decreased_Day").toCurrency();
        row.Date_out = kToday;
        row.Time_out = 905;
        const TCheckOutTotals summary = call([&] { return CalcCheckOutTotals(m(), row, "0"); });
        TCheckOutPost post;
        post.BillId = bill;
        post.RowId = 1;
        post.DateOut = kToday;
        post.DateOutH = SwitchCalendarDate(kToday);
        post.TimeOut = 905;
        const TCheckOutClosing closed = call([&] { return CloseStay(m(), post, true); });
        const Currency want = owed(c, c.price * c.nights, {}, kept);
        EXPECT_EQ(summary.GrandTotal, want);
        EXPECT_EQ(closed.Total, want);
        expectBill(bill, want, cust);
        // A closed bill keeps what it was closed with.
        m().SetupData.Taxpercentage = Currency::fromInt(20);
        ASSERT_TRUE(call([&] { return ReCalcBill(m(), kHotel, bill); }));
        EXPECT_EQ(total(bill), want);
    });
}

// The telephone calls a stay has not been billed for are owed with their taxes, as its check-out books
// them: the room's tile, the check-out summary, the invoice and its code say one figure, in either basis.
TEST_P(PriceRoadsTest, ThePendingCallsAreOwedWithTheirTaxesOnEveryRoad) {
    testsupport::TempDir dir;
    m().SetupData.TelvarinPath = (dir.path() / "calls.db").string();
    auto calls = db::openSqlite(m().SetupData.TelvarinPath);
    testsupport::createCallsTables(*calls);
    calls->exec("INSERT INTO Table_04 (Rule_id, Active, Priority) VALUES (1, 1, 1)");
    m().SetupData.LinkToTelvarin = true;
    for (const bool included : {true, false}) {
        const TRoadCase c{included, kPercentSets[2], sessiontest::money("199"), 2, included ? "included" : "excluded"};
        SCOPED_TRACE(c.name);
        priceBy(c);
        const Currency cust = addGuest();
        const std::string unit = addUnit(c.price);
        const int ext = 100 + units_;
        sql().exec("UPDATE Units SET Phone_ext = ? WHERE Unit_id = ?", {std::to_string(ext), unit});
        calls->exec(
            "INSERT INTO Calls (Call_id, Call_type, Call_date, Ext, Duration, Tariff, Tariff_Type, Invoice_id) "
            "VALUES (?, 3, ?, ?, 60, 10, 2, 0)",
            {ext, db::DateTime{2024, 7, 2, 10, 0, 0}, ext});
        const TRentRow row = checkInRow(unit, cust, c.nights);
        const Currency want = owed(c, c.price * c.nights, Currency::fromInt(10));

        const std::vector<board::TUnitTile> tiles = call([&] { return board::RecomputeSessionBoard(m(), unit); });
        ASSERT_EQ(tiles.size(), 1u);
        ASSERT_EQ(tiles[0].Rents.size(), 1u);
        EXPECT_EQ(tiles[0].Rents[0].TotalA, want) << "the tile";

        const std::optional<TCheckOutRow> r = openRow(row.Bill_id, cust);
        ASSERT_TRUE(r);
        const TCheckOutTotals t = call([&] { return CalcCheckOutTotals(m(), *r, "0"); });
        EXPECT_EQ(t.GrandTotal, want) << "the check-out summary";

        const TInvoiceTotals invoice =
            InvoiceTotals(call([&] { return BillFiguresWithPendingCalls(m(), kHotel, row.Bill_id, r->Row_id).Bill; }));
        EXPECT_EQ(invoice.Total, want) << "the invoice";
        EXPECT_EQ(invoice.Vat, t.VatAmount) << "the invoice's VAT, as the check-out's";
        EXPECT_EQ(invoice.Balady, t.MunicipalityFee);
        EXPECT_EQ(total(row.Bill_id), owed(c, c.price * c.nights)) << "the calls are not billed yet";
    }
}

VW_INSTANTIATE_ENGINES(PriceRoadsTest);

}  // namespace
