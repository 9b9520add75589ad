#include "checkout/checkout_form.h"

#include <gtest/gtest.h>

#include "../shell/master_fixture.h"
#include "board/master_layout.h"
#include "board/rent_form.h"
#include "board/rent_services.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_outlay.h"
#include "checkout/checkout_forms.h"
#include "database/schema.h"
#include "foundation/einvoice_qr.h"
#include "integrations/email_sender.h"
#include "platform/report/errors.h"
#include "platform/report/report.h"
#include "platform/web/grid.h"
#include "reports/invoice_prints.h"
#include "session/balance_texts.h"
#include "session/bill_figures.h"
#include "session/ledgers.h"
#include "session/tax_split.h"
#include "shell/main_form.h"
#include "support/print_slots.h"
#include "support/qr_items.h"

using db::Currency;
using sessiontest::money;

namespace {

// The board of hotel 1 at 09:05 on 1 July 2024: unit 102 rented on bill 600 to guest 9 from 29 June,
// three days at 100 and 15 % tax; 100 paid.
class CheckOutFormTest : public mastertest::MasterFormTest {
protected:
    // The invoice's dates come from a stored routine, which the program registers at start.
    static void SetUpTestSuite() { registerSchemaFunctions(); }
    CheckOutFormTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        m().SetupData.AutoPreparing = true;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'مفرد', 'Single', 0, 2)");
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, "
            "Bill_id, Row_id) VALUES (1, '102', 1, 1, 1, 2, 4, 4, 600, 1)");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Phone_1) VALUES (1, 9, 'Guest', '0501')");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
            "VALUES (1, 600, 20240629, 0, 9, 345, 0)");
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
            "Rate_type, Rate, Freq, Cost, Checked_out, RentedCapacity, Calc_First_Day, Calc_last_Day) "
            "VALUES (1, 600, 1, 9, '102', 20240629, 20240702, 1500, 1200, 0, 100, 3, 300, 0, 1, 1, 1)");
        pay(Currency::fromInt(100));
        SetVoucherPrinter([this](int type, int id, bool) { receipts_.push_back({type, id}); });
        RegisterRoomBoard();
        RegisterCheckOutForms();
        ts().run([] { MainForm().show(); });
    }
    ~CheckOutFormTest() override {
        SetVoucherPrinter({});
        for (const char* item : {"opCheckOut", "AskCheckOutOrExtend"}) SetUnitMenuAction(item, {});
    }

    void pay(Currency amount) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, "
            "Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) "
            "VALUES (1, 0, (SELECT COALESCE(MAX(Voucher_id), 0) + 1 FROM Vouchers), 20240629, 9, 600, 0, ?, 2, 1, 0, "
            "0, 0)",
            {amount});
    }
    TCheckOut* openCheckOut() {
        TMasterLayout* b = nullptr;
        ts().run([&] {
            if (!MainForm().Board()) MainForm().CreateBoard(false);
            b = dynamic_cast<TMasterLayout*>(MainForm().Board());
        });
        ts().fire(*dynamic_cast<TVireltanUnit*>(b->FindUnit("102")), "contextmenu", {{"x", 1}, {"y", 1}});
        ts().click(b->opMenu.get<web::MenuItem>("opCheckOut"));
        return shown<TCheckOut>();
    }
    bool stayOpen() { return conn().scalar("SELECT Checked_out FROM Bills_b WHERE Bill_id = 600").toInt() == 0; }
    Currency billDues() { return scalar("SELECT Total_cost - Credits FROM Bills_a WHERE Bill_id = 600").toCurrency(); }
    // The guest's balance as the ledger leaves it in the customer's row.
    Currency ledger() { return scalar("SELECT Debits - Credits FROM Customers WHERE Cust_id = 9").toCurrency(); }

    std::vector<std::pair<int, int>> receipts_;
};

// The stay's dates on the form are in the session's one date form (dashes, day first in English,
// year first in Arabic), as the grids and the board show them; the form used to show "01/07/2024".
TEST_P(CheckOutFormTest, StayDatesShowInTheSessionsDateForm) {
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        TCheckOut* f = openCheckOut();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->xDate_in.text(), arabic ? "2024-06-29" : "29-06-2024");
        EXPECT_EQ(f->lblDate_out.caption(), arabic ? "2024-07-01" : "01-07-2024");
        ts().click(f->btnCancel);
    }
}

