/*
 * Feeds PlanGroupNetting a table of bill lists, with no database behind it, and compares the moves
 * it returns, turned into text, with the expected ones.
 */
#include "cash/group_netting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using db::Currency;

// The surplus of a customer's bill goes to the same customer's owing bills only, in bill order, as far
// as either goes; each customer's sum is kept.
TEST(GroupNettingPlan, EachCustomersSurplusGoesToHisOwnOwingBills) {
    // Negative dues mark an over-paid bill: -230 has 230 to give away, while 150 can take up to
    // 150.
    auto bill = [](int id, int cust, int dues) {
        return TGroupBillDues{Currency::fromInt(id), Currency::fromInt(cust), Currency::fromInt(dues)};
    };
    // As text, "1>3:150", a failed comparison prints readable moves.
    auto move = [](int from, int to, int amount) {
        return std::to_string(from) + ">" + std::to_string(to) + ":" + std::to_string(amount);
    };
    struct Case {
        const char* name;
        std::vector<TGroupBillDues> bills;
        // Order matters, since the lists are compared whole. In "owing on the whole" bill 1 gives
        // 90 to bill 2 and its remaining 140 to bill 3, which still owes 90.
        std::vector<std::string> moves;
    } cases[] = {
        {"the walk", {bill(1, 9, -230), bill(2, 9, -230), bill(3, 9, 150)}, {move(1, 3, 150)}},
        {"owing on the whole", {bill(1, 9, -230), bill(2, 9, 90), bill(3, 9, 230)}, {move(1, 2, 90), move(1, 3, 140)}},
        {"one surplus over two bills",
         {bill(1, 9, 50), bill(2, 9, -70), bill(3, 9, 40)},
         {move(2, 1, 50), move(2, 3, 20)}},
        {"another customer's surplus stays his", {bill(1, 9, 100), bill(2, 8, -100), bill(3, 8, 30)}, {move(2, 3, 30)}},
        {"nothing over-paid", {bill(1, 9, 100), bill(2, 9, 0)}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const TGroupNettingMove& mv : PlanGroupNetting(c.bills))
            got.push_back(move(static_cast<int>(mv.From.truncated()), static_cast<int>(mv.To.truncated()),
                               static_cast<int>(mv.Amount.truncated())));
        EXPECT_EQ(got, c.moves) << c.name;
    }
}

}  // namespace
