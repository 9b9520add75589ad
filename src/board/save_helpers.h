#pragma once

// Helpers shared by the rent, group rent and change of room saves.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "board/rent_save.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/web/user_error.h"
#include "session/availability.h"
#include "session/bill_statements.h"
#include "session/main_module.h"

namespace board {

// The status checks of a fresh list leave out no real bill: no bill is numbered this high.
inline const db::Currency kNoBill = db::Currency::fromInt(800000);

inline db::Connection& connectionOf(TUniMainModule& m) {
    db::Connection* c = m.Conn.Connection();
    if (!c) throw web::UserError("The database connection is closed.", "الاتصال بقاعدة البيانات مغلق.");
    return *c;
}

// A bill's total as its figures stand now (0 when there is no such bill).
inline db::Currency billTotal(db::Connection& conn, int hotel, db::Currency bill) {
    return conn.scalar("SELECT Total_cost FROM Bills_a WHERE Hotel_ID = ? AND Bill_id = ?", {hotel, bill}).toCurrency();
}

// The unit marked rented with the stay row (bill, row) of the session's hotel, unless another stay holds
// it (ClaimUnit): the words of the refusal then.
inline std::optional<TUnitTaken> claimUnit(TUniMainModule& m, db::Connection& conn, const std::string& unit,
                                           db::Currency bill, int row, int persons) {
    return ClaimUnit(conn, {m.CurrentHotelID, unit, bill, bill, row, persons, m.SetupData.RoomHasSingleBillCustomer});
}

// A new bill's figures as its rent row has them.
inline TBillsaValues billFiguresOf(const TRentRow& r, int hotel, int user) {
    TBillsaValues a;
    a.HotelId = hotel;
    a.UserId = user;
    a.RentedCapacity = r.RentedCapacity;
    a.CustId = r.Cust_id;
    a.BillDate = r.Date_in;
    a.AddedTaxAmount = r.Added_Tax_amount;
    a.AddedTaxPerc = r.Added_Tax_Perc;
    a.AddedTaxAmount2 = r.Added_Tax_amount2;
    a.AddedTaxPerc2 = r.Added_Tax_Perc2;
    a.TaxBaladyAmount = r.Tax_Balady_amount;
    a.TaxBaladyPerc = r.Tax_Balady_Perc;
    return a;
}

inline std::string replaced(std::string text, std::string_view what, std::string_view with) {
    if (auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

inline TRentRefusal refusal(std::string english, std::string arabic, std::string focus = {}) {
    return {std::move(english), std::move(arabic), std::move(focus)};
}

inline constexpr const char* kResConflictE = "Exist Conflict With the Reservations of the Unit (@)";
inline constexpr const char* kResConflictA = "يوجد تعارض مع حجوزات الوحدة (@)";

// The question a stay over a unit's reservation asks before it goes on (Yes goes on); a stay may
// override a reservation only when the clerk says so.
inline bool reservationConflictAccepted(const std::function<bool(const std::string& question)>& confirm,
                                        const std::string& unit, bool arabic) {
    return confirm && confirm(replaced(arabic ? kResConflictA : kResConflictE, "@", unit));
}

}  // namespace board
