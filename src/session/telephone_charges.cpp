/*
 * Prices telephone calls read from the call-accounting database on conComm and books their total
 * on a bill in the session's own database on Conn. GetExtList turns a stay row into an SQL
 * condition on Calls with its values; counting, pricing and stamping run on such a condition.
 * CalcCallsCost sends each matching call through GetCallCost to PriceCall and sums the results.
 * Options and rules are cached in CommCosting, so they outlive the closing of conComm that ends a
 * pricing pass. Booking stamps no call: until UpdateTelvarinCalls runs, the same calls still count
 * as pending.
 */
#include "session/telephone_charges.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"

using db::Currency;

namespace {

constexpr std::int64_t kScale = Currency::kScale;
constexpr const char* kNoCostingRules = "لم يتم تعريف بنود حساب التكلفة.";

// a × b / d to the unit, a tie to the even unit.
std::int64_t mulDivEven(std::int64_t a, std::int64_t b, std::int64_t d) {
    if (d == 0) return 0;
    // The product of two 64-bit numbers can exceed 64 bits, so it is held in 128 bits until after
    // the division.
    const __int128 num = static_cast<__int128>(a) * b;
    __int128 q = num / d;
    __int128 r = num % d;
    if (r < 0) r = -r;
    const __int128 ad = d < 0 ? -d : d;
    // Division truncates toward zero, so a correction moves q one step away from zero. 7 / 2 gives
    // q = 3, r = 1: a tie on an odd q, so 4. 5 / 2 gives q = 2, a tie on an even q, which stays 2.
    // The sign comes from num and d because q may be 0.
    if (2 * r > ad || (2 * r == ad && q % 2 != 0)) q += (num < 0) != (d < 0) ? -1 : 1;
    return static_cast<std::int64_t>(q);
}

// amount × (1 + percent / 100) to four decimals, a tie to the even digit.
Currency addPercent(Currency amount, Currency percent) {
    // Both factors carry kScale, so it cancels and the result is again in currency units: 200 with
    // 10 percent is 200 × 110 / 100 = 220, with a single rounding at the end.
    return Currency::fromUnits(mulDivEven(amount.units(), 100 * kScale + percent.units(), 100 * kScale));
}

// Packs a date so that integer order is date order: 21 March 2024 becomes 20240321. The time of
// day is dropped.
int dateKey(const db::DateTime& d) {
    return d.year * 10000 + d.month * 100 + d.day;
}
int secondsOfDay(const db::DateTime& d) {
    return d.hour * 3600 + d.minute * 60 + d.second;
}

template <class T>
bool compareBy(int op, const T& v, const T& a, const T& b) {
    switch (op) {
        case coEqual: return v == a;
        case coNotEqual: return !(v == a);
        // The ends must come in ascending order; with a above b nothing matches. The date and time
        // tests deal with reversed ranges before they get here.
        case coBetween: return a <= v && v <= b;
        case coGreater: return v > a;
        case coGreaterOrEqual: return v >= a;
        case coLess: return v < a;
        case coLessOrEqual: return v <= a;
        default: return false;
    }
}

std::string first10(std::string_view text) {
    return std::string(text.substr(0, 10));
}

// A time of day written alone ("22:00", "6:30:15"), as a date-time of day 0.
std::optional<db::DateTime> parseTimeOfDay(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int n = 0;
    std::string rest(Trim(text));
    while (!rest.empty() && n < 3) {
        const std::string word = NextWord(rest, ":");
        if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        parts[n++] = StrToIntSafe(word);
    }
    // At least hours and minutes are required, and text left after three parts is refused, so "22"
    // and "1:2:3:4" are no times.
    if (n < 2 || !rest.empty()) return std::nullopt;
    return db::DateTime{1899, 12, 30, parts[0], parts[1], parts[2]};
}

// A full date-time is tried first and a bare time second; a value that is neither becomes a
// default DateTime rather than an error.
db::Variant dateTimeValue(const db::Variant& v) {
    if (auto dt = v.toDateTime()) return *dt;
    if (auto t = parseTimeOfDay(v.toString())) return *t;
    return db::DateTime{};
}

db::DateTime asDateTime(const db::Variant& v) {
    return v.toDateTime().value_or(db::DateTime{});
}

// The value of a rule's condition as its kind reads it.
db::Variant conditionValue(int kind, const db::Variant& v) {
    switch (kind) {
        case ccDate:
        case ccTime: return dateTimeValue(v);
        case ccPhone:
        case ccCodeA:
        case ccCodeB: return first10(FieldAsTextSafe2(v));
        default: return static_cast<long long>(VarAsIntSafe(v));
    }
}

// Saturday 1 ... Friday 7.
int weekDayFromSaturday(const db::DateTime& d) {
    // The remainder turns the week round: a Saturday numbered 7 gives 7 % 7 + 1 = 1, and a Friday
    // numbered 6 gives 7.
    return DayOfWeekValue(EncodeDateValue(d.year, d.month, d.day)) % 7 + 1;
}

// Tests one condition by its kind, which is also its index in Conditions. The call's Duration must
// already be reduced by the free time, which PriceCall does before it looks at the rules.
bool conditionHolds(const TCommCosting& costing, int kind, const TCostingCondition& c, const TCallInfoRec& call) {
    const auto intTest = [&](long long v) {
        return TestIntCondition(c.Operator, v, c.Value1.toInt(), c.Value2.toInt());
    };
    const auto textTest = [&](std::string_view v) {
        return TestTextCondition(c.Operator, first10(v), c.Value1.toString(), c.Value2.toString());
    };
    switch (kind) {
        case ccDate: return TestDateCondition(c.Operator, call.Call_date, asDateTime(c.Value1), asDateTime(c.Value2));
        case ccTime: return TestTimeCondition(c.Operator, call.Call_date, asDateTime(c.Value1), asDateTime(c.Value2));
        case ccCallType: return intTest(call.Call_type);
        case ccCallKey: return intTest(call.Call_key);
        case ccPhone: return textTest(call.Phone);
        case ccDuration: return intTest(call.Duration);
        case ccTrunk: return intTest(call.Trunk);
        case ccExt: return intTest(call.Ext);
        case ccAccCode: return intTest(call.Acc_code);
        case ccCodeA: return textTest(call.Code_a);
        case ccCodeB: return textTest(call.Code_b);
        case ccKeyGroup: {
            const auto group = costing.KeyGroups.find(call.Call_key);
            // A key missing from KeyGroups is tested as group 0, so a "not equal to 5" condition
            // holds for it.
            return intTest(group == costing.KeyGroups.end() ? 0 : group->second);
        }
        case ccWeekDay: return intTest(weekDayFromSaturday(call.Call_date));
        default: return false;
    }
}

// Active conditions are joined by "and". A rule with none active matches any call, and as
// PriceCall stops at the first match, no rule after it is reached.
bool ruleMatches(const TCommCosting& costing, const TCostingRule& rule, const TCallInfoRec& call) {
    for (int kind = 0; kind < ccConditionCount; ++kind) {
        const TCostingCondition& c = rule.Conditions[static_cast<std::size_t>(kind)];
        if (c.Active && !conditionHolds(costing, kind, c, call)) return false;
    }
    return true;
}

Currency applyAction(const TCostingRule& rule, Currency tariff) {
    switch (rule.ActionType) {
        case 1: return addPercent(tariff, rule.ActionValue);
        case 2: return tariff + rule.ActionValue;
        case 3: return rule.ActionValue;
        default: return tariff;
    }
}

// Creates the cache on first use, so callers may use the reference without a null check.
TCommCosting& costingOf(TUniMainModule& m) {
    if (!m.CommCosting) m.CommCosting = std::make_shared<TCommCosting>();
    return *m.CommCosting;
}

// Keys are stored in upper case by LoadCommOptions, so the lookup must use the same form. The
// default stands for a missing row; a row with empty text returns that empty text.
std::string optionText(const TCommOptions& options, std::string_view key, std::string_view defaultValue, int userId) {
    const auto row = options.Rows.find({userId, UpperCaseAscii(key)});
    return row == options.Rows.end() ? std::string(defaultValue) : row->second;
}

// A missing or blank option gives the default; any other text goes through StrToIntSafe and does
// not fall back to def.
int optionInt(const TCommOptions& o, const std::string& key, int def) {
    const std::string text = Trim(optionText(o, key, "", 0));
    return text.empty() ? def : StrToIntSafe(text);
}
Currency optionMoney(const TCommOptions& o, const std::string& key, Currency def) {
    // Here text that does not parse as money also gives the default.
    return Currency::parse(optionText(o, key, "", 0)).value_or(def);
}
bool optionBool(const TCommOptions& o, const std::string& key, bool def) {
    const std::string text = Trim(optionText(o, key, "", 0));
    return text.empty() ? def : VarIsTrueText(db::Variant(text));
}

db::Connection& commConnection(TUniMainModule& m) {
    OpenCommConnection(m, m.SetupData.TelvarinPath);
    return *m.conComm.Connection();
}

// The stay row's criterion with the calls not yet stamped with a bill.
db::Statement notInvoiced(db::Statement criteria) {
    // The outer brackets are needed because And binds tighter than Or in SQL. Null is tested
    // separately, since Null = 0 is not true. No placeholder is added, so the parameters still
    // line up.
    criteria.sql = "(" + criteria.sql + ") And ((Calls.Invoice_id = 0) Or (Calls.Invoice_id Is Null))";
    return criteria;
}

// "101 104-106" as a condition on Calls.Ext with its values; nothing for a blank list. An item that is
// neither a whole number nor a range of two raises.
db::Statement extensionsCondition(std::string_view extensions) {
    // The example yields "(Calls.Ext = ?) Or (Calls.Ext Between ? And ?)" with 101, 104, 106. The
    // items are joined by Or without outer brackets, so a caller adding And must bracket the
    // whole.
    db::Statement c;
    std::string rest(extensions);
    const auto number = [](const std::string& text) {
        // Refusing anything but digits also catches half ranges such as "104-" and double ones
        // such as "104-106-108", whose second part still holds a dash.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("Not an extension: " + text);
        return static_cast<long long>(StrToFloatSafe(text));
    };
    while (!IsEmptyText(rest)) {
        const std::string item = Trim(NextWord(rest, " "));
        if (item.empty()) continue;
        if (!c.sql.empty()) c.sql += " Or ";
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            c.sql += "(Calls.Ext = ?)";
            c.params.emplace_back(number(item));
        } else {
            c.sql += "(Calls.Ext Between ? And ?)";
            c.params.emplace_back(number(Trim(item.substr(0, dash))));
            c.params.emplace_back(number(Trim(item.substr(dash + 1))));
        }
    }
    return c;
}

