#include "board/rent_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "../shell/master_fixture.h"
#include "board/master_layout.h"
#include "board/rent_info.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_cri.h"
#include "session/balance_texts.h"
#include "session/print_gate.h"
#include "shell/main_form.h"
#include "shell/pickers.h"

using db::Currency;
using mastertest::rights;

namespace {

// The board of hotel 1 at 09:05 on 1 July 2024: 101 free (day 100 to 150), 102 rented on bill 600 to
// guest 9, guest 8 blocked; the rent forms connected to the board's menu.
class RentFormTest : public mastertest::MasterFormTest {
protected:
    RentFormTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'مفرد', 'Single', 0, 2)");
        for (auto [unit, status, gx] : {std::tuple{"101", 0, 4}, {"102", 1, 92}})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, "
                "Use_day, Rate_day, RMax_day) VALUES (1, ?, 1, ?, 1, 2, ?, 4, ?, 100, 150)",
                {unit, status, gx, true});
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Phone_1, ID_number) "
            "VALUES (1, 9, 'Guest', '0501', 77)");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Is_blocked) VALUES (1, 8, 'Blocked', ?)", {true});
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
            "VALUES (1, 600, 20240629, 0, 9, 300, 0)");
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
            "Rate_type, Rate, Freq, Cost, Checked_out, RentedCapacity, Calc_First_Day, Calc_last_Day) "
            "VALUES (1, 600, 1, 9, '102', 20240629, 20240702, 1500, 1200, 0, 100, 3, 300, 0, 1, 1, 1)");
        exec("UPDATE Units SET Bill_id = 600, Row_id = 1 WHERE Unit_id = '102'");
        RegisterRoomBoard();
        RegisterRentForms();
        ts().run([] { MainForm().show(); });
    }
    ~RentFormTest() override {
        for (const char* item : {"opCheckIn", "opEditRent", "opInfo"}) SetUnitMenuAction(item, {});
        SetVoucherPrinter({});
    }

    TMasterLayout& board() {
        TMasterLayout* b = nullptr;
        ts().run([&] {
            if (!MainForm().Board()) MainForm().CreateBoard(false);
            b = dynamic_cast<TMasterLayout*>(MainForm().Board());
        });
        return *b;
    }
    // The total of the bill of the stay on the unit.
    Currency billTotalOf(const char* unit) {
        return scalar(
                   "SELECT a.Total_cost FROM Bills_a a JOIN Bills_b b ON b.Hotel_id = a.Hotel_id AND "
                   "b.Bill_id = a.Bill_id WHERE b.Unit_id = ?",
                   {unit})
            .toCurrency();
    }
    TVireltanUnit& tile(TMasterLayout& b, const char* unit) { return *dynamic_cast<TVireltanUnit*>(b.FindUnit(unit)); }
    void menu(const char* unit, const char* item) {
        TMasterLayout& b = board();
        ts().fire(tile(b, unit), "contextmenu", {{"x", 1}, {"y", 1}});
        ts().click(b.opMenu.get<web::MenuItem>(item));
    }
    // Unit 101 checked in for guest 9 with 40 taken through the payment dialog, and saved; the rent form,
    // or null where it or the dialog did not open.
    TRenTuniEdit* checkInPaying40() {
        menu("101", "opCheckIn");
        TRenTuniEdit* f = shown<TRenTuniEdit>();
        if (!f) return nullptr;
        ts().type(f->xCust_id, "9");
        ts().fire(f->xCust_id, "change");
        ts().click(f->btn_Pay);
        TVoucherCri* d = shown<TVoucherCri>();
        if (!d) return nullptr;
        ts().type(d->xPayedAmount, "40").click(d->btnOk);
        ts().click(f->btnSave);
        return f;
    }
};

