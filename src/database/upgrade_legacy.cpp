/*
 * Brings a database without table Settings up the old version ladder and leaves it ready for the
 * later upgrade steps. The version string is the cursor: one forward pass over an ordered list of
 * steps changes the schema and moves the string on, and the finish then adds the remaining tables
 * and columns, fills the Hijri dates and moves users and options. The order matters, because the
 * last two write into tables that the finish has just made. Nothing here stores the reached
 * version in Options, so until Settings exists another call begins again at the stored version,
 * which is why many steps look before they add or drop.
 */
#include "database/upgrade_legacy.h"

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "database/connection_settings.h"
#include "database/password_hash.h"
#include "database/upgrade_helpers.h"
#include "database/upgrade_repairs.h"
#include "foundation/boxes.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"

namespace {

using database::add;

// Adds the column and gives every row its first value when it was added now.
void addFilledRaw(TDBUpgradeRunner& run, std::string_view table, std::string_view column, std::string_view value) {
    // The fill hangs on the column having been added just now, so a repeated step leaves values
    // entered since then alone. The value is spliced into the statement as SQL text, not bound:
    // "0" gives SET Is_Transfer = 0, and a text value would have to bring its own quotes.
    if (run.AddFieldWhenMissing(table, column))
        run.ExecScript("UPDATE " + std::string(table) + " SET " + std::string(column) + " = " + std::string(value));
}

// Looking first keeps a repeated step, or a database that never had the column, from logging a
// failed ALTER TABLE.
void dropColumnWhenPresent(TDBUpgradeRunner& run, std::string_view table, std::string_view column) {
    if (run.FieldExists(table, column))
        run.ExecScript("ALTER TABLE " + std::string(table) + " DROP COLUMN " + std::string(column));
}

// The reference is borrowed from the runner, so callers must not keep it beyond the run. A missing
// connection becomes a db::Error here, which lets the callers' catch blocks treat it like a
// failing statement.
db::Connection& sql(TDBUpgradeRunner& run) {
    db::Connection* c = run.Conn().Connection();
    if (!c) throw db::Error("The connection is closed");
    return *c;
}

// The option's row; the data set of the design is opened once, so a failure to open it is shown.
db::Recordset openOptions(TDBUpgradeRunner& run) {
    // The query runs inside the try as well as the connection lookup, so a closed connection and a
    // missing Options table are reported in the same way.
    try {
        return sql(run).query("SELECT Option_name, User_id, Option_data FROM Options");
    } catch (const std::exception& e) {
        // A lost server is passed on as the exception it was, so that callers further up can still
        // recognise it with ServerUnavailable. Other errors are shown and go on as a db::Error
        // carrying only the text.
        if (ServerUnavailable(e)) throw;
        ShowError(std::string("OpenOptionsTable: ") + e.what());
        throw db::Error(e.what());
    }
}

// Besides the answer, this leaves the record set standing on the row found, and the callers read
// Option_data from that position. After false it stands at the end and no field may be read. With
// duplicate rows the first one wins.
bool findOption(db::Recordset& options, std::string_view name, int user) {
    for (options.first(); !options.eof(); options.next())
        if (SameText(options.field("Option_name").toString(), name) && options.field("User_id").toInt() == user)
            return true;
    return false;
}

// Updates the type when its number is already there and inserts it otherwise, so a repeated step
// changes the names and does not add a second row.
void voucherType(TDBUpgradeRunner& run, int type, const char* arabic, const char* english) {
    if (run.Conn().DCount("VoucherTypes", "Voucher_type = ?", {type}) > 0)
        run.ExecStatement("UPDATE VoucherTypes SET Name_a = ?, Name_e = ? WHERE Voucher_type = ?",
                          {arabic, english, type});
    else
        run.ExecStatement("INSERT INTO VoucherTypes (Voucher_type, Name_a, Name_e) VALUES (?, ?, ?)",
                          {type, arabic, english});
}

// The former users that rows still name but sec_Users has lost get an account marked deleted.
void keepDeletedUsers(TDBUpgradeRunner& run) {
    // The Deleted column doubles as the mark that this step has been done: once it exists, the
    // whole search for lost users is passed by.
    if (!run.TableExists("sec_Users") || run.FieldExists("sec_Users", "Deleted")) return;
    // The dialect supplies the type name, so the statement suits the engine in use. The column has
    // no default, so accounts already in the table hold NULL there and only those inserted below
    // get 1.
    run.ExecScript("ALTER TABLE sec_Users ADD COLUMN Deleted " +
                   db::Dialect(run.Engine()).typeName(db::ColumnType::SmallInt));
    db::Connection& c = sql(run);
    std::set<long long> known;
    const db::Recordset users = c.query("SELECT User_id FROM sec_Users");
    for (const auto& row : users.rows()) known.insert(row[0].toInt());
    std::set<long long> missing;
    // Tables whose rows can name a user. An id found in several of them is still taken once,
    // because missing is a set.
    for (const char* table :
         {"bills_a", "bills_b", "bills_c", "bills_d", "Customers", "Damages", "Reservations", "Vouchers", "Units"}) {
        if (!run.FieldExists(table, "User_id")) continue;
        // Each table has its own try, so one that cannot be read is logged and the others still
        // contribute their ids.
        try {
            // NULL and 0 are left out because they stand for no user; otherwise an account with id
            // 0 could be made.
            const db::Recordset used = c.query("SELECT DISTINCT User_id FROM " + std::string(table) +
                                               " WHERE User_id IS NOT NULL AND User_id <> 0");
            for (const auto& row : used.rows())
                if (!known.count(row[0].toInt())) missing.insert(row[0].toInt());
        } catch (const std::exception& e) {
            if (ServerUnavailable(e)) throw;
            run.LogProblem(e.what(), table);
        }
    }
    // The number in the name is a running count, not the id. If the rows use ids 3, 7 and 9 and
    // only 3 is known, 7 becomes "Deleted User1" and 9 becomes "Deleted User2", since the set is
    // walked in ascending order.
    int n = 0;
    for (long long id : missing) {
        ++n;
        run.ExecStatement("INSERT INTO sec_Users (User_id, User_name, User_pass, Deleted) VALUES (?, ?, '', 1)",
                          {id, "Deleted User" + std::to_string(n)});
        // Whatever is still stored under the lost id is removed, so the account made for it does
        // not take over old rows from these tables.
        for (const char* table : {"sec_Perm", "Options", "UserUnitsInfo"})
            if (run.TableExists(table))
                run.ExecStatement("DELETE FROM " + std::string(table) + " WHERE User_id = ?", {id});
    }
}

// One rung of the ladder. The views must point at string literals, because the list holding them
// lives as long as the program.
struct LegacyStep {
    // The versions the step accepts, compared as exact text. That is why spellings such as
    // "3.0.03" and "3.0.3" both stand in the list.
    std::vector<std::string_view> from;
    // The version reached afterwards; it has to be spelled as the next step's from has it, or the
    // walk stops matching there.
    std::string_view to;
    // Whether reaching the version writes a line to the daily log; it has no effect on the step
    // itself.
    bool logged;
    // The schema and data changes; a rung that only moves the version on holds an empty function.
    std::function<void(TDBUpgradeRunner&)> apply;
};

// The order of the list is part of its meaning. The caller goes through it once from the top, so a
// step must stand below the one that produces its starting version; placed above it, it would be
// passed over.
const std::vector<LegacyStep>& legacySteps() {
    auto none = [](TDBUpgradeRunner&) {};
    auto payMethodNulls = [](TDBUpgradeRunner& run) {
        run.ExecScript("UPDATE Vouchers SET Pay_method = 0 WHERE Pay_method IS NULL");
    };
    // Built at the first call and kept. The steps that need payMethodNulls hold a copy of it,
    // since the local lambda is gone once this function returns while the list lives on.
    static const std::vector<LegacyStep> steps = {
        {{"3.0.02"}, "3.0.03", true, [](TDBUpgradeRunner& run) { run.CreateTableWhenMissing("Units_Chart"); }},
        {{"3.0.03", "3.0.3"},
         "3.0.04",
         true,
         [](TDBUpgradeRunner& run) {
             // No column names are given, so the three values must match the table's columns in
             // number and order.
             run.ExecStatement("INSERT INTO LService VALUES (?, ?, ?)", {0, "خدمة هاتف", "Telephone"});
         }},
        {{"3.0.04", "3.0.4"},
         "3.0.05",
         true,
         [](TDBUpgradeRunner& run) {
             for (const char* table : {"Bills_b", "Reservations"})
                 add(run, table, {"Rate_Extra_day", "Rate_Decreased_day"});
         }},
        {{"3.0.05", "3.0.5"}, "3.0.06", false, none},
        {{"3.0.06", "3.0.6"}, "3.0.07", false, none},
        {{"3.0.07", "3.0.7"}, "3.0.08", false, none},
        {{"3.0.08", "3.0.8"}, "3.0.09", false, none},
        {{"3.0.09", "3.0.9"},
         "3.0.10",
         true,
         [](TDBUpgradeRunner& run) {
             add(run, "Vouchers", {"Posted"});
             add(run, "Bills_a", {"Posted", "Special_disc"});
         }},
        {{"3.0.10"}, "3.0.11", true, [](TDBUpgradeRunner& run) { add(run, "Customers", {"Acc_Cust_ID"}); }},
        {{"3.0.11"}, "3.0.12", false, none},
        {{"3.0.12"}, "3.0.13", false, none},
        {{"3.0.13"}, "3.0.14", false, none},
        {{"3.0.14"}, "3.0.15", false, none},
        {{"3.0.15"}, "3.0.16", false, none},
        {{"3.0.16"}, "3.0.17", false, none},
        {{"3.0.17"},
         "3.0.18",
         true,
         [](TDBUpgradeRunner& run) {
             run.CreateTableWhenMissing("Banks");
             add(run, "Vouchers", {"Bank_ID"});
         }},
        {{"3.0.18"}, "3.0.19", false, none},
        {{"3.0.19"}, "3.0.20", false, none},
        {{"3.0.20"}, "3.0.21", false, none},
        {{"3.0.21"}, "3.0.22", false, none},
        {{"3.0.22"}, "3.0.23", false, none},
        {{"3.0.23"}, "3.0.24", false, none},
        {{"3.0.24"}, "3.0.25", false, none},
        {{"3.0.25"}, "3.0.26", false, none},
        {{"3.0.26"}, "3.0.27", false, none},
        {{"3.0.27"},
         "3.0.28",
         true,
         [](TDBUpgradeRunner& run) { run.CreateTableWhenMissing("Cust_Insurance_Ledger"); }},
        {{"3.0.28"}, "3.0.29", false, none},
        {{"3.0.29"},
         "3.0.30",
         true,
         [](TDBUpgradeRunner& run) {
             dropColumnWhenPresent(run, "bills_b", "Insurance_Amount");
             add(run, "bills_a", {"InsuranceCredits", "InsuranceDebits"});
             run.ExecScript("UPDATE Bills_a SET InsuranceCredits = 0, InsuranceDebits = 0");
             voucherType(run, 5, "سند قبض تأمين ", "Insurance Collecting slip");
             voucherType(run, 6, "سند صرف تأمين", "Insurance Outlay slip");
             voucherType(run, 7, "إيداع فى صندوق التأمين", "Insurance Deposit");
             voucherType(run, 8, "سحب من صندوق التأمين", "Insurance Draw");
             run.CreateTableWhenMissing("Damages");
         }},
        {{"3.0.30"},
         "3.0.31",
         true,
         [payMethodNulls](TDBUpgradeRunner& run) {
             // The old table is dropped with its rows. FinishLegacyUpgrade later asks for
             // Cash_Insurance_ledger, which is made in the layout of the schema model.
             if (run.TableExists("Cash_Insurance_Ledger")) run.ExecScript("DROP TABLE Cash_Insurance_Ledger");
             payMethodNulls(run);
         }},
        {{"3.0.31", "3.0.32", "3.0.33"}, "3.0.34", true, none},
        {{"3.0.34"},
         "3.0.35",
         true,
         [](TDBUpgradeRunner& run) {
             run.CreateTableWhenMissing("CurrentUnitsInfo");
             run.CreateTableWhenMissing("UserUnitsInfo");
         }},
        {{"3.0.35"},
         "3.0.36",
         true,
         [](TDBUpgradeRunner& run) {
             // The rows go first, because dropping and adding LastUpdate_Time gives the column the
             // model's definition but loses its values; no row is left behind without its time.
             run.ExecScript("DELETE FROM CurrentUnitsInfo");
             dropColumnWhenPresent(run, "CurrentUnitsInfo", "LastUpdate_Time");
             run.AddFieldWhenMissing("CurrentUnitsInfo", "LastUpdate_Time");
         }},
        {{"3.0.36"}, "3.0.37", true, none},
        {{"3.0.37", "3.0.38", "3.0.39", "3.0.40", "3.0.41"}, "3.0.42", true, none},
        {{"3.0.42"}, "3.0.43", true, payMethodNulls},
        {{"3.0.43"},
         "3.0.44",
         true,
         [](TDBUpgradeRunner& run) {
             addFilledRaw(run, "Vouchers", "Is_Transfer", "0");
             run.CreateTableWhenMissing("CashTransfer");
             run.CreateTableWhenMissing("CashInsuranceTransfer");
         }},
        {{"3.0.44"}, "3.0.45", true, none},
        {{"3.0.45"}, "3.0.46", true, keepDeletedUsers},
        {{"3.0.46", "3.0.47", "3.0.48"}, "3.0.49", true, none},
        {{"3.0.49"},
         "3.0.50",
         true,
         [](TDBUpgradeRunner& run) {
             run.CreateTableWhenMissing("LReligin");
             add(run, "customers", {"Religion_id", "Birth_Date", "ID_Exp_Date", "SP_Phone", "Address"});
         }},
        {{"3.0.50"}, "3.0.51", true, none},
        {{"3.0.51"}, "3.0.52", true, [](TDBUpgradeRunner& run) { add(run, "customers", {"Photo"}); }},
        {{"3.0.52"}, "3.0.53", true, none},
        {{"3.0.53"}, "3.0.54", true, none},
        {{"3.0.54"},
         "3.0.55",
         true,
         [](TDBUpgradeRunner& run) {
             // The row is written only when the table was made now, so a list that already exists
             // keeps its own entries.
             if (run.CreateTableWhenMissing("LInsuranceCost"))
                 run.ExecStatement("INSERT INTO LInsuranceCost VALUES (?, ?, ?)", {1, "خصم عام", "General Cost"});
             // The 1 is the id of the "General Cost" row inserted above, so damages recorded
             // before the column existed point at that entry. Change the two numbers together.
             addFilledRaw(run, "Damages", "InsuranceCostID", "1");
             addFilledRaw(run, "Damages", "Qty", "1");
         }},
        {{"3.0.55"}, "3.0.56", true, none},
        {{"3.0.56"},
         "3.0.57",
         true,
         [](TDBUpgradeRunner& run) {
             add(run, "Bills_c", {"RefServiceID"});
             add(run, "Damages", {"RefInsurCostID"});
         }},
        {{"3.0.57"},
         "3.0.58",
         true,
         [](TDBUpgradeRunner& run) {
             addFilledRaw(run, "Vouchers", "Is_insTransfer", "0");
             run.CreateTableWhenMissing("CashTransferBetweenBooks");
         }},
        {{"3.0.58"}, "3.0.59", true, none},
        {{"3.0.59"}, "3.0.60", true, none},
        {{"3.0.60"}, "3.0.61", true, none},
        {{"3.0.61"}, "3.0.62", true, none},
        {{"3.0.62"}, "3.0.63", true, none},
        {{"3.0.63"}, "3.0.64", true, [](TDBUpgradeRunner& run) { addFilledRaw(run, "Reservations", "Deleted", "0"); }},
        {{"3.0.64"},
         "3.0.65",
         true,
         [](TDBUpgradeRunner& run) {
             addFilledRaw(run, "Vouchers", "ExpenseType", "0");
             run.CreateTableWhenMissing("ExpenseTypes");
         }},
        {{"3.0.65"}, "3.0.66", true, none},
        {{"3.0.66"}, "3.0.67", true, none},
        {{"3.0.67"}, "3.0.68", true, none},
        {{"3.0.68"}, "3.0.69", true, none},
        {{"3.0.69"}, "3.0.70", true, none},
        {{"3.0.70"}, "3.0.71", true, none},
        {{"3.0.71"}, "3.0.72", true, none},
        {{"3.0.72"},
         "3.0.73",
         true,
         [](TDBUpgradeRunner& run) {
             run.ExecStatement("INSERT INTO VoucherTypes (Voucher_type, Name_a, Name_e) VALUES (?, ?, ?)",
                               {9, "سحب شيك", "Cheque Draw"});
             run.ExecStatement("INSERT INTO VoucherTypes (Voucher_type, Name_a, Name_e) VALUES (?, ?, ?)",
                               {10, "سحب كارت إئتمان", "Credit Card"});
         }},
        {{"3.0.73", "3.0.74"}, "3.0.75", true, none},
        {{"3.0.75"},
         "3.0.76",
         true,
         [](TDBUpgradeRunner& run) {
             for (const char* table : {"UnitTypes", "Units"})
                 add(run, table, {"Use_annual", "Rate_annual", "RMax_annual"});
             run.ExecStatement("INSERT INTO RateTypes (Rate_type, Name_a, Name_e) VALUES (?, ?, ?)",
                               {3, "سنوي", "Annual"});
         }},
    };
    return steps;
}

// The options the oldest layout kept, as the settings ids they become (hotel rows).
struct LegacySetting {
    // The Setting_id under which the value is stored.
    int id;
    const char* name;
    const char* option;  // null: a fixed value
    // Stored when option is null, and also when the option is missing or cannot be read.
    std::string defaultValue;
    // True sends the value through booleanText before it is stored, so these settings hold only
    // "True" or "False".
    bool boolean;
};

std::vector<LegacySetting> legacySettings() {
    std::vector<LegacySetting> out = {
        {100, "SetupData.FirmInfo.FirmName", "FirmInfo.FirmName", "إسم المنشأة", false},
        {101, "SetupData.FirmInfo.Address", "FirmInfo.Address", "العنوان", false},
        {102, "SetupData.FirmInfo.Phone", "FirmInfo.Phone", "الهاتف", false},
        {103, "SetupData.FirmInfo.Fax", "FirmInfo.Fax", "الفاكس", false},
        {115, "CurrNames[1]", nullptr, "ريال", false},
        {116, "CurrNames[2]", nullptr, "ريالان", false},
        {117, "CurrNames[3]", nullptr, "ريالات", false},
        {118, "CurrNames[4]", nullptr, "ريالاً", false},
        {135, "AutoPreparing", "AutoPreparing", "True", true},
        {136, "DayStart", "DayStart", "1400", false},
        {137, "DayEnd", "DayEnd", "1259", false},
        {138, "UseDayCheck", "UseDayCheck", "True", true},
        {139, "RestrictIdentity", "RestrictIdentity", "True", true},
        {140, "AllowDues", "AllowDues", "False", true},
        {142, "AutoValidateRes", "AutoValidateRes", "True", true},
        {143, "RestrictCheckInDate", "RestrictCheckInDate", "True", true},
        {144, "RunCreditsAdviseAfterRent", "RunCreditsAdviseAfterRent", "True", true},
        {145, "DesktopBackground", "DesktopBackground", AppFolder() + "files/Graphics/Background/Back_01.jpg", false},
        {147, "UnitFontInfo", "UnitFontInfo", "", false},
        {148, "StatusFontInfo", "StatusFontInfo", "", false},
        {151, "AutoCheckOut", "AutoCheckOut", "False", true},
        {152, "LinkToTelvarin", "LinkToTelvarin", "False", true},
        {153, "TelvarinPath", "TelvarinPath", "", false},
    };
    static const char* const numbering[] = {"Numbering[1]", "Numbering[2]", "Numbering[3]"};
    // Ids run on from 174: "Numbering[1]" gets 174 and "Numbering[3]" gets 176. The option keeps
    // its name as a setting.
    for (int i = 0; i < 3; ++i) out.push_back({174 + i, numbering[i], numbering[i], "1", false});
    static const char* const footers[] = {
        "AdviseFooter[1][1]", "AdviseFooter[1][2]", "AdviseFooter[1][3]", "AdviseFooter[1][4]", "AdviseFooter[1][5]",
        "AdviseFooter[2][1]", "AdviseFooter[2][2]", "AdviseFooter[2][3]", "AdviseFooter[2][4]", "AdviseFooter[2][5]"};
    // The ten footers take ids 180 to 189 in array order, so "AdviseFooter[2][1]", at index 5,
    // gets 185. Reordering the names would move texts to other ids.
    for (int i = 0; i < 10; ++i) out.push_back({180 + i, footers[i], footers[i], "", false});
    return out;
}

// Accepts "True" in either case, "1" and "-1", with blanks around them ignored; " true " gives
// "True". Anything else gives "False", an empty text included.
std::string booleanText(std::string_view value) {
    const std::string v = Trim(value);
    return (SameText(v, "True") || v == "1" || v == "-1") ? "True" : "False";
}

// One setting of hotel 0 (the hotel every row of the oldest layout becomes), user -1, department 0.
void writeLegacySetting(TDBUpgradeRunner& run, int id, std::string_view name, const std::string& value) {
    try {
        db::Connection& c = sql(run);
        // The stored name is fetched for the update below, which keeps it and puts in the listed
        // name only where it is empty. The value, in contrast, is overwritten.
        const db::Variant held = c.scalar(
            "SELECT Setting_name FROM Settings WHERE Hotel_id = 0 AND Setting_id = ? AND User_ID = -1 AND Dept_ID = 0",
            {id});
        // The count decides between insert and update, not the name read above, because a row can
        // exist and have an empty name.
        if (c.scalar("SELECT COUNT(*) FROM Settings WHERE Hotel_id = 0 AND Setting_id = ? AND User_ID = -1 AND "
                     "Dept_ID = 0",
                     {id})
                .toInt() == 0)
            c.exec(
                "INSERT INTO Settings (Hotel_id, Setting_id, Setting_name, Setting_value, Dept_ID, User_ID) "
                "VALUES (0, ?, ?, ?, 0, -1)",
                {id, name, value});
        else
            c.exec(
                "UPDATE Settings SET Setting_name = ?, Setting_value = ? WHERE Hotel_id = 0 AND Setting_id = ? "
                "AND User_ID = -1 AND Dept_ID = 0",
                {IsEmptyText(held.toString()) ? std::string(name) : held.toString(), value, id});
    } catch (const std::exception& e) {
        // Apart from a lost server, a failure is logged and ends only this one setting; the caller
        // goes on with the next.
        if (ServerUnavailable(e)) throw;
        FoundationDailyLog(std::string("CopyStreamToFile1:") + e.what());
    }
}

void loadAndSaveLegacyOptions(TDBUpgradeRunner& run) {
    for (const auto& s : legacySettings()) {
        std::string value = s.defaultValue;
        // Settings without an option, such as the currency names 115 to 118, skip the lookup and
        // store their fixed text.
        if (s.option) {
            try {
                // Reads the option of user 0. When it is missing, ReadOption also adds it to
                // Options, so this loop writes to both tables.
                value = ReadOption(run, s.option, s.defaultValue, 0);
            } catch (const std::exception& e) {
                // When the read throws, value still holds the default assigned above, so the
                // setting is written all the same. Only a lost server ends the loop.
                if (ServerUnavailable(e)) throw;
                FoundationDailyLog(std::string("LoadLegacyOptions:") + e.what());
            }
        }
        writeLegacySetting(run, s.id, s.name, s.boolean ? booleanText(value) : value);
    }
}

// An empty password stays empty and is not hashed, so the caller can tell "no password" from a
// real one and store NULL.
std::string passwordValue(const std::string& password) {
    return password.empty() ? std::string() : HashUserPassword(password);
}

}  // namespace