// Seconds are set to 0, so a bound of 12:30 means 12:30:00 exactly.
db::DateTime momentOf(int date, int time) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    SplitDateInt(date, y, mo, d);
    SplitTimeInt(time, h, mi);
    return db::DateTime{y, mo, d, h, mi, 0};
}

// The criterion text goes in as it stands and must not be empty; its values travel separately as
// parameters. The column names are those that callOf reads, with Call_id for writing the cost
// back.
std::string callsSelect(const db::Statement& criteria) {
    return "SELECT Calls.Call_id, Calls.Call_type, Calls.Call_date, Calls.Trunk, Calls.Ext, Calls.Duration, "
           "Calls.Phone, Calls.Call_key, Calls.Acc_code, Calls.Code_a, Calls.Code_b, Calls.Tariff, "
           "Calls.Tariff_Type, Calls.Cost, Calls.Invoice_id FROM Calls Where " +
           criteria.sql + " Order By Calls.Call_date, Calls.Call_id";
}

// Builds a fresh record for each row, which matters because PriceCall changes the record it is
// given. Units stays 0 until then.
TCallInfoRec callOf(const db::Recordset& rs) {
    TCallInfoRec c;
    c.Call_type = FieldAsIntSafe(rs, "Call_type");
    c.Call_date = asDateTime(FieldValue(rs, "Call_date"));
    c.Trunk = FieldAsIntSafe(rs, "Trunk");
    c.Ext = FieldAsIntSafe(rs, "Ext");
    c.Duration = FieldAsIntSafe(rs, "Duration");
    c.Phone = FieldAsTextSafe2(rs, "Phone");
    c.Call_key = FieldAsIntSafe(rs, "Call_key");
    c.Acc_code = FieldAsIntSafe(rs, "Acc_code");
    c.Code_a = FieldAsTextSafe2(rs, "Code_a");
    c.Code_b = FieldAsTextSafe2(rs, "Code_b");
    c.Tariff = FieldAsCurrSafe(rs, "Tariff");
    c.Tariff_Type = FieldAsIntSafe(rs, "Tariff_Type");
    return c;
}

}  // namespace