TEST_P(RentFormTest, ACheckInFromTheBoardSavesTheRentAndThePaymentAndTheTileFollows) {
    menu("101", "opCheckIn");
    TRenTuniEdit* f = shown<TRenTuniEdit>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xRate.currency(), Currency::fromInt(100));
    EXPECT_EQ(f->xBill_dues.text(), "115.00");
    EXPECT_TRUE(f->PPay.visible()) << "the paid amount box comes with a new rent";
    EXPECT_EQ(f->imgUnitType.prop("url"), "files/Graphics/Large/Room_01.ico") << "image 0 shows the first picture";

    ts().type(f->xCust_id, "9");
    ts().fire(f->xCust_id, "change");
    EXPECT_EQ(f->lblCustName.prop("caption"), "Guest");
    ts().type(f->xFreq, "2");
    ts().fire(f->xFreq, "change");
    EXPECT_EQ(f->xBill_dues.text(), "230.00");
    EXPECT_EQ(f->xDate_out.text(), "2024-07-03");
    ts().type(f->xPayedAmount, "50");
    ts().click(f->btnSave);

    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101' AND Cust_id = 9 AND Freq = 2"), 1);
    EXPECT_EQ(scalar("SELECT Credits FROM Vouchers WHERE Voucher_type = 0").toCurrency(), Currency::fromInt(50));
    EXPECT_EQ(tile(board(), "101").Data.State().StatusID, board::scRented) << "the tile follows";
    EXPECT_TRUE(f->EditMode) << "the form goes on with the saved row";
    EXPECT_FALSE(f->PPay.visible());
    EXPECT_FALSE(f->btnSave.enabled());
}

// The dues the check-in form shows are what the save stores, whatever the hotel's business day: a
// walk-in at 09:05 for two days is charged two days, also where the day starts when it ends.
TEST_P(RentFormTest, TheCheckInDuesAreTheStoredBillUnderEveryBusinessDay) {
    struct Case {
        const char* unit;
        int start, end;
    } cases[] = {{"101", 600, 1400}, {"103", 1400, 1200}, {"104", 1200, 1200}, {"105", 0, 0}};
    for (const Case& c : cases)
        if (std::string_view(c.unit) != "101")
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, Gx, Gy, Use_day, Rate_day, RMax_day) "
                "VALUES (1, ?, 1, 0, ?, 200, ?, 100, 150)",
                {c.unit, 4 + 90 * (c.unit[2] - '0'), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        m().SetupData.DayStart = c.start;
        m().SetupData.DayEnd = c.end;
        menu(c.unit, "opCheckIn");
        TRenTuniEdit* f = shown<TRenTuniEdit>();
        ASSERT_NE(f, nullptr);
        ts().type(f->xCust_id, "9").fire(f->xCust_id, "change");
        ts().type(f->xFreq, "2").fire(f->xFreq, "change");
        EXPECT_EQ(f->xBill_dues.text(), "230.00");
        ts().click(f->btnSave);
        const db::Params unit{c.unit};
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = ? AND Freq = 2 AND Cost = 200", unit), 1);
        EXPECT_EQ(scalar("SELECT a.Total_cost FROM Bills_a a JOIN Bills_b b ON b.Hotel_id = a.Hotel_id AND "
                         "b.Bill_id = a.Bill_id WHERE b.Unit_id = ?",
                         unit)
                      .toCurrency(),
                  Currency::fromInt(230));
        ts().click(f->btnClose);
    }
}

// The payment dialog proposes the stay and hands back how the guest pays; with the collection
// advice on, the rest of the bill is asked for in a collection voucher, and the advice stays away
// when it is off or nothing is left to pay.
TEST_P(RentFormTest, ThePaymentDialogAndTheCollectionAdviceAfterTheSave) {
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 10, 'Second')");
    exec(
        "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, Gx, Gy, Use_day, Rate_day, RMax_day) "
        "VALUES (1, '103', 1, 0, 180, 4, ?, 100, 150)",
        {true});
    struct Case {
        const char* unit;
        bool advice;
        const char* cust;
        const char* paid;  // through the dialog
        bool voucherForm;
    };
    for (const Case& c : {Case{"101", true, "9", "40", true}, Case{"103", false, "10", "40", false}}) {
        SCOPED_TRACE(c.unit);
        m().SetupData.RunCreditsAdviseAfterRent = c.advice;
        menu(c.unit, "opCheckIn");
        TRenTuniEdit* f = shown<TRenTuniEdit>();
        ASSERT_NE(f, nullptr);
        ts().type(f->xCust_id, c.cust);
        ts().fire(f->xCust_id, "change");

        ts().click(f->btn_Pay);
        TVoucherCri* d = shown<TVoucherCri>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->xPayedAmount.text(), "115.00") << "the stay with its tax";
        ts().type(d->xPayedAmount, c.paid).click(d->btnOk);
        EXPECT_EQ(f->xPayedAmount.currency(), Currency::parse(c.paid).value());
        ts().click(f->btnSave);

        TVoucherCollect* v = shown<TVoucherCollect>();
        EXPECT_EQ(v != nullptr, c.voucherForm);
        if (v) {
            EXPECT_EQ(v->xCredits.currency(), Currency::fromInt(75)) << "what is still due";
            ts().click(v->btnClose);
            EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 0 AND Credits = 40"), c.advice ? 1 : 2);
        ts().click(f->btnClose);
    }
}

