#include "reports/voucher_receipts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/schema.h"
#include "foundation/amount_words.h"
#include "reports/report_output.h"
#include "reports_fixture.h"
#include "session/session_test_fixture.h"

namespace fs = std::filesystem;

namespace {

using reportstest::squeeze;
using sessiontest::money;

constexpr int kHotel = 1;

std::string squeezedWords(const char* amount, bool arabic) {
    TCurrency riyal;
    InitRiyalCurrency(riyal);
    return squeeze(std::string(arabic ? "فقط" : "ONLY") + " " + AmountInWords(money(amount), arabic, riyal));
}

struct Voucher {
    int type = 0;
    int id = 1234;
    int payMethod = 0;
    const char* credits = "0";
    const char* debits = "0";
    long long billId = 55;
    int date = 20240310, time = 930;
    int custId = 7;
    int userId = 3;
};

// Hotel 1 with a guest, a cashier, a card type and unit 101 (a single room) rented on bill 55 from
// 8 to 12 March 2024; the shipped layouts in the session's files folder; a logged-in session.
class VoucherReceiptTest : public sessiontest::CompanySessionTest {
protected:
    // The date texts come from a stored routine, which the program registers at start.
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    VoucherReceiptTest() : CompanySessionTest(sessiontest::moment(2024, 3, 10, 10, 0)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 3;
        m().SetupData.AdviseFooter[0] = "CollectFooter";
        m().SetupData.AdviseFooter[5] = "OutlayFooter";
        m().SetupData.ShowHijriInReport = true;
        m().SetupData.FirmInfo.FirmName = "فندق الواحة";
        m().SetupData.FirmInfo.FirmNameE = "Oasis Hotel";
        m().SetupData.FirmInfo.Address = "الرياض، شارع الملك فهد";
        m().SetupData.FirmInfo.AddressE = "King Fahd Road, Riyadh";
        m().SetupData.FirmInfo.Phone = "011 456 7890";
        const fs::path reports = fs::path(m().FilesPath) / "Reports";
        fs::create_directories(reports);
        if (const char* source = std::getenv("VW_SOURCE_DIR"))
            for (auto& f : fs::directory_iterator(fs::path(source) / "files" / "Reports"))
                fs::copy_file(f.path(), reports / f.path().filename(), fs::copy_options::overwrite_existing);
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 7, 'Mohammed Abdullah')");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 3, 'cashier1')");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 6, 2, 'فيزا', 'Visa')");
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 4, 'غرفة مفردة', 'Single room')");
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 4)");
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '102', 4)");
        addStay(55, 1, "101", 20240308, 1400, 20240312, 1200);
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }
    void addStay(long long bill, int row, const char* unit, int dateIn, int timeIn, int dateOut, int timeOut) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out) "
            "VALUES (1, ?, ?, 7, ?, ?, ?, ?, ?)",
            {db::Variant(bill), row, unit, dateIn, timeIn, dateOut, timeOut});
    }
    void addVoucher(const Voucher& v) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Cust_id, Bill_id, Debits, Credits, Pay_method, Check_id, Check_date, Check_bank, Card_type, Remarks, "
            "User_id, Deleted) VALUES (?, ?, ?, ?, 14450829, ?, ?, ?, ?, ?, ?, 'CHQ-778', 20240315, 'Coast Bank', 2, "
            "'Rent payment', ?, 0)",
            {kHotel, v.type, v.id, v.date, v.time, v.custId, db::Variant(v.billId), money(v.debits), money(v.credits),
             v.payMethod, v.userId});
    }

    // Prints and answers the text of the PDF shown, squeezed; empty when nothing was shown.
    std::string printed(const std::function<void()>& print) {
        const fs::path folder = ts().session().folder();
        for (auto& f : fs::directory_iterator(folder))
            if (f.path().extension() == ".pdf") fs::remove(f.path());
        run(print);
        for (auto& f : fs::directory_iterator(folder)) {
            if (f.path().extension() != ".pdf") continue;
            const fs::path txt = f.path().string() + ".txt";
            if (std::system(("pdftotext -enc UTF-8 '" + f.path().string() + "' '" + txt.string() + "'").c_str()) != 0)
                return "(pdftotext failed)";
            return squeeze(reportstest::readFile(txt));
        }
        return {};
    }

    std::string unitOf(int type, int id) {
        return call([&] {
            auto rows = VoucherReceiptData(type, id);
            return rows && !rows->empty() ? rows->field("Unit_Id").toString() : std::string("(no row)");
        });
    }
};

}  // namespace