// Only reads. The version is fetched this way, so a database without a "Version" option does not
// get one written by being asked.
std::string ReadLegacyOption(TDBUpgradeRunner& run, std::string_view name, int user, std::string_view defaultValue) {
    db::Recordset options = openOptions(run);
    if (!findOption(options, name, user)) return std::string(defaultValue);
    return options.field("Option_data").toString();
}

// Options is queried again at each call, so an option inserted by an earlier call is found by the
// next one.
std::string ReadOption(TDBUpgradeRunner& run, std::string_view name, std::string_view defaultValue, int user) {
    db::Recordset options = openOptions(run);
    if (findOption(options, name, user)) return options.field("Option_data").toString();
    run.ExecStatement("INSERT INTO Options (User_id, Option_name, Option_data) VALUES (?, ?, ?)",
                      {user, name, defaultValue});
    return std::string(defaultValue);
}

void UpgradeLegacyVersion(TDBUpgradeRunner& run, std::string& version) {
    // Table Settings is the dividing line: once it exists the ladder is not entered, and the
    // version comes from setting 1. FinishLegacyUpgrade creates the table, so a finished database
    // takes this way out afterwards.
    if (run.TableExists("Settings")) {
        version = run.Conn().ReadSetting(1, "4.0.169").toString();
        return;
    }
    version = ReadLegacyOption(run, "Version", 0, "4.0.169");
    // A single pass is enough because version changes inside the loop. From "3.0.31" the step to
    // "3.0.34" matches, the following one then finds "3.0.34", and so on up to "3.0.76".
    for (const auto& step : legacySteps()) {
        bool matches = false;
        for (auto from : step.from) matches = matches || version == from;
        if (!matches) continue;
        // The version moves on only after the step returns. If the step throws, the caller's
        // string still names the last version completed.
        step.apply(run);
        version = std::string(step.to);
        if (step.logged) FoundationDailyLog("Updated to Ver:" + version + "\r\n");
    }
    // Runs whether or not a step matched, so a database already at the top of the ladder also gets
    // the newer tables.
    FinishLegacyUpgrade(run, version);
}