// The tax boxes show the taxes of the whole stay, so that they add up with its cost to the dues
// beside them whatever the number of days; the stay row keeps them per day.
TEST_P(RentFormTest, TheTaxBoxesShowTheTaxesOfTheWholeStay) {
    m().SetupData.TaxbaladyPercent = sessiontest::money("2.5");
    menu("101", "opCheckIn");
    TRenTuniEdit* f = shown<TRenTuniEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_id, "9").fire(f->xCust_id, "change");
    struct Case {
        const char* days;
        const char* vat;
        const char* fee;
        const char* dues;
    } cases[] = {{"1", "15", "2.5", "117.50"}, {"2", "30", "5", "235.00"}, {"3", "45", "7.5", "352.50"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        ts().type(f->xFreq, c.days).fire(f->xFreq, "change");
        EXPECT_EQ(f->xAdded_Tax_amount.currency(), sessiontest::money(c.vat));
        EXPECT_EQ(f->xTax_Balady_amount.currency(), sessiontest::money(c.fee));
        EXPECT_EQ(f->xAdded_Tax_amount2.currency(), Currency());
        EXPECT_EQ(f->xBill_dues.text(), c.dues);
        EXPECT_EQ(
            (f->xCost.currency() + f->xAdded_Tax_amount.currency() + f->xTax_Balady_amount.currency()).toString(2),
            c.dues);
    }
    ts().click(f->btnSave);
    EXPECT_EQ(scalar("SELECT Added_Tax_amount FROM Bills_b WHERE Unit_id = '101'").toCurrency(), Currency::fromInt(15))
        << "the stay row keeps the tax of one day";
    EXPECT_EQ(f->xAdded_Tax_amount.currency(), Currency::fromInt(45)) << "the saved stay shows its three days' tax";
}

// Where room prices include their taxes the rate boxes show and take the price: the price typed at a
// check-in is billed price × days, the figures beside it are the ones saved, and Edit Rent shows the
// price again; the row keeps the rate of that price to four decimals.
TEST_P(RentFormTest, WherePricesIncludeTheirTaxesTheRateBoxesShowAndTakeThePrice) {
    m().SetupData.RoomCost_include_taxs = true;
    struct Case {
        const char* fee;
        const char* typed;
        const char* days;
        const char* dues;
        const char* cost;  // before the taxes
    } cases[] = {{"0", "120", "2", "240.00", "208.70"}, {"2.5", "133.33", "3", "399.99", "340.42"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        exec("DELETE FROM Bills_a WHERE Bill_id <> 600");
        exec("DELETE FROM Bills_b WHERE Bill_id <> 600");
        exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0 WHERE Unit_id = '101'");
        m().SetupData.TaxbaladyPercent = sessiontest::money(c.fee);
        menu("101", "opCheckIn");
        TRenTuniEdit* f = shown<TRenTuniEdit>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->xRate.text(), "100.00") << "the unit's price";
        EXPECT_EQ(f->xRate_Extra_day.text(), "100.00");
        ts().type(f->xCust_id, "9").fire(f->xCust_id, "change");
        ts().type(f->xFreq, c.days).fire(f->xFreq, "change");
        ts().type(f->xRate, c.typed).fire(f->xRate, "change");
        EXPECT_EQ(f->xRate.currency(), sessiontest::money(c.typed));
        EXPECT_EQ(f->xRate_Extra_day.currency(), sessiontest::money(c.typed)) << "the day price follows";
        EXPECT_EQ(f->xBill_dues.text(), c.dues);
        EXPECT_EQ(f->xCost.text(), c.cost);
        EXPECT_EQ(
            (f->xCost.currency() + f->xAdded_Tax_amount.currency() + f->xTax_Balady_amount.currency()).toString(2),
            c.dues);
        ts().click(f->btnSave);
        ASSERT_TRUE(f->EditMode) << lastMessage();
        EXPECT_EQ(billTotalOf("101"), *Currency::parse(c.dues));
        EXPECT_EQ(scalar("SELECT Cost FROM Bills_b WHERE Unit_id = '101'").toCurrency(), *Currency::parse(c.cost));
        Currency rate;
        ts().run([&] { rate = StayRate(RentRowPricing(m(), RentRowFromDataSet(f->db)), sessiontest::money(c.typed)); });
        EXPECT_EQ(scalar("SELECT Rate FROM Bills_b WHERE Unit_id = '101'").toCurrency(), rate);
        EXPECT_EQ(f->xRate.text(), sessiontest::money(c.typed).toString(2)) << "the saved stay shows its price";
        ts().click(f->btnClose);

        // Edit Rent: a day less, the price left alone, bills the price for the days kept.
        menu("101", "opEditRent");
        f = shown<TRenTuniEdit>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->xRate.text(), sessiontest::money(c.typed).toString(2));
        ts().type(f->xFreq, "1").fire(f->xFreq, "change");
        ts().click(f->btnSave);
        EXPECT_EQ(billTotalOf("101"), sessiontest::money(c.typed));
        ts().click(f->btnClose);
        menu("101", "opInfo");
        TfrxentInfo* info = shown<TfrxentInfo>();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Value("Rate").prop("caption"), sessiontest::money(c.typed).toString(2)) << "the info reads it";
        ts().closeForm(*info);
    }
}