// --- Pricing a call ------------------------------------------------------------------------------------

bool TestDateCondition(int op, const db::DateTime& v, const db::DateTime& a, const db::DateTime& b) {
    const int dv = dateKey(v), da = dateKey(a), db_ = dateKey(b);
    if (op == coBetween && db_ < da) return compareBy(op, dv, db_, da);
    return compareBy(op, dv, da, db_);
}

bool TestTimeCondition(int op, const db::DateTime& v, const db::DateTime& a, const db::DateTime& b) {
    const int tv = secondsOfDay(v), ta = secondsOfDay(a), tb = secondsOfDay(b);
    // A range from 22:00 to 06:00 accepts 23:30 by the first half of the test and 05:00 by the
    // second. When both ends are equal, every time of day passes.
    if (op == coBetween && ta >= tb) return tv >= ta || tv <= tb;
    return compareBy(op, tv, ta, tb);
}

bool TestIntCondition(int op, long long v, long long a, long long b) {
    return compareBy(op, v, a, b);
}

bool TestTextCondition(int op, std::string_view v, std::string_view a, std::string_view b) {
    // Order is by character, not by number: "9" is greater than "10".
    return compareBy(op, UpperCaseAscii(v), UpperCaseAscii(a), UpperCaseAscii(b));
}