// The clerk checks the guest out this morning, a day before the booking ends: the two days used are
// charged (as the closed bill is priced), the rest is paid through the collection voucher the check-out opens, its
// receipt prints and the stay, the bill and the unit close.
TEST_P(CheckOutFormTest, TheRestIsPaidThroughTheVoucherThatClosesTheStay) {
    TCheckOut* f = openCheckOut();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xUnit_id.text(), "102");
    EXPECT_EQ(f->xCustName.text(), "Guest");
    EXPECT_EQ(f->lblDate_out.caption(), "01-07-2024");
    EXPECT_TRUE(f->btnOk.enabled());
    // Two days at 100 with 15 % tax, 100 paid.
    EXPECT_EQ(f->xTotalDue_.caption(), "130.00");
    EXPECT_EQ(f->xLabel13.caption(), "Dues :");

    ts().click(f->btnOk);
    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr) << "the dues open the collection voucher";
    EXPECT_EQ(v->xCredits.currency(), Currency::fromInt(130));
    EXPECT_TRUE(stayOpen()) << "nothing is closed before the money is taken";

    // Less than the dues is refused without the setting that allows dues; the full amount closes.
    ts().type(v->xCredits, "100").click(v->btnSave);
    EXPECT_TRUE(stayOpen());
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Vouchers").toInt(), 1);
    ts().type(v->xCredits, "130").click(v->btnSave);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
    EXPECT_FALSE(stayOpen());
    EXPECT_EQ(shown<TCheckOut>(), nullptr) << "the form closes with the stay";
    ASSERT_EQ(receipts_.size(), 1u);
    EXPECT_EQ(receipts_[0].first, 0);
    EXPECT_EQ(conn().scalar("SELECT Status_id FROM Units WHERE Unit_id = '102'").toInt(), 3) << "preparing";
    EXPECT_EQ(conn().scalar("SELECT Total_cost - Credits FROM Bills_a WHERE Bill_id = 600").toCurrency(), Currency())
        << "nothing is left on the bill";
}

// The voucher the check-out opens asks what the check-out leaves, and shows the balances it leaves:
// the bill priced for the two days used (230 less the 100 paid), the guest's balance moved by as
// much as the bill's total falls from the three days booked (345).
TEST_P(CheckOutFormTest, TheVoucherShowsTheBalancesTheCheckOutLeaves) {
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        const Currency guest = ledger();
        TCheckOut* f = openCheckOut();
        ASSERT_NE(f, nullptr);
        ts().click(f->btnOk);
        TVoucherCollect* v = shown<TVoucherCollect>();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->xCredits.currency(), Currency::fromInt(130));
        EXPECT_EQ(v->xBill_dues.text(), BalanceText(Currency::fromInt(130), arabic));
        EXPECT_EQ(v->xCustBalance.text(), BalanceText(guest - Currency::fromInt(115), arabic));
        EXPECT_EQ(billDues(), Currency::fromInt(245)) << "nothing is written before the money is taken";
        ts().click(v->btnClose);
        ts().click(shown<TCheckOut>()->btnClose);
    }
}

TEST_P(CheckOutFormTest, LeavingTheVoucherLeavesTheStayOpenUnlessDuesAreAllowed) {
    for (bool allowDues : {false, true}) {
        SCOPED_TRACE(allowDues ? "AllowDues" : "no dues");
        m().SetupData.AllowDues = allowDues;
        TCheckOut* f = openCheckOut();
        ASSERT_NE(f, nullptr);
        ts().click(f->btnOk);
        TVoucherCollect* v = shown<TVoucherCollect>();
        ASSERT_NE(v, nullptr);
        ts().click(v->btnClose);
        EXPECT_EQ(stayOpen(), !allowDues);
        if (!allowDues) {
            ASSERT_FALSE(ts().messages().empty());
            EXPECT_EQ(ts().messages().back(), "Cannot do checkout with remaining dues on customer ");
            EXPECT_EQ(conn().scalar("SELECT Date_out FROM Bills_b WHERE Bill_id = 600").toInt(), 20240702)
                << "nothing of the check-out was written";
            ASSERT_NE(shown<TCheckOut>(), nullptr) << "the form stays for another try";
            ts().click(shown<TCheckOut>()->btnClose);
        }
    }
}