// The layout of each receipt by pay method; insurance vouchers paid otherwise than in cash or by
// cheque have no receipt.
TEST(VoucherReceiptLayout, ByTypeAndPayMethod) {
    struct Case {
        int type, pay;
        const char* layout;
    } cases[] = {{0, 0, "402-1"}, {0, 1, "402-2"}, {0, 2, "402-3"}, {0, 5, "402-1"}, {1, 0, "410-1"}, {1, 1, "410-2"},
                 {1, 2, "410-1"}, {1, 6, "410-1"}, {2, 3, "406"},   {5, 0, "443-1"}, {5, 1, "443-2"}, {5, 2, ""},
                 {6, 0, "444-1"}, {6, 1, "444-2"}, {6, 4, ""},      {3, 1, "411"},   {4, 0, "412"},   {9, 1, "413"},
                 {10, 2, "468"},  {7, 0, "440"},   {8, 0, "441"},   {11, 0, ""}};
    for (const Case& c : cases) EXPECT_EQ(VoucherReceiptLayout(c.type, c.pay), c.layout) << c.type << "/" << c.pay;
}

// Every receipt in each language shows its voucher: the number, the guest, the amount in figures
// and in words of the session's language (the credit on collections, the debit on outlays), the
// stay's unit, and the cheque or card details on their layouts.
TEST_P(VoucherReceiptTest, EachReceiptPrintsItsVoucher) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    struct Case {
        Voucher v;
        std::vector<const char*> arabic, english;  // texts of the layout beyond the common ones
    } cases[] = {
        {{0, 11, 0, "1500.50"}, {"سندقبض", "نقدا", "CollectFooter"}, {"RECEIPTVOUCHER", "Cash", "CollectFooter"}},
        {{0, 12, 1, "1500.50"}, {"CHQ-778", "CoastBank", "2024-03-15"}, {"Cheque", "CHQ-778", "15-03-2024"}},
        {{0, 13, 2, "1500.50"}, {"فيزا"}, {"Creditcard", "Visa"}},
        {{1, 14, 0, "0", "1500.50"}, {"سندصرف", "OutlayFooter"}, {"PAYMENTVOUCHER", "Paidto", "OutlayFooter"}},
        {{1, 15, 1, "0", "1500.50"}, {"CHQ-778"}, {"Cheque", "CoastBank"}},
        {{5, 16, 0, "1500.50"}, {"سندقبضتأمين"}, {"INSURANCERECEIPT"}},
        {{5, 17, 1, "1500.50"}, {"CHQ-778"}, {"CHQ-778"}},
        {{6, 18, 0, "0", "1500.50"}, {"سندصرفتأمين"}, {"INSURANCEREFUND"}},
        {{6, 19, 1, "0", "1500.50"}, {"CHQ-778"}, {"CHQ-778"}},
    };
    for (const Case& c : cases) addVoucher(c.v);
    for (bool arabic : {true, false}) {
        m().IsRTL = arabic;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.v.type) + "/" + std::to_string(c.v.id) + (arabic ? " Arabic" : " English"));
            const std::string text = printed([&] { EXPECT_TRUE(PrintVoucherReceipt(c.v.type, c.v.id, false)); });
            EXPECT_TRUE(ts().messages().empty());
            std::vector<std::string> wanted = {std::to_string(c.v.id),
                                               "MohammedAbdullah",
                                               "1,500.50",
                                               squeezedWords("1500.50", arabic),
                                               "101",
                                               "cashier1",
                                               arabic ? "غرفةمفردة" : "Singleroom",
                                               arabic ? "2024-03-10" : "10-03-2024"};
            for (const char* t : arabic ? c.arabic : c.english) wanted.emplace_back(t);
            for (const std::string& w : wanted) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
        }
    }
}

// The adjustment voucher spells each amount apart, and only an amount above zero.
TEST_P(VoucherReceiptTest, AdjustmentSpellsOnlyItsAmount) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    addVoucher({2, 21, 0, "0", "200"});
    for (bool arabic : {true, false}) {
        m().IsRTL = arabic;
        const std::string text = printed([] { PrintRep406(21); });
        EXPECT_NE(text.find(arabic ? "سندتسوية" : "ADJUSTMENTVOUCHER"), std::string::npos) << text;
        EXPECT_NE(text.find("MohammedAbdullah"), std::string::npos);
        EXPECT_NE(text.find("200.00"), std::string::npos);
        const std::string only = arabic ? "فقط" : "ONLY";
        const std::size_t at = text.find(squeezedWords("200", arabic));
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(only, at + only.size()), std::string::npos) << "a second amount in words: " << text;
    }
}