// Besides returning the price it changes the record: Units is set, Duration loses the free time
// and Tariff may be replaced by a rule. Pricing the same record twice would take the free time off
// and apply the rule again, so each pass needs a fresh record.
Currency PriceCall(const TCommCosting& costing, TCallInfoRec& call) {
    if (call.Call_type == 1 || call.Call_type == 2) return {};
    // This comes before the check of the call type, and the ready price skips the rules, the
    // minimum and the surcharges.
    if (call.Tariff_Type == 2) return call.Tariff;
    if (call.Call_type < 3 || call.Call_type > 5) return {};
    const TCommOptionSet& set = costing.Options.Option[static_cast<std::size_t>(call.Call_type - 3)];
    // A base time of at least 1 keeps the divisions below from dividing by zero.
    const int baseTime = set.BaseTime > 0 ? set.BaseTime : 1;

    if (call.Tariff_Type == 1) {
        call.Units = 1;
    } else {
        // IgnoreTime is compared with the full length, before the free time comes off. Calls with
        // Tariff_Type 1 do not pass here and are charged even when very short.
        if (set.IgnoreTime >= call.Duration) return {};
        call.Duration = std::max(0, call.Duration - set.FreeTime);
        // Per second, the units are the seconds themselves. Otherwise, with a base time of 60,
        // NextCall 1 and 125 seconds left, 125 / 60 gives 2 and the remainder 5 reaches NextCall,
        // so 3 units.
        if (set.CostPerSec)
            call.Units = call.Duration;
        else
            call.Units = call.Duration / baseTime + (call.Duration % baseTime >= set.NextCall ? 1 : 0);
    }

    // Rules are in Priority order and the first match wins; without a match the call keeps its own
    // tariff. The search must follow the free-time step, since a rule may test the duration.
    for (const TCostingRule& rule : costing.Rules) {
        if (!ruleMatches(costing, rule, call)) continue;
        call.Tariff = applyAction(rule, call.Tariff);
        break;
    }

    // Even per second, the tariff is the price of baseTime seconds: 90 seconds at 2.00 per 60 cost
    // 2.00 × 90 / 60 = 3.00.
    Currency cost = set.CostPerSec ? Currency::fromUnits(mulDivEven(call.Tariff.units(), call.Units, baseTime))
                                   : call.Tariff * call.Units;
    // The minimum is applied before the surcharge: a cost of 0.40 with a minimum of 1 and an extra
    // cost of 0.25 comes to 1.25. A positive ExtraCost shuts out ExtraPercent.
    if (set.MinCharge > cost) cost = set.MinCharge;
    if (set.ExtraCost > Currency())
        cost += set.ExtraCost;
    else if (set.ExtraPercent > Currency())
        cost = addPercent(cost, set.ExtraPercent);
    return cost;
}

