/*
 * Turns the values of a bill header or stay row into an SQL statement with bound parameters and
 * runs it on the session's connection, with a journal line for each run. Values go from the struct
 * into a list of column and value pairs, then into a db::Statement, and last through
 * runJournalled. The two row builders touch no database, so a caller can build a statement first
 * and run it later with InsertBillB or UpdateBillB. Exceptions from the database end here: the
 * caller sees false or a zero id, and the error is kept on the session.
 */
#include "session/bill_statements.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "session/change_journal.h"
#include "session/connection_helpers.h"
#include "session/main_module.h"

namespace {

using TColumnValues = std::vector<std::pair<const char*, db::Variant>>;

// The day on the other calendar; no date stays no date.
int twinDate(int date) {
    // Zero never reaches the conversion, so a DateOut of 0 stores 0 in Date_outH as well.
    return date == 0 ? 0 : SwitchCalendarDate(date);
}

// Names, marks and parameters grow in one pass, so the nth ? binds the nth column. Hotel_Id 5 and
// Bill_id 12 give "(Hotel_Id, Bill_id) Values (?, ?)" with the parameters 5, 12. Table and column
// names go into the text itself and must therefore be literals of this code; values must stay
// bound.
db::Statement insertStatement(std::string_view table, TColumnValues columns) {
    db::Statement s;
    std::string names, marks;
    for (auto& [name, value] : columns) {
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += name;
        marks += '?';
        s.params.push_back(std::move(value));
    }
    s.sql = "Insert Into " + std::string(table) + " (" + names + ") Values (" + marks + ")";
    return s;
}

// The columns a stay row's insert and update write alike.
TColumnValues stayRowColumns(const TBillsbValues& v) {
    // Hotel_Id, Bill_id and Row_id are left out on purpose: the insert puts them in front, while
    // the update needs them in its Where. A column added here reaches both statements, one added
    // in a builder reaches that statement alone.
    return {
        {"Main_Bill_id", v.MainBillId},
        {"Main_Row_id", v.MainRowId},
        {"RentedCapacity", v.RentedCapacity},
        {"Cust_id", v.CustId},
        {"Unit_id", v.UnitId},
        {"Date_in", v.DateIn},
        {"Date_inH", twinDate(v.DateIn)},
        {"Time_in", v.TimeIn},
        {"Date_out", v.DateOut},
        {"Date_outH", twinDate(v.DateOut)},
        {"Time_Out", v.TimeOut},
        {"Rate_type", v.RateType},
        {"Rate", v.Rate},
        {"Rate_Extra_Day", v.RateExtraDay},
        {"Rate_Decreased_Day", v.RateDecreasedDay},
        {"Freq", v.Freq},
        {"Cost", v.Cost},
        {"User_id", v.UserId},
        {"User_Hotel_ID", v.UserHotelId},
        {"Added_Tax_amount", v.AddedTaxAmount},
        {"Added_Tax_Perc", v.AddedTaxPerc},
        {"Added_Tax_amount2", v.AddedTaxAmount2},
        {"Added_Tax_Perc2", v.AddedTaxPerc2},
        {"Tax_Balady_amount", v.TaxBaladyAmount},
        {"Tax_Balady_Perc", v.TaxBaladyPerc},
        {"EmpHouseUse", v.EmpHouseUse},
        {"hospitalityUse", v.hospitalityUse},
        {"Is_Suite", v.Is_Suite},
        {"Att_Units_Id", v.Att_Units_Id},
        {"Is_AttchedRoom", v.Is_AttchedRoom},
        {"MainSu_Units_Id", v.MainSu_Units_Id},
        {"Att_Bill_id", v.Att_Bill_id},
        {"MainSu_Bill_id", v.MainSu_Bill_id},
        {"SCTH_Capacity", v.SCTH_Capacity},
        {"SCTH_totalAdults", v.SCTH_totalAdults},
        {"SCTH_TotalChildren", v.SCTH_TotalChildren},
        {"SCTH_totalGuests", v.SCTH_totalGuests},
        {"SCTH_totalRevenue", v.SCTH_totalRevenue},
    };
}

// A step that failed: its name and the error to the daily log, the statement to the journal under
// the tag with "Fail", the error kept for the caller.
void reportFailure(TUniMainModule& m, std::string_view tag, int userId, const db::Statement& statement,
                   const std::string& error) {
    // The journal's own error goes into this local, so it cannot take the place of the statement's
    // error that KeepError leaves for the caller.
    std::string journalError;
    // The journal names the user with his own hotel, the session's, whatever hotel the bill is of.
    SaveToHotel_Log(m.FilesPath, journalError, userId, m.CurrentHotelID, JournalText(tag, statement, true));
    m.KeepError(tag, error);
}

// Runs a statement and journals it. A journal line that cannot be written after the statement ran
// does not undo or fail the step (the row exists); SaveToHotel_Log reports it.
bool runJournalled(TUniMainModule& m, std::string_view tag, int userId, const db::Statement& statement) {
    // The try ends before the journal call for a successful run, so trouble there is not reported
    // as a failed statement. The number of rows changed is not looked at: an update that matches
    // no row counts as success.
    try {
        session_helpers::connectionOf(m).exec(statement);
    } catch (const std::exception& e) {
        reportFailure(m, tag, userId, statement, e.what());
        return false;
    }
    // The session's LastErrorMsg is handed over for the journal's error here, so callers must
    // judge success by the return value and not by that text.
    SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, userId, m.CurrentHotelID, JournalText(tag, statement));
    return true;
}

}  // namespace