TEST_P(RentFormTest, PaymentsFromTheUnitMenuCollectWhatTheGuestOwes) {
    menu("102", "opPayments");
    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr) << lastMessage();
    EXPECT_EQ(v->BillId, Currency::fromInt(600));
    EXPECT_EQ(v->xCredits.currency(), Currency::fromInt(300));
}

TEST_P(RentFormTest, ARefusedSaveSaysWhyAndWritesNothing) {
    menu("101", "opCheckIn");
    TRenTuniEdit* f = shown<TRenTuniEdit>();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Incorrect customet name");
    ts().type(f->xCust_id, "8");
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "This customer is blocked");
    ts().type(f->xCust_id, "9");
    ts().type(f->xRate, "90");
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Stay [rate] out of range. Value must be between 100.00 and 150.00.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101'"), 0);
    EXPECT_TRUE(f->btnSave.enabled()) << "the row stays in editing";

    // Cancelling a new check-in closes the form.
    ts().click(f->btnCancel);
    EXPECT_EQ(shown<TRenTuniEdit>(), nullptr);
}

// A guest number that names no guest of the hotel (typed over the pick, negative, or another hotel's) is
// refused at Save with the form's own words, in the session's language, and nothing of the stay is
// written: no bill, stay row, ledger line, voucher of the money typed, nor a rented unit.
TEST_P(RentFormTest, AGuestNumberThatNamesNoGuestIsRefusedAndNothingIsWritten) {
    exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Other')");
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (2, 99999, 'Elsewhere')");
    const std::pair<std::string, std::string> said = {"Please enter correct guest information.",
                                                      "من فضلك أدخل بيانات النزيل بصورة صحيحة."};
    for (const bool arabic : {false, true})
        for (const char* typed : {"4242", "-50", "99999"}) {
            SCOPED_TRACE(std::string(typed) + (arabic ? " Arabic" : " English"));
            m().IsRTL = arabic;
            menu("101", "opCheckIn");
            TRenTuniEdit* f = shown<TRenTuniEdit>();
            ASSERT_NE(f, nullptr);
            ts().type(f->xCust_id, typed).fire(f->xCust_id, "change");
            ts().type(f->xPayedAmount, "50");
            ts().click(f->btnSave);
            EXPECT_EQ(lastMessage(), arabic ? said.second : said.first);
            EXPECT_FALSE(f->EditMode) << "the check-in stays to be corrected";
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a"), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b"), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Cust_ledger"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101' AND Status_id = 0"), 1);
            ts().click(f->btnCancel);
        }
    // The guest's own number goes on.
    menu("101", "opCheckIn");
    TRenTuniEdit* f = shown<TRenTuniEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_id, "9").fire(f->xCust_id, "change");
    ts().click(f->btnSave);
    EXPECT_TRUE(f->EditMode) << lastMessage();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101' AND Cust_id = 9"), 1);
}