Currency RoundCallsCost(int mode, Currency v) {
    // Negative amounts are rounded by size and given their sign back, so mode 3 takes -12.30 to
    // -13.
    if (v < Currency()) return -RoundCallsCost(mode, -v);
    const Currency whole = Currency::fromInt(v.truncated());
    const Currency fraction = v - whole;
    const Currency half = Currency::fromUnits(kScale / 2);
    const Currency one = Currency::fromInt(1);
    // 12.30 becomes 12 in mode 1, 12.50 in mode 2, 13 in mode 3 and 12 in mode 4; 12.70 becomes 13
    // in modes 2 and 4.
    switch (mode) {
        case 1: return whole;
        case 2:
            if (fraction.isZero() || fraction == half) return v;
            return fraction < half ? whole + half : whole + one;
        case 3: return fraction.isZero() ? whole : whole + one;
        case 4:
            if (fraction.isZero() || fraction == half) return v;
            return fraction < half ? whole : whole + one;
        default: return v;
    }
}

// --- Session operations --------------------------------------------------------------------------------

void OpenCommConnection(TUniMainModule& m, std::string_view path) {
    // While conComm is open the path is not looked at, so a new path takes effect only after a
    // close.
    if (m.conComm.Connected()) return;
    if (IsEmptyText(path)) throw db::Error("The call-accounting database is not set (TelvarinPath).");
    std::string file(path);
    // The two parts are joined without a separator, so StartFolder has to end with its own slash.
    if (file.front() != '/') file = m.StartFolder + file;
    m.conComm.Close();
    m.conComm.Name = "conComm";
    // The file name is captured by value because the opener is kept by conComm and the path view
    // may not outlive this call.
    m.conComm.SetOpener([file](const std::optional<Tx11AdoConnection::Credentials>&) {
        db::SqliteOptions options;
        // With creation off, a wrong path raises an error instead of producing an empty database.
        options.create = false;
        return db::openSqlite(file, options);
    });
    m.conComm.Open();
}

void CloseCommConnection(TUniMainModule& m) {
    m.conComm.Close();
}

// Fills the raw rows first, then derives the three option sets and the rounding mode from the rows
// of user 0.
void LoadCommOptions(TUniMainModule& m) {
    TCommCosting& costing = costingOf(m);
    if (costing.OptionsLoaded) return;
    TCommOptions& o = costing.Options;
    if (db::Connection* c = m.conComm.Connection()) {
        try {
            const db::Recordset rs = c->query("Select * From Options", {});
            for (std::size_t i = 0; i < rs.recordCount(); ++i) {
                const int user = VarAsIntSafe(rs.value(i, static_cast<std::size_t>(rs.fieldIndex("User_id"))));
                const std::string name = UpperCaseAscii(
                    Trim(rs.value(i, static_cast<std::size_t>(rs.fieldIndex("Option_name"))).toString()));
                // emplace keeps an existing entry, so of two rows with the same user and name the
                // first one read counts.
                o.Rows.emplace(std::make_pair(user, name),
                               FieldAsTextSafe2(rs.value(i, static_cast<std::size_t>(rs.fieldIndex("Option_data")))));
            }
        } catch (const std::exception&) {
            // The product's defaults stand for options that cannot be read.
        }
    }
    for (std::size_t n = 0; n < o.Option.size(); ++n) {
        // Option names count from 1 and the array from 0: "Option[1]." fills index 0, which
        // PriceCall uses for call type 3.
        const std::string prefix = "Option[" + std::to_string(n + 1) + "].";
        TCommOptionSet& set = o.Option[n];
        const TCommOptionSet defaults;
        set.BaseTime = optionInt(o, prefix + "BaseTime", defaults.BaseTime);
        set.IgnoreTime = optionInt(o, prefix + "IgnoreTime", defaults.IgnoreTime);
        set.FreeTime = optionInt(o, prefix + "FreeTime", defaults.FreeTime);
        set.NextCall = optionInt(o, prefix + "NextCall", defaults.NextCall);
        set.MinCharge = optionMoney(o, prefix + "MinCharge", defaults.MinCharge);
        set.ExtraCost = optionMoney(o, prefix + "ExtraCost", defaults.ExtraCost);
        set.ExtraPercent = optionMoney(o, prefix + "ExtraPercent", defaults.ExtraPercent);
        set.CostPerSec = optionBool(o, prefix + "CostPerSec", defaults.CostPerSec);
    }
    o.Rounding = optionInt(o, "Rounding", 0);
    // Without a connection the defaults serve for now and the next call tries again. With one, the
    // options count as loaded even if the query failed.
    costing.OptionsLoaded = m.conComm.Connected();
}

