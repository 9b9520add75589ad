// The receipt that follows a saved voucher, against a busy print gate.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "cash/cash_vouchers.h"
#include "cash/voucher_adjust.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_insurance.h"
#include "cash_fixture.h"
#include "database/schema.h"
#include "support/print_slots.h"

using namespace std::chrono_literals;

namespace {

using Values = std::vector<std::pair<std::string, db::Variant>>;

// Bill 10 (cost 250, nothing paid) with a deposit of 200 against damages of 500, and bill 11 (cost 250,
// 300 paid) for the adjustment to give 50 back; the receipts print for real, from the shipped layouts.
class ReceiptAfterSaveTest : public cashtest::CashTest {
protected:
    static void SetUpTestSuite() { registerSchemaFunctions(); }
    ReceiptAfterSaveTest() {
        exec("UPDATE Bills_a SET InsuranceCredits = 200, InsuranceDebits = 500 WHERE Bill_id = 10");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
            "VALUES (1, 11, 20240701, 14460125, 5, 250, 300)");
        SetVoucherPrinter({});
        hasLayouts_ = printtest::copyLayouts(m().FilesPath, {"402-1.fr3", "402-1_e.fr3", "406.fr3", "406_e.fr3",
                                                             "443-1.fr3", "443-1_e.fr3", "411.fr3", "411_e.fr3"});
    }
    void SetUp() override {
        if (!hasLayouts_) GTEST_SKIP() << "VW_SOURCE_DIR is not set";
    }

    // Saves the shown form F with the values; true when it closed.
    template <class F>
    bool save(const Values& values) {
        F* f = shown<F>();
        if (!f) return false;
        ts().run([&] {
            if (!f->db.editing()) f->db.edit();
            for (const auto& [field, value] : values) f->db.setField(field, value);
        });
        ts().click(f->btnSave);
        return shown<F>() == nullptr;
    }
    bool collect() {
        ts().run([] { OpenVoucherCollect({}, 0, db::Currency::fromInt(10), {}); });
        return save<TVoucherCollect>({{"Credits", 20}});
    }
    int pdfs() { return printtest::pdfCount(ts().session().folder()); }
    // The boxes of the print gate's refusals and of a late receipt.
    std::vector<std::string> gateMessages() {
        std::vector<std::string> out;
        for (const std::string& text : ts().messages())
            if (text.find("report") != std::string::npos || text.find("server") != std::string::npos)
                out.push_back(text);
        return out;
    }
    long long ofType(int type) { return count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = ?", {type}); }

    // The prints other desks hold.
    std::vector<std::unique_ptr<TReportSlot>> held;
    void hold(int user, TPrintKind kind = TPrintKind::Long) {
        held.push_back(std::make_unique<TReportSlot>(m().CurrentHotelID, user, kind));
    }

private:
    bool hasLayouts_ = false;
};

}  // namespace

// Neither another desk of the same account nor the long prints keep the receipt of a saved payment from
// its slot, and when every slot is busy it waits its turn: the payment is stored once, its receipt
// prints and the form closes without a word.
TEST_P(ReceiptAfterSaveTest, TheReceiptAfterASaveTakesItsTurnAndPrints) {
    const int user = m().CurrentUserID();
    {
        SCOPED_TRACE("another desk of the account prints");
        hold(user);
        EXPECT_TRUE(collect()) << lastMessage();
        EXPECT_EQ(pdfs(), 1);
        EXPECT_EQ(gateMessages(), std::vector<std::string>{});
        held.clear();
    }
    printtest::GateSettings gate(2, 10min);
    {
        SCOPED_TRACE("the long prints fill the server");
        hold(901);
        hold(902);
        EXPECT_TRUE(collect()) << lastMessage();
        EXPECT_EQ(pdfs(), 2);
        EXPECT_EQ(gateMessages(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("every slot is busy until another desk's receipt is out");
        hold(903, TPrintKind::Short);
        std::thread other([this] {
            TReportSlot::AwaitWaitingPrint();
            held.back().reset();
        });
        EXPECT_TRUE(collect()) << lastMessage();
        other.join();
        EXPECT_EQ(pdfs(), 3);
        EXPECT_EQ(gateMessages(), std::vector<std::string>{});
    }
    EXPECT_EQ(ofType(0), 3);
}

// A receipt that finds no slot within its wait leaves the payment saved once and the form closed, and
// the clerk reads that it is saved and where to print it again, for every form that prints after a save.
TEST_P(ReceiptAfterSaveTest, AReceiptThatFindsNoSlotInTimeSaysThePaymentIsSavedAndWhereToPrintIt) {
    printtest::GateSettings gate(1, 0ms);
    hold(901);
    hold(902, TPrintKind::Short);
    struct Case {
        const char* name;
        int type;
        std::function<bool()> save;
    };
    const std::vector<Case> cases{
        {"collection", 0, [this] { return collect(); }},
        {"adjustment", 2,
         [this] {
             ts().run([] { OpenVoucherAdjust(0, db::Currency::fromInt(11)); });
             return save<TVoucherAdjust>({});
         }},
        {"insurance collection", 5,
         [this] {
             ts().run([] { OpenVoucherInsurCollect(0, db::Currency::fromInt(10), {}); });
             return save<TVoucherInsurCollect>({{"Credits", 100}});
         }},
        {"cash deposit", 3,
         [this] {
             ts().run([] { OpenCashDeposit(0); });
             return save<TCashVoucherForm>({{"Credits", 100}});
         }},
    };
    for (const bool arabic : {false, true}) {
        m().IsRTL = arabic;
        ts().run([&] { ts().session().setArabic(arabic); });
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (arabic ? ", Arabic" : ", English"));
            exec("DELETE FROM Vouchers");
            exec("UPDATE Bills_a SET Credits = 300 WHERE Bill_id = 11");
            EXPECT_TRUE(c.save()) << lastMessage();
            EXPECT_EQ(ofType(c.type), 1);
            const std::string no =
                scalar("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = ?", {c.type}).toString();
            EXPECT_EQ(lastMessage(),
                      arabic ? "تم حفظ الدفعة بالسند رقم " + no +
                                   "، لكن الخادم مشغول الآن فلم يطبع إيصالها. اطبعه مرة أخرى من بحث السندات أو الصندوق."
                             : "The payment is saved as voucher no. " + no +
                                   ", but the server is too busy to print its receipt now. Print it again from Search "
                                   "Vouchers or the Cash book.");
            EXPECT_EQ(pdfs(), 0);
        }
    }
}

VW_INSTANTIATE_ENGINES(ReceiptAfterSaveTest);
