#pragma once

// Telephone charges of a stay. Guests' calls are recorded by a separate call-accounting product in a
// database of its own (the setting TelvarinPath names it: an SQLite file here, opened on the
// session's connection conComm). When the setting LinkToTelvarin is on, the front office counts the
// calls made from a unit's extensions during a stay row, prices them by the product's own options and
// costing rules, books their total as one service row of the bill and, at check-out, stamps the calls
// with the bill number.
//
// A call is charged once: the charge of a stay row is the price of its calls not yet stamped with a
// bill (Invoice_id 0 or null); pricing a call writes its Cost back but never takes a bill's stamp off
// it. The product's database is not ours: nothing here creates or changes its tables; only the Cost
// and Invoice_id of Calls are written. The product's fixed database password of its own file format
// has no meaning for the SQLite stand-in.
//
// The call-accounting product keeps in its database:
//   Calls (Call_id, Call_type, Call_date, Trunk, Ext, Duration, Phone, Call_key, Acc_code, Code_a,
//          Code_b, Tariff, Tariff_Type, Cost, Invoice_id)
//   Options (Option_name, User_id, Option_data)       the product's options, per user (0 for all)
//   Table_04 (three columns, then 13 active flags, 13 operators, 13 first values, 13 second values,
//             the action type and the action value; and the columns Active and Priority)
//   Table_01 (Key_id, Group_id, Name_a, Name_e)        keys and their groups, when the product has it

#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/db/variant.h"

class TUniMainModule;

// --- Pricing a call ------------------------------------------------------------------------------------

// One call as it is priced.
struct TCallInfoRec {
    int Call_type = 0;  // 1 and 2 are free; 3, 4 and 5 are priced by the option sets 1, 2 and 3
    db::DateTime Call_date;
    int Trunk = 0;
    int Ext = 0;
    int Duration = 0;  // seconds; less the free time once priced
    std::string Phone;
    int Call_key = 0;  // also the key whose group the key-group condition tests
    int Acc_code = 0;
    std::string Code_a, Code_b;
    db::Currency Tariff;  // price of one unit; changed by a matching rule
    int Tariff_Type = 0;  // 1: one unit whatever the length; 2: the tariff is the price
    int Units = 0;        // computed
};

// One option set of the product: how a call's length becomes charge units.
struct TCommOptionSet {
    int BaseTime = 60;   // seconds of one unit
    int IgnoreTime = 0;  // calls this long or shorter cost nothing
    int FreeTime = 0;    // seconds taken off every call before counting
    int NextCall = 1;    // seconds of a started unit from which it counts whole
    db::Currency MinCharge = db::Currency::fromInt(1);
    db::Currency ExtraCost{};     // added to every call
    db::Currency ExtraPercent{};  // added as a percentage when ExtraCost is not above 0
    bool CostPerSec = false;      // priced per second instead of per unit
};

// The product's options of user 0 that the pricing uses; every row read is kept for ReadCommOption.
struct TCommOptions {
    std::array<TCommOptionSet, 3> Option;  // "Option[1]" to "Option[3]"
    int Rounding = 0;                      // rounding mode of a total (RoundCallsCost)
    // (user id, upper-cased option name) -> Option_data
    std::map<std::pair<int, std::string>, std::string> Rows;
};

// The conditions of a costing rule, in their order.
enum TCostingConditionKind : int {
    ccDate = 0,  // the date of Call_date
    ccTime,      // the time of day of Call_date
    ccCallType,
    ccCallKey,
    ccPhone,     // first 10 characters
    ccDuration,  // after the free time
    ccTrunk,
    ccExt,
    ccAccCode,
    ccCodeA,     // first 10 characters
    ccCodeB,     // first 10 characters
    ccKeyGroup,  // Group_id of the call's key in Table_01
    ccWeekDay,   // Saturday 1 ... Friday 7
    ccConditionCount
};

// Operators: the call's value stands on the left.
enum TCostingOperator : int {
    coEqual = 1,
    coNotEqual = 2,
    coBetween = 3,  // both ends included
    coGreater = 4,
    coGreaterOrEqual = 5,
    coLess = 6,
    coLessOrEqual = 7,
};

struct TCostingCondition {
    bool Active = false;
    int Operator = 0;
    // A date-time for the date and time conditions, a whole number or a text (10 characters at
    // most) for the others.
    db::Variant Value1, Value2;
};

// One active row of Table_04.
struct TCostingRule {
    std::array<TCostingCondition, ccConditionCount> Conditions;
    int ActionType = 0;  // 1: tariff × (1 + value / 100); 2: tariff + value; 3: the value; else none
    db::Currency ActionValue;
};

// What a session keeps of the product's settings: read once, on first need.
struct TCommCosting {
    TCommOptions Options;
    std::vector<TCostingRule> Rules;  // in the order of Priority
    std::map<int, int> KeyGroups;     // Table_01: Key_id -> Group_id
    bool OptionsLoaded = false;
    bool RulesLoaded = false;
};