// The three tax percents of a stay are from 0 to 100 with at most two decimals: the box refuses anything
// else as it is left, the save refuses it again whatever the page sent, and a percent of two decimals is
// kept whole (12.75 is 12.75, never 12.7).
TEST_P(RentFormTest, TheTaxPercentsAreFromZeroToAHundredWithTwoDecimals) {
    menu("101", "opCheckIn");
    TRenTuniEdit* f = shown<TRenTuniEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_id, "9").fire(f->xCust_id, "change");
    web::NumberEdit* const boxes[] = {&f->xAdded_Tax_Perc, &f->xAdded_Tax_Perc2, &f->xTax_Balady_Perc};
    const char* const fields[] = {"Added_Tax_Perc", "Added_Tax_Perc2", "Tax_Balady_Perc"};
    const struct {
        const char* typed;
        const char* said;  // part of the refusal; none: taken
    } cases[] = {{"-15", "between 0 and 100"},
                 {"100.01", "between 0 and 100"},
                 {"12.755", "two decimals"},
                 {"100", nullptr},
                 {"12.75", nullptr}};
    for (std::size_t b = 0; b < std::size(boxes); ++b)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fields[b]) + " " + c.typed);
            const Currency before = f->db.field(fields[b]).toCurrency();
            ts().type(*boxes[b], c.typed).fire(*boxes[b], "change");
            if (c.said) {
                EXPECT_NE(lastMessage().find(c.said), std::string::npos) << lastMessage();
                EXPECT_EQ(f->db.field(fields[b]).toCurrency(), before);
            } else {
                EXPECT_EQ(f->db.field(fields[b]).toCurrency(), sessiontest::money(c.typed));
            }
        }
    // A percent the box never saw is refused by the save, naming it, and nothing is written.
    const struct {
        const char* field;
        const char* value;
        const char* said;
    } sent[] = {{"Added_Tax_Perc", "-15", "The value of \"Tax percent\" must be between 0 and 100."},
                {"Tax_Balady_Perc", "100.01", "The value of \"Municipality fee percent\" must be between 0 and 100."},
                {"Added_Tax_Perc2", "12.755",
                 "\"Tourism fee percent\" takes a percent with at most two decimals: 12.755 cannot be kept. Correct "
                 "the percent."}};
    for (const auto& c : sent) {
        SCOPED_TRACE(c.field);
        ts().run([&] { f->db.setField(c.field, sessiontest::money(c.value)); });
        ts().click(f->btnSave);
        EXPECT_EQ(lastMessage(), c.said);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101'"), 0);
        ts().run([&] { f->db.setField(c.field, sessiontest::money("12.75")); });
    }
    for (web::NumberEdit* box : boxes) EXPECT_EQ(box->text(), "12.75") << "kept whole";
    ts().click(f->btnSave);
    EXPECT_TRUE(f->EditMode) << lastMessage();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101'"), 1);
}

TEST_P(RentFormTest, ADoubleClickOnARentedUnitEditsItsStayRow) {
    TMasterLayout& b = board();
    ts().fire(tile(b, "102"), "dblclick");
    TRenTuniEdit* f = shown<TRenTuniEdit>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->EditMode);
    EXPECT_FALSE(f->btnDateIn.enabled()) << "the date in of a stay is kept";
    EXPECT_FALSE(f->btnCust.enabled());
    EXPECT_FALSE(f->PPay.visible());
    ts().type(f->xRate, "120");
    ts().fire(f->xRate, "change");
    ts().click(f->btnSave);
    EXPECT_EQ(scalar("SELECT Rate FROM Bills_b WHERE Bill_id = 600").toCurrency(), Currency::fromInt(120));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers"), 0) << "an edit takes no money";
}

// "No. of days" takes no stay of no days or less, as typed, on a check-in and on an edit; the row
// keeps its period and nothing is written.
TEST_P(RentFormTest, ANumberOfDaysBelowOneIsRefusedAsTyped) {
    menu("101", "opCheckIn");
    TRenTuniEdit* f = shown<TRenTuniEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_id, "9");
    for (const char* typed : {"0", "-1"}) {
        SCOPED_TRACE(typed);
        ts().type(f->xFreq, typed);
        ts().click(f->btnSave);
        EXPECT_EQ(lastMessage(), "The value of \"No. of days :\" must be at least 1.");
        EXPECT_EQ(f->db.field("Freq").toInt(), 1);
        EXPECT_EQ(f->xDate_out.text(), "2024-07-02");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101'"), 0);
    ts().click(f->btnCancel);

    ts().fire(tile(board(), "102"), "dblclick");
    f = shown<TRenTuniEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xFreq, "0");
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "The value of \"No. of days :\" must be at least 1.");
    EXPECT_EQ(scalar("SELECT Freq FROM Bills_b WHERE Bill_id = 600").toInt(), 3);
}