// The receipt and the invoice handed over at a check-out wait their turn for a print slot. When the
// server has none for them in time, the payment is saved once, the stay closes and the form with it,
// and the clerk reads what is saved and where to print each again.
TEST_P(CheckOutFormTest, AReceiptAndInvoiceThatFindNoSlotInTimeLeaveTheStayClosedAndSaySo) {
    if (!printtest::copyLayouts(m().FilesPath, {"402-1.fr3", "402-1_e.fr3", "467.fr3", "467_e.fr3"}))
        GTEST_SKIP() << "VW_SOURCE_DIR is not set";
    exec("ALTER TABLE Customers ADD VAT_NO VARCHAR(50)");  // the invoice reads it; an upgrade adds it
    SetVoucherPrinter({});
    printtest::GateSettings gate(1, std::chrono::milliseconds(0));
    TReportSlot list(1, 901), receipt(1, 902, TPrintKind::Short);  // other desks' prints
    TCheckOut* f = openCheckOut();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnOk);
    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr);
    ts().type(v->xCredits, "130").click(v->btnSave);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
    EXPECT_EQ(shown<TCheckOut>(), nullptr) << "the form closes with the stay";
    EXPECT_FALSE(stayOpen());
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Vouchers").toInt(), 2) << "the payment is stored once";
    EXPECT_EQ(printtest::pdfCount(ts().session().folder()), 0);
    const std::string no = conn().scalar("SELECT MAX(Voucher_id) FROM Vouchers").toString();
    EXPECT_EQ(ts().messages(),
              (std::vector<std::string>{"The payment is saved as voucher no. " + no +
                                            ", but the server is too busy to print its receipt now. Print it again "
                                            "from Search Vouchers or the Cash book.",
                                        "The guest is checked out. \nThe server is too busy to print invoice no. 600 "
                                        "now. Print it again from Search Invoices."}));
}

// An invoice that fails to print for another reason than a busy server (here its file cannot be
// written) leaves the stay closed, and the clerk of an Arabic session reads in Arabic which print
// failed, why, and where to print it again.
TEST_P(CheckOutFormTest, AnInvoiceThatCannotBePrintedIsToldInTheSessionsLanguage) {
    if (!printtest::copyLayouts(m().FilesPath, {"467.fr3", "467_e.fr3"})) GTEST_SKIP() << "VW_SOURCE_DIR is not set";
    exec("ALTER TABLE Customers ADD VAT_NO VARCHAR(50)");  // the invoice reads it; an upgrade adds it
    pay(Currency::fromInt(130));
    struct FailingGate {
        FailingGate() {
            report::setPrintGate(
                []() -> std::shared_ptr<const void> { throw report::Error("Can't write report file: out of space"); });
        }
        ~FailingGate() {
            report::setPrintGate([] { return TakePrintSlot(); });
        }
    } gate;
    m().IsRTL = true;
    ts().run([&] { ts().session().setArabic(true); });
    TCheckOut* f = openCheckOut();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnOk);
    EXPECT_FALSE(stayOpen());
    EXPECT_EQ(shown<TCheckOut>(), nullptr);
    EXPECT_EQ(printtest::pdfCount(ts().session().folder()), 0);
    ASSERT_FALSE(ts().messages().empty());
    EXPECT_EQ(ts().messages().back(),
              "تمت مغادرة النزيل. \nتعذرت طباعة الفاتورة رقم 600 (Can't write report file: out of space). اطبعها مرة "
              "أخرى من بحث الفواتير.");
}

// With nothing to pay the stay closes at once; a mail that cannot be sent is reported and undoes
// nothing.
TEST_P(CheckOutFormTest, AFailingNoticeIsReportedAndTheStayStaysClosed) {
    pay(Currency::fromInt(130));
    TAppSetupDataRec& s = m().SetupData;
    s.AllowMailSender = s.Mail.SendMfterCheckout = true;
    s.Mail.ManagerEmails = "boss@example.com";
    const TMailSenderFactory previous =
        SetMailSenderFactory([]() -> std::unique_ptr<IMailSender> { throw EMailSenderError("no mail component"); });
    TCheckOut* f = openCheckOut();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xTotalDue_.caption(), "0.00");
    ts().click(f->btnOk);
    SetMailSenderFactory(previous);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
    EXPECT_FALSE(stayOpen());
    EXPECT_EQ(shown<TCheckOut>(), nullptr);
    ASSERT_FALSE(ts().messages().empty());
    const std::string last = ts().messages().back();
    EXPECT_NE(last.find("The guest is checked out."), std::string::npos) << last;
    EXPECT_NE(last.find("no mail component"), std::string::npos) << last;
}