// The unit shown is the stay period's the voucher fell in, the last one after the stay, the first
// one before it, the reserved unit for a reservation's deposit, "0" where no stay row fits and
// nothing for a voucher without a bill.
TEST_P(VoucherReceiptTest, UnitOfTheVoucher) {
    addStay(60, 1, "101", 20240301, 1400, 20240305, 1200);
    addStay(60, 2, "102", 20240305, 1200, 20240308, 1200);
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Unit_id, Voucher_id) "
        "VALUES (1, 9, 20240301, 14450820, 900, '102', 40)");
    struct Case {
        Voucher v;
        const char* unit;
    } cases[] = {
        {{0, 31, 0, "10", "0", 60, 20240303, 900}, "101"},   // inside the first period
        {{0, 32, 0, "10", "0", 60, 20240305, 1300}, "102"},  // the change day, after the move
        {{0, 33, 0, "10", "0", 60, 20240320, 900}, "102"},   // after the stay
        {{1, 34, 0, "0", "10", 60, 20240301, 1000}, "101"},  // arrival day, before the check-in time
        {{0, 35, 0, "10", "0", -9}, "102"},                  // a reservation's deposit
        {{0, 36, 0, "10", "0", 77}, "0"},                    // a bill without stay rows
        {{0, 37, 0, "10", "0", 0}, ""},                      // no bill
        {{6, 40, 0, "0", "10", 0}, "102"},                   // an insurance refund of a reservation
    };
    for (const Case& c : cases) {
        addVoucher(c.v);
        EXPECT_EQ(unitOf(c.v.type, c.v.id), c.unit) << c.v.id;
    }
    // The type names follow the unit, "0" for a unit not found.
    auto names = call([] { return VoucherReceiptData(0, 36); });
    ASSERT_TRUE(names && !names->empty());
    EXPECT_EQ(names->field("UnitTypeNameE").toString(), "0");
}

// A card paid voucher kept before numbers were stored masked still prints its last four digits only;
// a cheque's number prints whole.
TEST_P(VoucherReceiptTest, ACardNumberPrintsItsLastFourDigits) {
    addVoucher({0, 51, 2, "10"});
    addVoucher({0, 52, 1, "10"});
    exec("UPDATE Vouchers SET Check_id = '4111111111111111' WHERE Voucher_id = 51");
    auto card = call([] { return VoucherReceiptData(0, 51); });
    ASSERT_TRUE(card && !card->empty());
    EXPECT_EQ(card->field("Check_id").toString(), "************1111");
    auto cheque = call([] { return VoucherReceiptData(0, 52); });
    ASSERT_TRUE(cheque && !cheque->empty());
    EXPECT_EQ(cheque->field("Check_id").toString(), "CHQ-778");
}

// A number without a voucher says so in the session's language and prints nothing; so does a
// voucher of another type with that number.
TEST_P(VoucherReceiptTest, MissingVoucherSaysSo) {
    addVoucher({1, 50, 0, "0", "10"});
    for (bool arabic : {true, false}) {
        m().IsRTL = arabic;
        EXPECT_EQ(printed([] { PrintRep402(50, false); }), "");
        EXPECT_EQ(ts().messages().back(), arabic ? kVoucherNotFoundA : kVoucherNotFoundE);
    }
}