// The condition tests. An operator outside 1..7 fails.
// Dates compare by the date alone; a range given high end first is taken the other way round.
bool TestDateCondition(int op, const db::DateTime& v, const db::DateTime& a, const db::DateTime& b);
// Times compare by the time of day; a range whose start is not before its end runs across midnight.
bool TestTimeCondition(int op, const db::DateTime& v, const db::DateTime& a, const db::DateTime& b);
bool TestIntCondition(int op, long long v, long long a, long long b);
// ASCII letters without regard to case.
bool TestTextCondition(int op, std::string_view v, std::string_view a, std::string_view b);

// The price of one call by the options and the rules (the first rule whose active conditions all hold
// changes the tariff). Call types 1 and 2 cost 0; a Tariff_Type of 2 costs the tariff. A call type
// without an option set (other than 3 to 5) costs 0 unless its Tariff_Type is 2. Pure: the session's
// GetCallCost loads the rules and refuses an empty rule list first.
db::Currency PriceCall(const TCommCosting& costing, TCallInfoRec& call);

// A total by the product's rounding mode: 0 as it is, 1 the whole part, 2 up or down to a half
// (a fraction below .5 becomes .5, above it the next whole), 3 up to a whole, 4 down to the whole
// below .5 and up above it (.5 stays). Another mode leaves the total as it is.
db::Currency RoundCallsCost(int mode, db::Currency v);

// --- Session operations --------------------------------------------------------------------------------

// Opens conComm on the call-accounting file when it is not open (a relative path is taken from the
// start folder); the file must exist. Raises db::Error.
void OpenCommConnection(TUniMainModule& m, std::string_view path);
void CloseCommConnection(TUniMainModule& m);

// The options (once per session); rows that cannot be read leave the defaults.
void LoadCommOptions(TUniMainModule& m);
// One option's text for a user: the row's Option_data, or the default.
std::string ReadCommOption(TUniMainModule& m, std::string_view key, std::string_view defaultValue, int userId = 0);
// The options and the rules when they are not loaded yet and conComm is open. When the rules cannot
// be read (a box says why) they stay unloaded and the next call tries again.
void LoadCostingRules(TUniMainModule& m);
// The price of one call. An empty rule list shows "لم يتم تعريف بنود حساب التكلفة." and raises
// (the operation pricing the call fails).
db::Currency GetCallCost(TUniMainModule& m, TCallInfoRec& call);

// The cost pass over the calls of a criterion (a condition on Calls with "?" placeholders and its
// values): each call priced, its Cost written back when asked (and, for an invoiceId other than 0,
// its Invoice_id), the total rounded by the product's mode and then to a whole amount (ties to even).
// Closes conComm afterwards. An empty criterion gives 0. Raises on errors.
db::Currency CalcCallsCost(TUniMainModule& m, int hotelId, const db::Statement& criteria, bool writeBack,
                           db::Currency invoiceId);

// The calls criterion of a stay row: its unit's extensions (Units.Phone_ext: numbers and ranges
// "104-106" separated by blanks) and its window, from its moment in to its moment out when it is
// checked out, else to DayEnd of its Date_out, both ends included. A unit without extensions gives
// "(1=2)". On a failure the criterion is left as it was, the error kept in LastErrorMsg and logged
// "GetExtList:".
void GetExtList(TUniMainModule& m, int hotelId, int rowId, db::Currency billId, int userId, db::Statement& criteria);
// The calls of the stay row not yet stamped with a bill; 0 when LinkToTelvarin is off or on a failure
// ("GetCallsCount:").
int GetCallsCount(TUniMainModule& m, int hotelId, int rowId, db::Currency billId, int userId);
// The charge of the stay row's calls not yet stamped with a bill, in whole units; 0 when
// LinkToTelvarin is off or on a failure ("GetPhoneCost:"). count is not used.
db::Currency GetPhoneCost(TUniMainModule& m, int hotelId, int rowId, db::Currency billId, int count, int userId);
// Books the charge of the stay row as one service row of the bill (service 1, Qty 1) when it has
// calls not yet stamped; nothing when LinkToTelvarin is off. Failures: "AddPhoneCost:".
void AddPhoneCost(TUniMainModule& m, int hotelId, int rowId, db::Currency billId, int serviceDate, int serviceTime,
                  int userId);
// Stamps every call of the stay row's window with the bill (check-out, change of room); nothing when
// LinkToTelvarin is off. Failures: "UpdateTelvarinCalls:".
void UpdateTelvarinCalls(TUniMainModule& m, int hotelId, int rowId, db::Currency billId, int userId);

// The calls of a criterion (opens conComm on TelvarinPath). Raises.
int CountCalls(TUniMainModule& m, int hotelId, const db::Statement& criteria);
// Stamps the calls of a criterion with an invoice id. Raises.
void SetCallsInvoice(TUniMainModule& m, int hotelId, const db::Statement& criteria, db::Currency invoiceId);