std::string ReadCommOption(TUniMainModule& m, std::string_view key, std::string_view defaultValue, int userId) {
    LoadCommOptions(m);
    return optionText(costingOf(m).Options, key, defaultValue, userId);
}

void LoadCostingRules(TUniMainModule& m) {
    TCommCosting& costing = costingOf(m);
    if (costing.RulesLoaded || !m.conComm.Connected()) return;
    LoadCommOptions(m);
    std::optional<db::Recordset> rs =
        OpenRecordset(m.conComm, "Select * From Table_04 Where Active <> 0 Order By Priority");
    // RulesLoaded is still false here, so a failed read is tried again on the next call.
    if (!rs) return;

    // Columns by position: three not read, then per condition the active flags, the operators, the
    // first and the second values, then the action.
    constexpr std::size_t kFirst = 3, kCount = ccConditionCount;
    costing.Rules.assign(rs->recordCount(), TCostingRule{});
    try {
        for (std::size_t row = 0; row < rs->recordCount(); ++row) {
            TCostingRule& rule = costing.Rules[row];
            for (std::size_t k = 0; k < kCount; ++k) {
                TCostingCondition& c = rule.Conditions[k];
                c.Active = FieldAsBoolSafe(rs->value(row, kFirst + k));
                c.Operator = FieldAsIntSafe(rs->value(row, kFirst + kCount + k));
                c.Value1 = conditionValue(static_cast<int>(k), rs->value(row, kFirst + 2 * kCount + k));
                c.Value2 = conditionValue(static_cast<int>(k), rs->value(row, kFirst + 3 * kCount + k));
            }
            rule.ActionType = FieldAsIntSafe(rs->value(row, kFirst + 4 * kCount));
            rule.ActionValue = FieldAsCurrSafe(rs->value(row, kFirst + 4 * kCount + 1));
        }
    } catch (const std::exception&) {
        // A short row ends the filling; the rules not filled stay empty and change no tariff.
    }

    costing.KeyGroups.clear();
    try {
        db::Connection& c = *m.conComm.Connection();
        if (c.tableExists("Table_01")) {
            const db::Recordset keys = c.query("Select Key_id, Group_id From Table_01", {});
            for (const auto& row : keys.rows()) costing.KeyGroups[VarAsIntSafe(row[0])] = VarAsIntSafe(row[1]);
        }
    } catch (const std::exception&) {
        // Without the key table no key belongs to a group.
    }
    // Set even when the key table is missing or unreadable; key groups are optional, while the
    // rules are not.
    costing.RulesLoaded = true;
}

Currency GetCallCost(TUniMainModule& m, TCallInfoRec& call) {
    // Free calls return before the rules are needed, so a stay with nothing but free calls raises
    // no error over a missing rule list.
    if (call.Call_type == 1 || call.Call_type == 2) return {};
    TCommCosting& costing = costingOf(m);
    if (!costing.RulesLoaded) LoadCostingRules(m);
    // Catches both an empty table and rules that could not be loaded, so a call is not priced
    // without rules.
    if (costing.Rules.empty()) {
        ShowMsg(kNoCostingRules);
        throw std::runtime_error(kNoCostingRules);
    }
    return PriceCall(costing, call);
}