void FinishLegacyUpgrade(TDBUpgradeRunner& run, std::string& version) {
    // These come first because MigrateLegacyUsers below writes into secUsers and Settings.
    for (const char* table : {"Settings", "List_Names", "Lists", "secLog", "secUsers", "secUsersList"})
        run.CreateTableWhenMissing(table);
    add(run, "Customers", {"Birth_DateH", "ID_dateH"});
    run.CreateTableWhenMissing("Cash_Insurance_ledger");
    add(run, "Customers", {"ID_Exp_DateH"});
    add(run, "Bills_a", {"Bill_dateH"});
    add(run, "Bills_b", {"Date_inH", "Date_outH"});
    add(run, "Bills_c", {"Service_dateH"});
    add(run, "Damages", {"Damage_dateH"});
    add(run, "Bills_d", {"ID_dateH"});
    add(run, "Vouchers", {"Voucher_dateH", "Check_dateH"});
    for (const char* table : {"CashTransfer", "CashTransferBetweenBooks", "CashInsuranceTransfer"})
        add(run, table, {"Transfer_dateH"});
    add(run, "Reservations", {"Trans_dateH", "Date_inH", "Date_outH"});
    // Has to follow the column additions above, as the dates can only be filled into columns that
    // exist. A further Hijri column belongs above this call.
    FillHijriDates(run);
    MigrateLegacyUsers(run);
    version = "3.0.76";
}