// The discount is whole halalas from 0 to what the stay charges before its taxes, here the two days' 200.
// Anything else, typed with the click on Ok, is refused naming the box in the session's language, and the
// check-out does not run: no voucher opens and nothing is stored. The whole 200 leaves every tax at 0.00,
// and Ok then pays the 100 paid back.
TEST_P(CheckOutFormTest, TheDiscountIsWholeHalalasUpToTheRentAndServices) {
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        ts().run([&] { ts().session().setArabic(arabic); });
        TCheckOut* f = openCheckOut();
        ASSERT_NE(f, nullptr);
        const std::string range[] = {"The value of \"Discount :\" must be between 0 and 200.",
                                     "يجب أن تكون قيمة \"الخصم :\" بين 0 و 200."};
        const struct {
            const char* typed;
            std::string english, arabic;
        } refused[] = {
            {"5000", range[0], range[1]},
            {"200.01", range[0], range[1]},
            {"-50", range[0], range[1]},
            {"10,00", "\"Discount\" takes a number: \"10,00\" was not taken.",
             "\"الخصم\" يقبل رقماً: لم تُقبل القيمة \"10,00\"."},
            {"10.005", "\"Discount\" takes at most two decimals (halalas): 10.005 cannot be kept. Correct the amount.",
             "\"الخصم\" يقبل منزلتين عشريتين على الأكثر (هللات): لا يمكن حفظ 10.005. صحّح المبلغ."},
        };
        for (const auto& r : refused) {
            SCOPED_TRACE(r.typed);
            ts().type(f->edDisc, r.typed).click(f->btnOk);
            EXPECT_EQ(lastMessage(), arabic ? r.arabic : r.english);
            EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
            EXPECT_EQ(shown<TVoucherOutlay>(), nullptr);
            EXPECT_TRUE(stayOpen());
            EXPECT_EQ(billDues(), Currency::fromInt(245));
            EXPECT_TRUE(scalar("SELECT Special_disc FROM Bills_a WHERE Bill_id = 600").toCurrency().isZero());
            EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers"), 1);
        }
        ts().type(f->edDisc, "200").fire(f->edDisc, "change");
        EXPECT_EQ(f->xTotalCost_a_.caption(), "0.00");
        EXPECT_EQ(f->xAdded_Tax_amount.caption(), "0.00 : 15 %");
        EXPECT_EQ(f->xTotalDue_.caption(), "100.00");
        ts().click(f->btnOk);
        TVoucherOutlay* v = shown<TVoucherOutlay>();
        ASSERT_NE(v, nullptr) << lastMessage();
        EXPECT_EQ(v->xCredits.currency(), Currency::fromInt(100));
        ts().click(v->btnClose);
        EXPECT_TRUE(stayOpen()) << "no dues allowed: leaving the pay-back leaves the stay";
        ts().click(shown<TCheckOut>()->btnClose);
    }
}