// Each call's Cost is stored as priced; rounding applies to the sum alone, so the stored costs
// need not add up to the returned total.
Currency CalcCallsCost(TUniMainModule& m, int /*hotelId*/, const db::Statement& criteria, bool writeBack,
                       Currency invoiceId) {
    db::Connection& c = commConnection(m);
    if (IsEmptyText(criteria.sql)) return {};
    db::Recordset rs = c.query(callsSelect(criteria), criteria.params);
    Currency total;
    for (rs.first(); !rs.eof(); rs.next()) {
        TCallInfoRec call = callOf(rs);
        const Currency cost = GetCallCost(m, call);
        if (writeBack) {
            const db::Variant& id = FieldValue(rs, "Call_id");
            // A zero invoiceId leaves Invoice_id out of the statement, so an existing stamp stays.
            if (invoiceId.isZero())
                c.exec("Update Calls Set Cost = ? Where Call_id = ?", {cost, id});
            else
                c.exec("Update Calls Set Cost = ?, Invoice_id = ? Where Call_id = ?", {cost, invoiceId, id});
        }
        total += cost;
    }
    // Two roundings follow each other: a sum of 12.30 in mode 2 becomes 12.50 and then, as a tie
    // to even, 12.
    total = RoundCallsCost(costingOf(m).Options.Rounding, total).roundBankers(0);
    // The next operation opens the connection again through commConnection.
    CloseCommConnection(m);
    return total;
}

// criteria is assigned as the last step, so callers that pass in an empty statement can tell a
// failure, still empty, from a unit without extensions, "(1=2)".
void GetExtList(TUniMainModule& m, int hotelId, int rowId, Currency billId, int /*userId*/, db::Statement& criteria) {
    try {
        db::Connection* c = m.Conn.Connection();
        if (!c) throw db::Error("The session is not connected to its database.");
        const db::Recordset row = c->query(
            "Select b.Date_in, b.Time_in, b.Date_out, b.Time_out, b.Checked_out, u.Phone_ext From Bills_b b "
            "Left Join Units u On u.Hotel_id = b.Hotel_id And u.Unit_id = b.Unit_id "
            "Where b.Hotel_id = ? And b.Bill_id = ? And b.Row_id = ?",
            {hotelId, billId, rowId});
        db::Statement ext = extensionsCondition(row.empty() ? std::string() : FieldAsTextSafe2(row, "Phone_ext"));
        if (ext.sql.empty()) {
            criteria = {"(1=2)", {}};
            return;
        }
        const int timeOut = FieldAsBoolSafe(row, "Checked_out") ? FieldAsIntSafe(row, "Time_out") : m.SetupData.DayEnd;
        // Brackets keep the time window applying to each extension in the Or list. The two moments
        // are appended after the extension values because parameters are matched to placeholders
        // in order.
        ext.sql = "(" + ext.sql + ") And (Calls.Call_date >= ?) And (Calls.Call_date <= ?)";
        ext.params.emplace_back(momentOf(FieldAsIntSafe(row, "Date_in"), FieldAsIntSafe(row, "Time_in")));
        ext.params.emplace_back(momentOf(FieldAsIntSafe(row, "Date_out"), timeOut));
        criteria = std::move(ext);
    } catch (const std::exception& e) {
        m.KeepError("GetExtList", e.what());
    }
}

namespace {

// The stay row's calls not yet stamped with a bill, and their price. Errors are raised; a criterion
// that GetExtList could not make matches no call.
int pendingCallsCount(TUniMainModule& m, int hotelId, int rowId, Currency billId, int userId) {
    db::Statement criteria;
    GetExtList(m, hotelId, rowId, billId, userId, criteria);
    // An empty criterion means GetExtList failed and has already kept its error. Going on would
    // leave a Where with nothing after it.
    if (IsEmptyText(criteria.sql)) return 0;
    return CountCalls(m, hotelId, notInvoiced(criteria));
}

Currency pendingCallsCost(TUniMainModule& m, int hotelId, int rowId, Currency billId, int userId) {
    db::Statement criteria;
    GetExtList(m, hotelId, rowId, billId, userId, criteria);
    if (IsEmptyText(criteria.sql)) return {};
    // Costs are written back, but the zero invoice id leaves the calls unstamped, so a later count
    // or pricing finds them again.
    return CalcCallsCost(m, hotelId, notInvoiced(criteria), true, Currency());
}

}  // namespace