void MigrateLegacyUsers(TDBUpgradeRunner& run) {
    try {
        db::Connection& c = sql(run);
        // Worked out before anything is deleted, so a failure to get or hash the password leaves
        // secUsers as it was.
        const std::string adminPassword = HashUserPassword(DefaultAdminPassword(ProgramIniFile()));
        try {
            // Emptied so that a repeated run can insert the same ids again.
            c.exec("DELETE FROM secUsers");
        } catch (const std::exception&) {
            // An empty or missing table is what the next statements expect anyway.
        }
        // Stays empty when sec_Users cannot be read. A table that can be read but has no rows
        // still counts as present and takes the first branch, with n = 0: group 0 and user 1.
        std::optional<db::Recordset> old;
        try {
            old = c.query("SELECT * FROM sec_Users");
        } catch (const std::exception&) {
            old.reset();
        }
        if (old) {
            // With three former users n is 3, so the group gets id 3 and "admin" gets id 4 with
            // parent 3. The group row is given no password.
            const long long n = static_cast<long long>(old->recordCount());
            c.exec("INSERT INTO secUsers (User_id, Parent_id, User_name, Features) VALUES (?, 0, ?, 4095)",
                   {n, "Administrator"});
            // Both administrator rows go in before the former users, so in a clash of ids the
            // administrators keep theirs.
            c.exec(
                "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) VALUES (?, ?, ?, ?, 4095)",
                {n + 1, n, "admin", adminPassword});
            for (old->first(); !old->eof(); old->next()) {
                // The try is inside the loop, so a row that fails is passed by and the remaining
                // users are still moved.
                try {
                    const std::string pass = passwordValue(old->field("User_pass").toString());
                    c.exec(
                        "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) VALUES (?, ?, ?, ?, "
                        "4095)",
                        {old->field("User_id"), n, old->field("User_name"),
                         pass.empty() ? db::Variant() : db::Variant(pass)});
                } catch (const std::exception&) {
                    // An id taken by the new administrators: that former user is not moved.
                }
            }
        } else {
            c.exec("INSERT INTO secUsers (User_id, Parent_id, User_name, Features) VALUES (1, 0, ?, 4095)",
                   {"Administrator"});
            c.exec(
                "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) VALUES (2, 1, ?, ?, 4095)",
                {"admin", adminPassword});
        }
    } catch (const std::exception& e) {
        // A lost server leaves the method here, before the options are touched. Other errors are
        // logged and the method carries on.
        if (ServerUnavailable(e)) throw;
        FoundationDailyLog(std::string("MigrateLegacyUsers:") + e.what());
    }
    // Stands outside the try, so the settings are written even when moving the users failed.
    loadAndSaveLegacyOptions(run);
}