// Where the hotel's prices include their taxes the stay's two days are 200.00 to the guest (VAT 15 %,
// municipality 2.5 %), and the Discount box takes an amount off that price, as its label says: 50 leaves
// 150.00, its taxes those of 150.00, and the box takes up to the 200.00. A hotel whose prices exclude their
// taxes keeps its discount before the taxes: 50 off the 200 leaves 150 with its taxes added.
TEST_P(CheckOutFormTest, WherePricesIncludeTheirTaxesTheDiscountComesOffWhatTheGuestPays) {
    m().SetupData.TaxbaladyPercent = money("2.5");
    const TStayPricing included{{Currency::fromInt(15), {}, money("2.5")}, true};
    struct Figures {
        const char *typed, *net, *vat, *fee, *due, *dueLabel;
    };
    const struct {
        bool included;
        const char *label, *labelA;
        std::vector<Figures> figures;
    } cases[] = {
        {true,
         "Discount with taxes :",
         "الخصم مع الضرائب :",
         {{"50", "127.66", "19.15 : 15 %", "3.19 : 2.5 %", "50.00", "Dues :"},
          {"200", "0.00", "0.00 : 15 %", "0.00 : 2.5 %", "100.00", "Pay-back :"}}},
        {false,
         "Discount :",
         "الخصم :",
         {{"50", "150.00", "22.50 : 15 %", "3.75 : 2.5 %", "76.25", "Dues :"},
          {"200", "0.00", "0.00 : 15 %", "0.00 : 2.5 %", "100.00", "Pay-back :"}}},
    };
    for (const auto& c : cases) {
        m().SetupData.RoomCost_include_taxs = c.included;
        // The row's rate stands for 100 a day in either basis.
        exec("UPDATE Bills_b SET Rate = ? WHERE Bill_id = 600",
             {c.included ? StayRate(included, Currency::fromInt(100)) : Currency::fromInt(100)});
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(std::string(c.included ? "included" : "excluded") + (arabic ? ", Arabic" : ", English"));
            m().IsRTL = arabic;
            ts().run([&] { ts().session().setArabic(arabic); });
            TCheckOut* f = openCheckOut();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->edDisc.label(), arabic ? c.labelA : c.label);
            EXPECT_EQ(f->edDisc.maximum().value_or(Currency()), Currency::fromInt(200)) << "the stay's two days";
            ts().type(f->edDisc, "200.01").fire(f->edDisc, "change");
            const std::string refused = lastMessage();
            EXPECT_NE(refused.find(arabic ? c.labelA : c.label), std::string::npos) << refused;
            EXPECT_NE(refused.find("200"), std::string::npos) << refused;
            for (const Figures& want : c.figures) {
                SCOPED_TRACE(want.typed);
                ts().type(f->edDisc, want.typed).fire(f->edDisc, "change");
                EXPECT_EQ(f->xTotalCost_a_.caption(), want.net);
                EXPECT_EQ(f->xAdded_Tax_amount.caption(), want.vat);
                EXPECT_EQ(f->xTax_Balady_amount.caption(), want.fee);
                EXPECT_EQ(f->xTotalDue_.caption(), want.due);
                if (!arabic) {
                    EXPECT_EQ(f->xLabel13.caption(), want.dueLabel);
                }
            }
            ts().click(f->btnClose);
            EXPECT_TRUE(stayOpen());
            EXPECT_TRUE(scalar("SELECT Special_disc FROM Bills_a WHERE Bill_id = 600").toCurrency().isZero());
        }
    }
}

// Every whole discount off the 200.00 a guest pays is one the hotel can give, and the check-out books it
// whole: 50 off leaves a bill of 150.00 with the taxes of 150.00, the guest's ledger at what he still owes,
// and the invoice, its before-tax lines and its e-invoice code at the same figures.
TEST_P(CheckOutFormTest, ADiscountOffWhatTheGuestPaysIsBookedWholeOnTheBillTheLedgerAndTheInvoice) {
    m().SetupData.RoomCost_include_taxs = true;
    m().SetupData.TaxbaladyPercent = money("2.5");
    const TStayPricing pricing{{Currency::fromInt(15), {}, money("2.5")}, true};
    exec("UPDATE Bills_b SET Rate = ? WHERE Bill_id = 600", {StayRate(pricing, Currency::fromInt(100))});
    ts().run([&] {
        // The stay's stored total and the 100 paid, as the check-in booked them; the bill then priced at its
        // three days of 100.00 moves the ledger with it.
        ASSERT_TRUE(DoUpdateCustLedger(m(), 2, 1, Currency::fromInt(9), 20240629, Currency::fromInt(345), {}));
        ASSERT_TRUE(DoUpdateCustLedger(m(), 2, 1, Currency::fromInt(9), 20240629, {}, Currency::fromInt(100)));
        ASSERT_TRUE(ReCalcBill(m(), 1, Currency::fromInt(600)));
    });
    TCheckOut* f = openCheckOut();
    ASSERT_NE(f, nullptr);
    // What a discount of each whole riyal leaves the guest to pay: the price less exactly that.
    for (int off = 0; off <= 200; off += 7) {
        ts().type(f->edDisc, std::to_string(off)).fire(f->edDisc, "change");
        EXPECT_EQ(f->xTotalDue_.caption(), web::fmt::moneyText((Currency::fromInt(100 - off)).abs())) << off;
    }
    ts().type(f->edDisc, "50").fire(f->edDisc, "change");
    ts().click(f->btnOk);
    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr) << lastMessage();
    EXPECT_EQ(v->xCredits.currency(), Currency::fromInt(50));
    ts().click(v->btnSave);
    EXPECT_FALSE(stayOpen());

    db::Recordset bill = conn().query(
        "SELECT Total_cost, Credits, Special_disc, Added_Tax_amount, Tax_Balady_amount FROM Bills_a WHERE Bill_id = "
        "600");
    EXPECT_EQ(bill.field("Total_cost").toCurrency(), Currency::fromInt(150));
    EXPECT_EQ(bill.field("Added_Tax_amount").toCurrency(), money("19.15"));
    EXPECT_EQ(bill.field("Tax_Balady_amount").toCurrency(), money("3.19"));
    EXPECT_EQ(bill.field("Special_disc").toCurrency(), StayRate(pricing, Currency::fromInt(50)))
        << "kept as a rate is kept";
    EXPECT_EQ(billDues(), Currency());
    EXPECT_EQ(ledger(), Currency()) << "the guest's ledger follows the bill";

    TBillFigures figures;
    ts().run([&] { figures = BillFiguresWithPendingCalls(m(), 1, Currency::fromInt(600), 0).Bill; });
    const TInvoiceTotals invoice = InvoiceTotals(figures);
    EXPECT_EQ(invoice.Total, Currency::fromInt(150));
    EXPECT_EQ(invoice.Vat, money("19.15"));
    // The invoice's before-tax lines: the rent 170.21 less the discount's 42.55 is the 127.66 taxed.
    EXPECT_EQ(figures.StayCost, money("170.21"));
    EXPECT_EQ(invoice.BeforeTaxes, money("127.66"));
    EXPECT_EQ(figures.StayCost - figures.Base, money("42.55"));
    TQrReq qr;
    qr.BillAmoun = invoice.Total;
    qr.Taxamount = invoice.Vat;
    const std::vector<std::string> tags = testsupport::qrItems(BuildQrPayload(qr));
    ASSERT_GE(tags.size(), 6u);
    EXPECT_EQ(tags[4], "150.00");
    EXPECT_EQ(tags[5], "19.15");
}