db::Currency InsertBillA(TUniMainModule& m, const TBillsaValues& v, db::Currency& BillId) {
    // Declared outside the try so that the catch has a statement to journal; it is still empty
    // when the lookup of the number fails.
    db::Statement statement;
    try {
        db::Connection& conn = session_helpers::connectionOf(m);
        // The next invoice number of the hotel, read as money so that no key passes through a
        // floating value.
        const db::Variant largest = conn.scalar("Select Max(Bill_id) From Bills_a Where Hotel_Id = ?", {v.HotelId});
        // A largest id of 1041 gives 1042; truncated() drops any fraction before the one is added.
        BillId = db::Currency::fromInt(largest.toCurrency().truncated() + 1);
    } catch (const std::exception& e) {
        // BillId has not been assigned when the lookup throws, so the caller's variable keeps its
        // former value.
        reportFailure(m, "InsertBillA", v.UserId, statement, e.what());
        return {};
    }
    // Totals and credits start at 0: the recalculation fills them.
    statement = insertStatement("Bills_a", {
                                               {"Hotel_Id", v.HotelId},
                                               {"Main_Bill_id", v.MainBillId},
                                               {"Main_Row_id", v.MainRowId},
                                               {"RentedCapacity", v.RentedCapacity},
                                               {"Bill_id", BillId},
                                               {"Bill_date", v.BillDate},
                                               {"Bill_dateH", twinDate(v.BillDate)},
                                               {"Cust_id", v.CustId},
                                               {"Checked_out", false},
                                               {"Total_cost", db::Currency()},
                                               {"Credits", db::Currency()},
                                               {"Deleted", false},
                                               {"User_id", v.UserId},
                                               {"Added_Tax_amount", v.AddedTaxAmount},
                                               {"Added_Tax_Perc", v.AddedTaxPerc},
                                               {"Added_Tax_amount2", v.AddedTaxAmount2},
                                               {"Added_Tax_Perc2", v.AddedTaxPerc2},
                                               {"Tax_Balady_amount", v.TaxBaladyAmount},
                                               {"Tax_Balady_Perc", v.TaxBaladyPerc},
                                               {"EmpHouseUse", v.EmpHouseUse},
                                               {"hospitalityUse", v.hospitalityUse},
                                           });
    return runJournalled(m, "InsertBillA", v.UserId, statement) ? BillId : db::Currency();
}

db::Statement BuildBillsbInsertSql(const TBillsbValues& v) {
    TColumnValues columns = {{"Hotel_Id", v.HotelId}, {"Bill_id", v.BillId}, {"Row_id", v.RowId}};
    // The temporary list lives until the loop ends, so its values can be moved out instead of
    // copied.
    for (auto& c : stayRowColumns(v)) columns.push_back(std::move(c));
    // A new row: open, both first and last day charged like any other.
    columns.insert(columns.end(), {{"Checked_out", false},
                                   {"Calc_First_Day", true},
                                   {"Calc_First_Day_Amount", db::Currency()},
                                   {"Calc_last_Day", true},
                                   {"Calc_Last_Day_Amount", db::Currency()}});
    return insertStatement("Bills_b", std::move(columns));
}

db::Statement BuildBillsbUpdateSql(const TBillsbValues& v) {
    TColumnValues columns = stayRowColumns(v);
    // These five columns are written from the caller's values on each update. A caller that leaves
    // the struct's defaults reopens a checked-out row and sets its first and last day amounts to
    // 0, so the row's present values must be filled in first.
    columns.insert(columns.end(), {{"Checked_out", v.CheckedOut},
                                   {"Calc_First_Day", v.Calc_First_Day},
                                   {"Calc_First_Day_Amount", v.Calc_First_Day_Amount},
                                   {"Calc_last_Day", v.Calc_last_Day},
                                   {"Calc_Last_Day_Amount", v.Calc_Last_Day_Amount}});
    db::Statement s;
    s.sql = "Update Bills_b Set ";
    bool first = true;
    for (auto& [name, value] : columns) {
        if (!first) s.sql += ", ";
        first = false;
        s.sql += name;
        s.sql += " = ?";
        s.params.push_back(std::move(value));
    }
    s.sql += " Where Hotel_Id = ? And Bill_id = ? And Row_id = ?";
    // Parameters bind by position, so the three keys must follow the Set values in the order the
    // Where names them.
    s.params.insert(s.params.end(), {v.HotelId, v.BillId, v.RowId});
    return s;
}

// The statement is not compared with the tag, so it has to come from the insert builder for the
// journal to name the right step.
bool InsertBillB(TUniMainModule& m, int /*HotelId*/, int UserId, const db::Statement& statement) {
    return runJournalled(m, "InsertBillB", UserId, statement);
}

bool UpdateBillB(TUniMainModule& m, int /*HotelId*/, int UserId, const db::Statement& statement) {
    return runJournalled(m, "UpdateBillB", UserId, statement);
}
