/*
 * Turns stored debits and credits into one signed amount, debits less credits, and words it for
 * the screen. The database does the subtraction, on rows of the session's current hotel, and each
 * text function hands the result to BalanceText, which alone turns the sign into a word.
 * Single-row figures come through lookupMoney, while a group's is summed over its bills.
 */
#include "session/balance_texts.h"

#include <exception>

#include "foundation/safe_readers.h"
#include "platform/web/grid.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"

namespace {

db::Currency lookupMoney(TUniMainModule& m, std::string_view table, std::string_view value, std::string_view criteria,
                         const db::Params& params) {
    return VarAsCurrSafe(MainDLookup(m, table, value, criteria, params));
}

}  // namespace

std::string BalanceText(db::Currency value, bool arabic) {
    // To the halala, as every money figure of a screen: a balance under half a halala is settled.
    const db::Currency shown = value.roundHalfAway(2);
    // The sign is tested after rounding: 0.004 becomes 0.00 and falls through to the empty text,
    // while -0.005 rounds away from zero to -0.01 and counts as owed to the guest.
    if (shown < db::Currency()) return web::fmt::moneyText(shown.abs()) + " " + (arabic ? "دائن" : "Creditor");
    if (shown > db::Currency()) return web::fmt::moneyText(shown) + " " + (arabic ? "مدين" : "Debitor");
    return {};
}

db::Currency GetCustomerBalance(TUniMainModule& m, int Year, int Month, db::Currency CustId) {
    if (Year == 0 && Month == 0)
        return lookupMoney(m, "Customers", "COALESCE(Debits, 0) - COALESCE(Credits, 0)", "Hotel_id = ? AND Cust_id = ?",
                           {m.CurrentHotelID, CustId});
    // Both zero has already returned, so this catches exactly one missing: Year 2024 with Month 0
    // stops here.
    if (Year == 0 || Month == 0) {
        ShowMsg("[CustBalance]\n" + PickLangText("You can ignore both year and month or specify both of them.",
                                                 "يجب إهمال إدخال رقم العام والشهر أو إدخالهما معاً."));
        // After the box, this zero makes CustomerBalanceText return an empty text.
        return {};
    }
    return lookupMoney(m, "Cust_ledger", "COALESCE(End_debits, 0) - COALESCE(End_credits, 0)",
                       "Hotel_id = ? AND Cust_id = ? AND Year_id = ? AND Month_id = ?",
                       {m.CurrentHotelID, CustId, Year, Month});
}

std::string CustomerBalanceText(TUniMainModule& m, int Year, int Month, db::Currency CustId) {
    return BalanceText(GetCustomerBalance(m, Year, Month, CustId), m.IsRTL);
}

std::string BillBalanceText(TUniMainModule& m, db::Currency BillId) {
    if (BillId.isZero()) return {};
    return BalanceText(lookupMoney(m, "Bills_a", "COALESCE(Total_cost, 0) - COALESCE(Credits, 0)",
                                   "Hotel_id = ? AND Bill_id = ?", {m.CurrentHotelID, BillId}),
                       m.IsRTL);
}

// A group's dues are those of all its member bills, not of whichever member a look-up meets first.
std::string GroupBalanceText(TUniMainModule& m, db::Currency MainBillId) {
    if (MainBillId.isZero()) return {};
    try {
        // A null Deleted counts as not deleted, so such a bill stays in the sum.
        return BalanceText(
            MainDSum(m, "Bills_a", "COALESCE(Total_cost, 0) - COALESCE(Credits, 0)",
                     "Hotel_id = ? AND Main_Bill_id = ? AND COALESCE(Deleted, 0) = 0", {m.CurrentHotelID, MainBillId}),
            m.IsRTL);
    } catch (const std::exception&) {
        return {};
    }
}

// Reads the insurance columns alone, so the deposit stays apart from the Total_cost and Credits
// behind BillBalanceText.
std::string InsuranceBalanceText(TUniMainModule& m, db::Currency BillId) {
    if (BillId.isZero()) return {};
    return BalanceText(lookupMoney(m, "Bills_a", "COALESCE(InsuranceDebits, 0) - COALESCE(InsuranceCredits, 0)",
                                   "Hotel_id = ? AND Bill_id = ?", {m.CurrentHotelID, BillId}),
                       m.IsRTL);
}