TEST_P(CheckOutFormTest, AMomentOutAfterTheServersIsRefused) {
    TCheckOut* f = openCheckOut();
    ASSERT_NE(f, nullptr);
    ts().type(f->tpTimeOut, "09:06").fire(f->tpTimeOut, "change");
    EXPECT_EQ(f->db.field("Time_out").toInt(), 906);
    ts().click(f->btnOk);
    ASSERT_FALSE(ts().messages().empty());
    EXPECT_EQ(ts().messages().back(), "Can not make future Check Out");
    EXPECT_TRUE(stayOpen());
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
}

// Another desk checked the guest out after this page drew its board, and the check-out opens on the
// stay all the same (the board's own menu looks at the unit first; the question "check out or
// extend" may have stood open meanwhile): the form says so, and the tile learns of it, so the clerk
// is not offered the closed stay again.
TEST_P(CheckOutFormTest, AStayClosedByAnotherDeskRefreshesTheStaleTile) {
    ts().run([] { MainForm().CreateBoard(false); });
    exec("UPDATE Bills_b SET Checked_out = 1 WHERE Bill_id = 600");
    exec("UPDATE Units SET Status_id = 3, Bill_id = 0, Row_id = 0, UCurrCapacity = 0 WHERE Unit_id = '102'");
    TMasterLayout* b = nullptr;
    ts().run([&] { b = dynamic_cast<TMasterLayout*>(MainForm().Board()); });
    ASSERT_NE(b, nullptr);
    auto& tile = *dynamic_cast<TVireltanUnit*>(b->FindUnit("102"));
    ASSERT_EQ(tile.Data.State().StatusID, board::scRented) << "the board is behind";
    ts().run([] { OpenCheckOut(1, Currency::fromInt(600), {}); });
    TCheckOut* f = shown<TCheckOut>();
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(ts().messages().empty());
    EXPECT_EQ(ts().messages().back(), "This stay is checked out already.");
    EXPECT_FALSE(f->btnOk.enabled());
    EXPECT_EQ(tile.Data.State().StatusID, board::scPreparing);
}

