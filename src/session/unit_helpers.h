#pragma once

// Small look-ups that the rent and reservation forms make about a unit and a guest before they price
// or save a stay: a new stay row's starting rate, the links between suites, attached rooms and their
// main units, the reservation a rent came from, and the guest data the tourism platform requires.
//
// Unit ids are texts; "0" and a blank id mean "no unit", so the answer for them is the "none" value
// of each look-up. A look-up that fails answers its "none" value as well; MainDLookup keeps the error
// in the connection's ErrorMessage.

#include <string>
#include <string_view>

#include "foundation/business_days.h"
#include "platform/db/currency.h"

class TUniMainModule;
namespace db {
class Connection;
}

// The rate a new stay row starts with: the unit's own rate when a unit is given, else its unit type's,
// both of the given hotel. A suite takes its suite rate (Su_Rate_*); an attached room that is not a
// suite starts at 0 (its main unit carries the price). With UseMaxUnitPrice the maximum rate
// (RMax_*, Su_RMax_*) is taken instead. Hourly and unknown rate types, a missing row and an empty
// value give 0.
db::Currency GetUnitDefaultRate(TUniMainModule& m, int HotelId, int UnitType, int RateType, std::string_view UnitId,
                                bool IsSuite, bool IsAttachedRoom);

// Units.Is_Suite_Unit of the unit; false for a missing unit.
bool IsSuiteUnit(TUniMainModule& m, int HotelId, std::string_view UnitId);
// Another unit of the hotel names this one as its attached unit.
bool IsAttachedUnit(TUniMainModule& m, int HotelId, std::string_view UnitId);
// The unit's Attached_Unit_Id; "0" when it has none.
std::string GetAttachedUnitId(TUniMainModule& m, int HotelId, std::string_view UnitId);
// The unit whose Attached_Unit_Id is this one; "0" when none is.
std::string GetMainUnitOfAttached(TUniMainModule& m, int HotelId, std::string_view UnitId);

// The Trans_id of the session hotel's reservation (live, else backup over-booking) that was converted
// into this bill; 0 when none was, and for a bill number that is not positive.
db::Currency GetConvertedReservation(TUniMainModule& m, db::Currency BillId);

// Whether CustId names a customer of the hotel, read on the connection given (inside the caller's
// transaction where it writes): every stay is written for one, and a guest number that names none (a
// number typed that no customer has, 0, a negative one) is refused before anything is written, in the
// check-in's words (kNoSuchGuestEnglish, kNoSuchGuestArabic).
bool IsHotelCustomer(db::Connection& conn, int HotelId, db::Currency CustId);
inline constexpr std::string_view kNoSuchGuestEnglish = "Please enter correct guest information.";
inline constexpr std::string_view kNoSuchGuestArabic = "من فضلك أدخل بيانات النزيل بصورة صحيحة.";

// With the setting UseSCTH on, the guest of the session's hotel must have a gender, a birth date, a
// customer type and a purpose of visit; the first one missing ends the caller's operation with its
// box in the session's language. A guest that does not exist lacks them all.
void CheckCustomerScthFields(TUniMainModule& m, db::Currency CustId);