// A refused right prints nothing: silently on the collection and outlay receipts, with the message
// on the others. An insurance voucher paid by card prints nothing and says nothing.
TEST_P(VoucherReceiptTest, RefusalsPrintNothing) {
    m().IsRTL = false;
    for (int type : {0, 1, 2, 5, 6}) addVoucher({type, 60, 0, "10", "10"});
    struct Case {
        const char* key;
        int type;
        bool message;
    } cases[] = {
        {"Rep_402", 0, false}, {"Rep_410", 1, false}, {"Rep_406", 2, true}, {"Rep_443", 5, true}, {"Rep_444", 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        m().Permissions = {TzSecUsersFormPreviliges{c.key, "", "", false, true, true, true}};
        const std::size_t before = ts().messages().size();
        EXPECT_EQ(printed([&] { PrintVoucherReceipt(c.type, 60, false); }), "");
        const auto messages = ts().messages();
        ASSERT_EQ(messages.size(), before + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_EQ(messages.back(), "You do not have permission to do this task");
        }
    }
    m().Permissions.clear();
    addVoucher({5, 61, 2, "10"});
    EXPECT_EQ(printed([] { PrintRep443(61, false); }), "");
    EXPECT_EQ(ts().messages().size(), 3u);
}

// The design flag hands the layout of the voucher's pay method and the session's language to the
// browser instead of printing.
TEST_P(VoucherReceiptTest, DesignOffersTheLayout) {
    addVoucher({0, 70, 1, "10"});
    m().IsRTL = false;
    EXPECT_EQ(printed([] { PrintRep402(70, true); }), "");
    std::string ops;
    for (const web::Json& op : ts().sent()) ops += op.dump();
    EXPECT_NE(ops.find("402-2_e.fr3"), std::string::npos) << ops;
}

// The cashier's box movements: the amount in figures and in words from the credit of a deposit and
// the debit of a draw, the cashier, the payee on the cheque and card draws (the card draw on its
// layout "468"), the cancelled mark of a deleted voucher, and the Hijri date only when the setting
// asks for it.
TEST_P(VoucherReceiptTest, BoxReceiptsPrintTheirVoucher) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    struct Case {
        Voucher v;
        const char *arabic, *english;  // the title
        bool payee;
    } cases[] = {
        {{3, 81, 0, "250.50", "0", 0}, "إيداعنقدي", "CASHDEPOSIT", false},
        {{4, 82, 0, "0", "250.50", 0}, "سحبنقدي", "CASHDRAW", false},
        {{9, 83, 1, "0", "250.50", 0}, "سحببشيك", "CHEQUEDRAW", true},
        {{10, 84, 2, "0", "250.50", 0}, "سحبببطاقةائتمان", "CREDITCARDDRAW", true},
        {{7, 85, 0, "250.50", "0", 0}, "إيداعصندوقالتأمين", "INSURANCEDEPOSIT", false},
        {{8, 86, 0, "0", "250.50", 0}, "سحبصندوقالتأمين", "INSURANCEDRAW", false},
    };
    for (const Case& c : cases) addVoucher(c.v);
    exec("UPDATE Vouchers SET Deleted = 1 WHERE Voucher_id = 82");
    for (bool arabic : {true, false}) {
        m().IsRTL = arabic;
        m().SetupData.ShowHijriInReport = arabic;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.v.type) + (arabic ? " Arabic" : " English"));
            const std::string text = printed([&] { EXPECT_TRUE(PrintVoucherReceipt(c.v.type, c.v.id, false)); });
            // pdftotext takes the Arabic lam-alef of "riyals" apart, so the Arabic words are checked up to it.
            const std::string spelled = arabic ? "فقطمائتانوخمسون" : "ONLYTwoHundredsAndFiftyReyalandFiftyHalala";
            for (const std::string& w : {std::string(arabic ? c.arabic : c.english), std::to_string(c.v.id),
                                         std::string("250.50"), spelled, std::string("cashier1"),
                                         std::string("Rentpayment"), std::string(arabic ? "2024-03-10" : "10-03-2024")})
                EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
            EXPECT_EQ(text.find("MohammedAbdullah") != std::string::npos, c.payee) << text;
            EXPECT_EQ(text.find(arabic ? "ملغى" : "CANCELLED") != std::string::npos, c.v.id == 82) << text;
            // 1445-08-29: shown in the Arabic session (setting on), not in the English one (off).
            EXPECT_EQ(text.find(arabic ? "1445-08-29" : "Hijri") != std::string::npos, arabic) << text;
        }
    }
    EXPECT_TRUE(ts().messages().empty());
    m().IsRTL = false;
    EXPECT_NE(printed([] { PrintRep413(83); }).find("CHQ-778"), std::string::npos);
    EXPECT_NE(printed([] { PrintRep417(84); }).find("Visa"), std::string::npos);
}

// A refused right: the insurance box receipts say so, the others print nothing and say nothing.
TEST_P(VoucherReceiptTest, BoxReceiptRefusals) {
    m().IsRTL = false;
    for (int type : {3, 4, 9, 10, 7, 8}) addVoucher({type, 90, 0, "10", "10", 0});
    struct Case {
        const char* key;
        int type;
        bool message;
    } cases[] = {{"Rep_411", 3, false},  {"Rep_412", 4, false}, {"Rep_413", 9, false},
                 {"Rep_417", 10, false}, {"Rep_440", 7, true},  {"Rep_441", 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        m().Permissions = {TzSecUsersFormPreviliges{c.key, "", "", false, true, true, true}};
        const std::size_t before = ts().messages().size();
        EXPECT_EQ(printed([&] { PrintVoucherReceipt(c.type, 90, false); }), "");
        const auto messages = ts().messages();
        ASSERT_EQ(messages.size(), before + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_EQ(messages.back(), "You do not have permission to do this task");
        }
    }
}

VW_INSTANTIATE_ENGINES(VoucherReceiptTest);