// The "....." guest search: Enter in its box takes the highlighted row, and the form shows the
// picked guest's name (it showed "0").
TEST_P(RentFormTest, TheGuestSearchPutsThePickedGuestsNameOnTheForm) {
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        menu("101", "opCheckIn");
        TRenTuniEdit* f = shown<TRenTuniEdit>();
        ASSERT_NE(f, nullptr);
        ts().click(f->btnCust);
        TGeneralSearch* search = shown<TGeneralSearch>();
        ASSERT_NE(search, nullptr);
        ts().type(search->edtSearch, "gue");
        ts().fire(search->edtSearch, "key", {{"key", "Enter"}});
        EXPECT_EQ(shown<TGeneralSearch>(), nullptr) << "Enter picks the highlighted row";
        EXPECT_EQ(f->db.field("Cust_id").toInt(), 9);
        EXPECT_EQ(f->lblCustName.prop("caption"), "Guest");
        ts().click(f->btnCancel);
        if (ts().openDialog().is_object()) ts().answer(web::mrNo);
    }
}

TEST_P(RentFormTest, TheRightsAreCheckedOnOpening) {
    permissions({rights("Rent_Edit", true, false, true, true), rights("RentInfo", false)});
    menu("101", "opCheckIn");
    EXPECT_EQ(shown<TRenTuniEdit>(), nullptr);
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task");
    menu("102", "opInfo");
    EXPECT_EQ(shown<TfrxentInfo>(), nullptr);
}

TEST_P(RentFormTest, TheInfoFormShowsTheRentTheGuestAndTheInvoice) {
    menu("102", "opInfo");
    TfrxentInfo* f = shown<TfrxentInfo>();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->pnlInvoices.visible()) << "one invoice needs no list";
    EXPECT_EQ(f->Value("Guest").prop("caption"), "Guest");
    EXPECT_EQ(f->Value("IdNumber").prop("caption"), "77");
    EXPECT_EQ(f->Value("Phone2").prop("caption"), "");
    EXPECT_EQ(f->Value("Invoice").prop("caption"), "600");
    EXPECT_EQ(f->Value("RateType").prop("caption"), "Daily");
    EXPECT_EQ(f->Value("UnitType").prop("caption"), "Single");
    EXPECT_EQ(f->Value("DayRate").prop("caption"), "100.00");
    // Two days of three stayed by 09:05 on the 1st: one left.
    EXPECT_EQ(f->Value("DaysLeft").prop("caption"), "Remained days No is 1");
}

// Closing the rent form over a typed stay asks "Save changes?" whichever way it is closed: Cancel
// keeps the form and what was typed, No drops it, Yes saves it (a refused save keeps the form open
// with its box). An untouched form closes without a question.
TEST_P(RentFormTest, ClosingOverATypedStayAsksToSaveIt) {
    menu("101", "opCheckIn");
    ASSERT_NE(shown<TRenTuniEdit>(), nullptr);
    ts().click(shown<TRenTuniEdit>()->btnClose);
    EXPECT_TRUE(ts().openDialog().is_null()) << "nothing typed, nothing asked";
    EXPECT_EQ(shown<TRenTuniEdit>(), nullptr);

    struct Way {
        const char* name;
        std::function<void(TRenTuniEdit&)> close;
    };
    const Way ways[] = {
        {"Close", [this](TRenTuniEdit& f) { ts().click(f.btnClose); }},
        {"close box", [this](TRenTuniEdit& f) { ts().closeForm(f); }},
        {"Escape",
         [this](TRenTuniEdit& f) {
             ts().fire(f.btnClose, "click", {{"key", "Escape"}});
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        menu("101", "opCheckIn");
        TRenTuniEdit* f = shown<TRenTuniEdit>();
        ASSERT_NE(f, nullptr);
        ts().type(f->xCust_id, "9");
        ts().fire(f->xCust_id, "change");
        way.close(*f);
        EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
        ts().answer(web::mrCancel);
        ASSERT_EQ(shown<TRenTuniEdit>(), f) << "Cancel keeps the form";
        EXPECT_EQ(f->db.field("Cust_id").toInt(), 9) << "and what was typed";
        way.close(*f);
        EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
        ts().answer(web::mrNo);
        EXPECT_EQ(shown<TRenTuniEdit>(), nullptr);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101'"), 0) << "No writes nothing";
    }

    // Edit Rent: Yes runs the whole save, its checks included.
    menu("102", "opEditRent");
    TRenTuniEdit* f = shown<TRenTuniEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xRate, "90");
    ts().fire(f->xRate, "change");
    ts().closeForm(*f);
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), "Stay [rate] out of range. Value must be between 100.00 and 150.00.");
    ASSERT_EQ(shown<TRenTuniEdit>(), f) << "a refused save keeps the form";
    ts().type(f->xRate, "120");
    ts().fire(f->xRate, "change");
    ts().click(f->btnClose);
    ts().answer(web::mrYes);
    EXPECT_EQ(shown<TRenTuniEdit>(), nullptr);
    EXPECT_EQ(scalar("SELECT Rate FROM Bills_b WHERE Bill_id = 600").toCurrency(), Currency::fromInt(120));
}