int GetCallsCount(TUniMainModule& m, int hotelId, int rowId, Currency billId, int userId) {
    if (!m.SetupData.LinkToTelvarin) return 0;
    try {
        return pendingCallsCount(m, hotelId, rowId, billId, userId);
    } catch (const std::exception& e) {
        m.KeepError("GetCallsCount", e.what());
        return 0;
    }
}

Currency GetPhoneCost(TUniMainModule& m, int hotelId, int rowId, Currency billId, int /*count*/, int userId) {
    if (!m.SetupData.LinkToTelvarin) return {};
    try {
        return pendingCallsCost(m, hotelId, rowId, billId, userId);
    } catch (const std::exception& e) {
        m.KeepError("GetPhoneCost", e.what());
        return {};
    }
}

// Counts, prices, then inserts the service row. The calls stay pending, so running this twice for
// a stay row before UpdateTelvarinCalls books them twice.
void AddPhoneCost(TUniMainModule& m, int hotelId, int rowId, Currency billId, int serviceDate, int serviceTime,
                  int userId) {
    if (!m.SetupData.LinkToTelvarin) return;
    try {
        OpenCommConnection(m, m.SetupData.TelvarinPath);
        // The count decides, not the cost: with no pending calls no row is written, while pending
        // calls that cost 0 still get one.
        if (pendingCallsCount(m, hotelId, rowId, billId, userId) == 0) return;
        // A charge that cannot be priced fails here rather than being booked as a free one.
        const Currency cost = pendingCallsCost(m, hotelId, rowId, billId, userId);

        db::Connection* c = m.Conn.Connection();
        if (!c) throw db::Error("The session is not connected to its database.");
        const db::Variant largest =
            c->scalar("Select Max(Row_id) From Bills_c Where Hotel_Id = ? And Bill_id = ?", {hotelId, billId});
        // Row numbers run within one bill, so the new row takes the number after the largest in
        // use.
        const int serviceRow = static_cast<int>(largest.toInt()) + 1;
        c->exec(
            "Insert Into Bills_c (Hotel_ID, Bill_id, Row_id, Service_id, Service_date, Service_dateH, Service_time, "
            "Qty, Cost, User_id) Values (?, ?, ?, 1, ?, ?, ?, 1, ?, ?)",
            {hotelId, billId, serviceRow, serviceDate, SwitchCalendarDate(serviceDate), serviceTime, cost, userId});
    } catch (const std::exception& e) {
        m.KeepError("AddPhoneCost", e.what());
    }
}

void UpdateTelvarinCalls(TUniMainModule& m, int hotelId, int rowId, Currency billId, int userId) {
    if (!m.SetupData.LinkToTelvarin) return;
    try {
        db::Statement criteria;
        GetExtList(m, hotelId, rowId, billId, userId, criteria);
        if (IsEmptyText(criteria.sql)) return;
        // The criterion is passed without notInvoiced, so calls in the window that already carry a
        // stamp get this bill's number too.
        SetCallsInvoice(m, hotelId, criteria, billId);
    } catch (const std::exception& e) {
        m.KeepError("UpdateTelvarinCalls", e.what());
    }
}

// The criterion must not be empty, as its text directly follows Where. The connection stays open
// afterwards, unlike after CalcCallsCost.
int CountCalls(TUniMainModule& m, int /*hotelId*/, const db::Statement& criteria) {
    db::Connection& c = commConnection(m);
    return static_cast<int>(c.scalar("Select Count(*) From Calls Where " + criteria.sql, criteria.params).toInt());
}

void SetCallsInvoice(TUniMainModule& m, int /*hotelId*/, const db::Statement& criteria, Currency invoiceId) {
    db::Connection& c = commConnection(m);
    // The invoice id goes first because its placeholder, in Set, stands before those of the
    // criterion.
    db::Params params{invoiceId};
    params.insert(params.end(), criteria.params.begin(), criteria.params.end());
    c.exec("Update Calls Set Invoice_id = ? Where " + criteria.sql, params);
}
