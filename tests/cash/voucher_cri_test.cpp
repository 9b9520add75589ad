/*
 * Drives the voucher dialog that OpenVoucherCri shows for a TVouchers value and checks what comes
 * back through its callback. The open helper starts the dialog and lets the callback store the
 * result code and, after Ok, the voucher in the fixture; the tests work the controls and then read
 * those two fields. Both fields outlive a dialog, so returned has to be reset before the next one
 * is opened.
 */
#include "cash/voucher_cri.h"

#include <gtest/gtest.h>

#include <optional>

#include "cash_fixture.h"
#include "shell/calendar_picker.h"

using cashtest::money;

namespace {

class VoucherCriTest : public cashtest::CashTest {
protected:
    TVoucherCri* open(db::Currency credits) {
        TVouchers v;
        v.Credits = credits;
        v.Check_bank = "as given";
        v.Remarks = "rent";
        ts().run([&] {
            OpenVoucherCri(v, [this](TVoucherCri& d, int r) {
                result = r;
                // Copied only for mrOk, so an engaged optional proves that Ok was accepted, while
                // a refusal or a cancel leaves it empty.
                if (r == web::mrOk) returned = d.Voucher;
            });
        });
        return shown<TVoucherCri>();
    }
    int result = -1;
    std::optional<TVouchers> returned;
};

}  // namespace

TEST_P(VoucherCriTest, OkHandsBackTheAmountAndMethodAndKeepsTheRest) {
    TVoucherCri* d = open(money("350"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->xPayedAmount.text(), "350.00");
    EXPECT_EQ(d->xPayMethod.items().size(), 3u);
    ts().click(d->btnOk);
    ASSERT_TRUE(returned);
    EXPECT_EQ(returned->Pay_method, 0);
    EXPECT_EQ(returned->Credits, money("350"));
    // The open helper sets no hotel, so this 1 does not come from the test's own input.
    EXPECT_EQ(returned->Hotel_id, 1);
    EXPECT_EQ(returned->Remarks, "rent");

    returned.reset();
    d = open(money("350"));
    // Letters are no amount: Ok does not hand back the 350 the box showed in their place.
    ts().type(d->xPayedAmount, "abc").click(d->btnOk);
    EXPECT_FALSE(returned);
    EXPECT_EQ(lastMessage(), "\"Payed Amount\" takes a number: \"abc\" was not taken.");
    // The box is back at 350.00 after the refusal, so the second Ok succeeds without retyping.
    EXPECT_EQ(d->xPayedAmount.text(), "350.00");
    ts().click(d->btnOk);
    ASSERT_TRUE(returned);
    EXPECT_EQ(returned->Credits, money("350"));

    returned.reset();
    d = open(money("350"));
    ts().click(d->btnCancel);
    EXPECT_EQ(result, web::mrCancel);
    EXPECT_FALSE(returned);
}

TEST_P(VoucherCriTest, AChequeOrCardNeedsItsDataAndANegativeAmountIsRefused) {
    TVoucherCri* d = open(money("200"));
    ASSERT_NE(d, nullptr);
    ts().type(d->xPayedAmount, "-5").click(d->btnOk);
    EXPECT_EQ(lastMessage(), "Incorrect amount of money.");
    ts().type(d->xPayMethod, "1: Cheque").fire(d->xPayMethod, "change");
    // Only the number is given; bank and date are still missing, so a cheque number alone must not
    // pass.
    ts().type(d->xPayedAmount, "200").type(d->xCheck_id, "55").click(d->btnOk);
    EXPECT_EQ(lastMessage(), "Please enter all cheque information correctly.");
    EXPECT_FALSE(returned);

    ts().click(d->btn_Check_date);
    auto* c = &ts().form<TTUniFormCalendar>();
    ASSERT_TRUE(c->showing());
    ts().run([c] {
        c->SelectDate(20240815);
        c->close(web::mrOk);
    });
    EXPECT_EQ(d->xCheck_date.text().empty(), false);
    ts().type(d->cmdb_Bank, "1: Gulf").click(d->btnOk);
    ASSERT_TRUE(returned) << lastMessage();
    EXPECT_EQ(returned->Pay_method, 1);
    EXPECT_EQ(returned->Check_id, "55");
    EXPECT_EQ(returned->Check_date, 20240815);
    EXPECT_EQ(returned->Check_dateH, SwitchCalendarDate(20240815));
    EXPECT_EQ(returned->Bank_id, 1);
    // Choosing bank 1 sets Bank_id only; the bank text passed in by the caller survives.
    EXPECT_EQ(returned->Check_bank, "as given");

    returned.reset();
    d = open(money("200"));
    ts().type(d->xPayMethod, "2: Credit card").fire(d->xPayMethod, "change");
    ts().click(d->btnOk);
    EXPECT_EQ(lastMessage(), "Please enter credit card information correctly.");
    ts().type(d->cmdb_Cardtype, "1: Visa").click(d->btnOk);
    ASSERT_TRUE(returned);
    EXPECT_EQ(returned->Card_type, 1);
}

VW_INSTANTIATE_ENGINES(VoucherCriTest);