// Money taken through the payment dialog prints its receipt after the save, as a voucher form does.
// The collection advice that follows, once saved, leaves the rent form showing the balances after it.
TEST_P(RentFormTest, TheCheckInPaymentPrintsItsReceiptAndTheAdviceRefreshesTheBalances) {
    std::vector<std::pair<int, long long>> receipts;
    SetVoucherPrinter([&](int type, int id, bool) { receipts.emplace_back(type, id); });
    m().SetupData.RunCreditsAdviseAfterRent = true;
    TRenTuniEdit* f = checkInPaying40();
    ASSERT_NE(f, nullptr);

    const long long paid = count("SELECT Voucher_id FROM Vouchers WHERE Voucher_type = 0 AND Credits = 40");
    ASSERT_GT(paid, 0);
    EXPECT_EQ(receipts, (std::vector<std::pair<int, long long>>{{0, paid}})) << "the check-in's own receipt";

    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr) << "the advice for the rest";
    const Currency bill = f->BillId;
    const std::string owing = f->xBill_dues.text();
    ts().click(v->btnSave);
    ASSERT_EQ(shown<TVoucherCollect>(), nullptr) << lastMessage();
    ASSERT_EQ(receipts.size(), 2u) << "the advice's receipt";
    ASSERT_EQ(shown<TRenTuniEdit>(), f) << "the rent form stays without the tourism link";
    std::string billNow, guestNow;
    ts().run([&] {
        billNow = BillBalanceText(m(), bill);
        guestNow = CustomerBalanceText(m(), 2024, 7, Currency::fromInt(9));
    });
    EXPECT_NE(billNow, owing);
    EXPECT_EQ(f->xBill_dues.text(), billNow);
    EXPECT_EQ(f->xCustBalance.text(), guestNow);
}

// A check-in payment whose receipt the server is too busy to print is saved once; the clerk reads where
// to print its receipt again, and what follows the save (the advice for the rest) still comes.
TEST_P(RentFormTest, ACheckInPaymentWhoseReceiptFindsNoSlotIsSavedAndTheAdviceStillComes) {
    SetVoucherPrinter([](int, int, bool) -> void { throw TPrintBusy(); });  // the gate, past its wait
    m().SetupData.RunCreditsAdviseAfterRent = true;
    TRenTuniEdit* f = checkInPaying40();
    ASSERT_NE(f, nullptr);
    SetVoucherPrinter({});
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 0 AND Credits = 40"), 1);
    const std::string paid =
        scalar("SELECT Voucher_id FROM Vouchers WHERE Voucher_type = 0 AND Credits = 40").toString();
    EXPECT_EQ(lastMessage(), "The payment is saved as voucher no. " + paid +
                                 ", but the server is too busy to print its receipt now. Print it again from Search "
                                 "Vouchers or the Cash book.");
    EXPECT_NE(shown<TVoucherCollect>(), nullptr) << "the advice for the rest";
}

INSTANTIATE_TEST_SUITE_P(Engines, RentFormTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