// The clerk adds a laundry service of 50 to the stay and the guest pays everything at the check-out:
// the service's tax reaches the guest's ledger with it, so that the ledger owes what the bill asks
// during the stay and nothing once the bill is paid.
TEST_P(CheckOutFormTest, AServiceAndItsTaxReachTheLedgerAndAPaidCheckOutLeavesItAtZero) {
    ts().run([&] {
        // The stay and the 100 paid, as the check-in booked them.
        ASSERT_TRUE(DoUpdateCustLedger(m(), 2, 1, Currency::fromInt(9), 20240629, Currency::fromInt(345), {}));
        ASSERT_TRUE(DoUpdateCustLedger(m(), 2, 1, Currency::fromInt(9), 20240629, {}, Currency::fromInt(100)));
    });
    exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 5, 1, 'غسيل', 'Laundry')");
    ts().run([] { OpenRentServices(Currency::fromInt(600)); });
    TRentServices* s = shown<TRentServices>();
    ASSERT_NE(s, nullptr);
    ts().click(s->btnAdd);
    ts().run([&] {
        s->ds.setField("Service_id", 1);
        s->ds.setField("Service_date", 20240630);
        s->ds.setField("Qty", Currency::fromInt(1));
        s->ds.setField("Cost", Currency::fromInt(50));
    });
    ts().click(s->btnSave);
    ASSERT_FALSE(s->ds.editing()) << lastMessage();
    // 300 and 50 with 15 % tax, 100 paid.
    EXPECT_EQ(billDues(), money("302.5"));
    EXPECT_EQ(ledger(), billDues()) << "the ledger owes what the bill asks";

    // The quantity becomes two, then the second is taken off again.
    ts().run([&] { s->ds.edit(); });
    ts().run([&] { s->ds.setField("Qty", Currency::fromInt(2)); });
    ts().click(s->btnSave);
    EXPECT_EQ(billDues(), money("360"));
    EXPECT_EQ(ledger(), billDues());
    ts().click(s->btnAdd);
    ts().run([&] {
        s->ds.setField("Service_id", 1);
        s->ds.setField("Service_date", 20240630);
        s->ds.setField("Cost", Currency::fromInt(20));
    });
    ts().click(s->btnSave);
    ts().click(s->btnDel);
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_c"), 1);
    EXPECT_EQ(billDues(), money("360"));
    EXPECT_EQ(ledger(), billDues());
    ts().click(s->btnClose);

    // Two days used and the services, 100 paid: 300 with 15 % tax less 100.
    TCheckOut* f = openCheckOut();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xTotalDue_.caption(), "245.00");
    ts().click(f->btnOk);
    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->xCredits.currency(), Currency::fromInt(245));
    ts().click(v->btnSave);
    EXPECT_FALSE(stayOpen());
    EXPECT_EQ(billDues(), Currency());
    EXPECT_EQ(ledger(), Currency()) << "a fully paid stay leaves the guest owing nothing and owed nothing";
}

// After a change of room, with a service on the first room, the summary counts the earlier room's
// rent and service too: the dues it shows are what the voucher asks.
TEST_P(CheckOutFormTest, AfterAChangeOfRoomTheSummaryAsksWhatTheVoucherAsks) {
    exec(
        "UPDATE Bills_b SET Unit_id = '101', Date_out = 20240630, Time_out = 1000, Freq = 1, Cost = 100, "
        "Checked_out = 1 WHERE Bill_id = 600");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
        "Rate_type, Rate, Freq, Cost, Checked_out, RentedCapacity, Calc_First_Day, Calc_last_Day) "
        "VALUES (1, 600, 2, 9, '102', 20240630, 20240702, 1000, 1200, 0, 100, 2, 200, 0, 1, 1, 1)");
    exec("UPDATE Units SET Row_id = 2 WHERE Unit_id = '102'");
    exec(
        "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_date, Service_time, Qty, Cost) "
        "VALUES (1, 600, 1, 20240629, 1600, 1, 50)");
    TCheckOut* f = openCheckOut();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xCurrentServices.text(), "0.00") << "the open row's own figures stay its own";
    EXPECT_EQ(f->xTotalCost_c_.caption(), "50.00");
    const std::string dues = f->xTotalDue_.caption();
    ts().click(f->btnOk);
    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(web::fmt::moneyText(v->xCredits.currency()), dues);
    ts().click(v->btnSave);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 600 AND Checked_out = 0"), 0);
    EXPECT_EQ(billDues(), Currency()) << "the amount the summary said settles the bill";
}

VW_INSTANTIATE_ENGINES(CheckOutFormTest);

}  // namespace
