#include "database/upgrade_checkpoints.h"

#include <atomic>
#include <functional>
#include <set>
#include <tuple>

#include "database/connection_settings.h"
#include "database/embedded_scripts.h"
#include "database/password_hash.h"
#include "database/schema.h"
#include "database/upgrade_helpers.h"
#include "database/upgrade_repairs.h"
#include "foundation/dates.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"

namespace {

using database::add;
using Names = std::initializer_list<std::string_view>;

// Rows of a table, the first `keyColumns` columns being its key.
struct TableRows {
    std::string table;
    std::vector<std::string> columns;
    std::vector<db::Params> rows;
    std::size_t keyColumns = 1;
};

std::string lowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string rowKey(const db::Params& values, std::size_t n) {
    std::string key;
    for (std::size_t i = 0; i < n && i < values.size(); ++i) key += lowerText(values[i].toString()) + '\x1f';
    return key;
}

std::string insertSql(db::Engine engine, std::string_view table, const std::vector<std::string>& columns) {
    std::string sql = "INSERT INTO " + sqlName(engine, table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + sqlName(engine, columns[i]);
    sql += ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
    return sql + ")";
}

// Only the columns the table has: a code table of an older layout takes the rest from a later
// checkpoint.
TableRows presentColumns(TDBUpgradeRunner& run, const TableRows& rows) {
    TableRows out{rows.table, {}, {}, 0};
    std::vector<std::size_t> keep;
    for (std::size_t i = 0; i < rows.columns.size(); ++i) {
        if (!run.FieldExists(rows.table, rows.columns[i])) continue;
        keep.push_back(i);
        out.columns.push_back(rows.columns[i]);
        if (i < rows.keyColumns) ++out.keyColumns;
    }
    for (const auto& row : rows.rows) {
        db::Params values;
        for (std::size_t i : keep) values.push_back(row[i]);
        out.rows.push_back(std::move(values));
    }
    return out;
}

std::vector<db::Statement> insertStatements(TDBUpgradeRunner& run, const TableRows& rows) {
    const TableRows present = presentColumns(run, rows);
    const std::string sql = insertSql(run.Engine(), present.table, present.columns);
    std::vector<db::Statement> out;
    for (const auto& row : present.rows) out.push_back({sql, row});
    return out;
}

// Inserts the rows whose key the table does not hold: one read of the keys, then one bound insert
// per missing row. A failing insert is logged and the next row follows.
void insertMissingRows(TDBUpgradeRunner& run, const TableRows& rows) {
    db::Connection* c = run.Conn().Connection();
    if (!c || !run.TableExists(rows.table)) return;
    const TableRows present = presentColumns(run, rows);
    if (present.keyColumns != rows.keyColumns) return;
    std::set<std::string> held;
    try {
        std::string select = "SELECT ";
        for (std::size_t i = 0; i < present.keyColumns; ++i)
            select += (i ? ", " : "") + sqlName(run.Engine(), present.columns[i]);
        db::Recordset rs = c->query(select + " FROM " + sqlName(run.Engine(), present.table));
        for (const auto& row : rs.rows()) held.insert(rowKey(row, present.keyColumns));
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        run.LogProblem(e.what(), "keys of " + present.table);
        return;
    }
    const std::string sql = insertSql(run.Engine(), present.table, present.columns);
    for (const auto& row : present.rows)
        if (held.insert(rowKey(row, present.keyColumns)).second) run.ExecStatement(sql, row);
}

// Statements one after another up to the first failure, as a script runs.
bool runScript(TDBUpgradeRunner& run, const std::vector<db::Statement>& statements) {
    for (const auto& st : statements)
        if (!run.ExecStatement(st)) return false;
    return true;
}

// A step whose rows must change together: all of it or nothing, the failure logged.
bool inTransaction(TDBUpgradeRunner& run, std::string_view label, const std::function<void(db::Connection&)>& step) {
    db::Connection* c = run.Conn().Connection();
    if (!c) return false;
    try {
        db::Transaction tx(*c);
        step(*c);
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        run.LogProblem(e.what(), label);
        return false;
    }
}

TableRows seedRows(const CompanySchema& schema, std::string_view table, std::size_t keyColumns,
                   const std::function<bool(const db::Params&)>& take = {}) {
    for (const SchemaSeed& seed : schema.seeds()) {
        if (!SameText(seed.table, table)) continue;
        TableRows out{seed.table, seed.columns, {}, keyColumns};
        for (const auto& row : seed.rows)
            if (!take || take(row)) out.rows.push_back(row);
        return out;
    }
    return TableRows{std::string(table), {}, {}, keyColumns};
}

TableRows codeRows(std::string_view table, std::size_t keyColumns,
                   const std::function<bool(const db::Params&)>& take = {}) {
    return seedRows(companySchema(), table, keyColumns, take);
}

// The pick lists every new hotel gets (scripts/hotel_lists.txt); their first columns are List_Id
// and Item_Id.
const CompanySchema& pickLists() {
    static const CompanySchema lists = [] {
        const SchemaSource sources[] = {{"company_schema.txt", embeddedScript("company_schema.txt")},
                                        {"hotel_lists.txt", embeddedScript("hotel_lists.txt")}};
        return CompanySchema::parse(sources);
    }();
    return lists;
}

// Pick-list rows for one hotel, Hotel_id first.
TableRows hotelRows(std::string_view table, int hotel, const std::function<bool(const db::Params&)>& take) {
    TableRows seed = seedRows(pickLists(), table, SameText(table, "Lists") ? 2 : 1, take);
    TableRows out{seed.table, {"Hotel_id"}, {}, seed.keyColumns + 1};
    out.columns.insert(out.columns.end(), seed.columns.begin(), seed.columns.end());
    for (const auto& row : seed.rows) {
        db::Params values{hotel};
        values.insert(values.end(), row.begin(), row.end());
        out.rows.push_back(std::move(values));
    }
    return out;
}

bool listIs(const db::Params& row, int list) {
    return row[0].toInt() == list;
}

void addOn(TDBUpgradeRunner& run, Names tables, Names columns) {
    for (auto t : tables) add(run, t, columns);
}

// Adds the column; a column added now gets its first value in every row.
bool addFilled(TDBUpgradeRunner& run, std::string_view table, std::string_view column, std::string_view value) {
    if (!run.AddFieldWhenMissing(table, column)) return false;
    const db::Engine e = run.Engine();
    run.ExecScript("UPDATE " + sqlName(e, table) + " SET " + sqlName(e, column) + " = " + std::string(value));
    return true;
}

void updatedTo(int build) {
    FoundationDailyLog("Updated to Ver:" + std::to_string(build) + "\r\n");
}

// ---- Holder items of the design, as rows and statements ----

// The stay-row and rent statuses of housekeeping, of no hotel in particular.
void insertCleanStatus(TDBUpgradeRunner& run, bool withNotAvailable, const char* thirdEnglish) {
    TableRows rows{"RoomCleanStatus", {"Hotel_id", "Clean_id", "Name_a", "Name_e"}, {}, 2};
    rows.rows = {{0, 1, "نظيفة", "Clean"}, {0, 2, "تحت التجهيز", "Preparing"}, {0, 3, "غير نظيفة", thirdEnglish}};
    if (withNotAvailable) rows.rows.push_back({0, 4, "غير متاحة", "NA"});
    insertMissingRows(run, rows);
}

// The services that the tourism platform names, one item each, for list 5 of every hotel.
std::vector<db::Statement> platformServiceItems() {
    static const std::set<long long> codes = {3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24};
    std::set<long long> taken;
    std::vector<db::Statement> out;
    const std::string sql =
        "INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e, Can_Edit, Can_Del, SCTH_ID) "
        "VALUES (@Hotel_id, 5, @Item_Id, ?, ?, ?, ?, ?)";
    // Lists seed columns: List_Id, Item_Id, Name_a, Name_e, Can_Edit, Can_Del, SCTH_ID.
    for (const auto& row : seedRows(pickLists(), "Lists", 2, [](const db::Params& r) { return listIs(r, 5); }).rows) {
        const long long code = row[6].toInt();
        if (!codes.count(code) || !taken.insert(code).second) continue;
        out.push_back({sql, {row[2], row[3], row[4], row[5], row[6]}});
    }
    return out;
}

// The hotels of the database; hotel 1 when Hotels is empty (a database of one hotel).
std::vector<int> hotelIds(TDBUpgradeRunner& run) {
    std::vector<int> out;
    try {
        const db::Recordset hotels = run.Conn().Connection()->query("SELECT Hotel_id FROM Hotels ORDER BY Hotel_id");
        for (const auto& row : hotels.rows()) out.push_back(static_cast<int>(row[0].toInt()));
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        run.LogProblem(e.what(), "SELECT Hotel_id FROM Hotels");
    }
    if (out.empty()) out.push_back(1);
    return out;
}

// The pick lists of a hotel that has none yet: the list names of lists 1 to 11 and the items of
// lists 1 to 9.
void seedHotelPickLists(TDBUpgradeRunner& run, int hotel) {
    if (run.Conn().DCount("List_Names", "Hotel_id = ?", {hotel}) > 0) return;
    const auto names = insertStatements(run, hotelRows("List_Names", hotel, [](const db::Params& r) {
                                            return r[0].toInt() >= 1 && r[0].toInt() <= 11;
                                        }));
    const auto items = insertStatements(
        run, hotelRows("Lists", hotel, [](const db::Params& r) { return r[0].toInt() >= 1 && r[0].toInt() <= 9; }));
    inTransaction(run, "pick lists of hotel " + std::to_string(hotel), [&](db::Connection& c) {
        for (const auto& st : names) c.exec(st);
        for (const auto& st : items) c.exec(st);
    });
}

// The nationality items of list 3 as the tourism platform knows them, for every hotel: missing
// items are added, the platform's items get its names and codes, a hotel's own items stay.
void refreshNationalities(TDBUpgradeRunner& run) {
    for (int hotel : hotelIds(run)) {
        const TableRows rows =
            presentColumns(run, hotelRows("Lists", hotel, [](const db::Params& r) { return listIs(r, 3); }));
        auto at = [&rows](std::string_view column) {
            for (std::size_t i = 0; i < rows.columns.size(); ++i)
                if (SameText(rows.columns[i], column)) return static_cast<int>(i);
            return -1;
        };
        const int item = at("Item_Id"), nameA = at("Name_a"), nameE = at("Name_e"), code = at("SCTH_ID");
        if (item < 0 || nameA < 0 || nameE < 0) return;
        const std::string insert = insertSql(run.Engine(), "Lists", rows.columns);
        inTransaction(run, "nationalities of hotel " + std::to_string(hotel), [&](db::Connection& c) {
            for (const auto& row : rows.rows) {
                const bool held =
                    c.scalar("SELECT COUNT(*) FROM Lists WHERE Hotel_id = ? AND List_Id = 3 AND Item_Id = ?",
                             {hotel, row[item]})
                        .toInt() > 0;
                if (!held)
                    c.exec(insert, row);
                else if (code >= 0)
                    c.exec(
                        "UPDATE Lists SET Name_a = ?, Name_e = ?, SCTH_ID = ? WHERE Hotel_id = ? AND List_Id = 3 "
                        "AND Item_Id = ?",
                        {row[nameA], row[nameE], row[code], hotel, row[item]});
                else
                    c.exec("UPDATE Lists SET Name_a = ?, Name_e = ? WHERE Hotel_id = ? AND List_Id = 3 AND Item_Id = ?",
                           {row[nameA], row[nameE], hotel, row[item]});
            }
        });
    }
}

// The platform codes of the nationality and gender items.
void setListCodes(TDBUpgradeRunner& run) {
    inTransaction(run, "platform codes of lists 3 and 8", [](db::Connection& c) {
        for (const auto& row : seedRows(pickLists(), "Lists", 2, [](const db::Params& r) { return listIs(r, 3); }).rows)
            c.exec("UPDATE Lists SET SCTH_ID = ? WHERE List_Id = 3 AND Item_Id = ?", {row[6], row[1]});
        for (int item : {0, 1, 2})
            c.exec("UPDATE Lists SET SCTH_ID = ? WHERE List_Id = 8 AND Item_Id = ?", {item, item});
    });
}

// The catalogue rows of one service replaced by the program's.
void replaceErrorCodes(TDBUpgradeRunner& run, const std::string& service) {
    const auto rows = insertStatements(
        run, codeRows("ErrorCodeList", 2, [&](const db::Params& r) { return r[1].toString() == service; }));
    inTransaction(run, "error codes of " + service, [&](db::Connection& c) {
        c.exec("DELETE FROM ErrorCodeList WHERE servicename = ?", {service});
        for (const auto& st : rows) c.exec(st);
    });
}

// Pay methods 3 to 6 replaced by the program's, with their platform codes.
void replacePayMethods(TDBUpgradeRunner& run) {
    const auto rows =
        insertStatements(run, codeRows("PayMethods", 1, [](const db::Params& r) { return r[0].toInt() > 2; }));
    inTransaction(run, "pay methods", [&](db::Connection& c) {
        c.exec("DELETE FROM PayMethods WHERE Pay_method > 2");
        for (const auto& st : rows) c.exec(st);
    });
}

void addScthListColumns(TDBUpgradeRunner& run) {
    Tupgradlist list;
    const std::pair<const char*, const char*> capacity[] = {
        {"Bills_b", " UPDATE Bills_b SET SCTH_Capacity = RentedCapacity "},
        {"Reservations", " UPDATE Reservations SET SCTH_Capacity = RequiredCapacity "},
        {"BackupReservations", " UPDATE BackupReservations SET SCTH_Capacity = RequiredCapacity "},
        // A log row has no capacity of its own to copy; it keeps the column's default.
        {"SCTH_Loger", ""}};
    for (const auto& [table, copy] : capacity) {
        run.AddUpgradeEntry(list, table, "SCTH_Capacity", *copy ? "0" : "1", copy);
        for (const char* column : {"SCTH_totalAdults", "SCTH_TotalChildren", "SCTH_totalGuests", "SCTH_totalRevenue"})
            run.AddUpgradeEntry(list, table, column, "0");
    }
    for (const char* column : {"SCTH_DayClose", "IS_OccupanyUpdateV2_Cr", "IS_OccupanyUpdateV2_Up"})
        run.AddUpgradeEntry(list, "SCTH_Loger", column, "0");
    run.RunUpgradeList(list);
}

const std::vector<std::string>& modelKey(std::string_view table) {
    static const std::vector<std::string> none;
    const SchemaTable* t = UpgradeTableModel(table);
    return t ? t->primaryKey : none;
}

void createIndexWhenMissing(TDBUpgradeRunner& run, std::string_view table, std::string_view index) {
    const SchemaTable* model = UpgradeTableModel(table);
    if (!model || run.IndexNameExists(table, index)) return;
    SchemaTable only = *model;
    only.indexes.clear();
    for (const auto& i : model->indexes)
        if (SameText(i.name, index)) only.indexes.push_back(i);
    for (const auto& sql : CompanySchema::createIndexSql(only, run.Engine())) run.ExecScript(sql);
}

// ---- Checkpoints with more than a few lines ----

// Several hotels in one database: Hotel_id in every table and in its key.
void checkpoint12(TDBUpgradeRunner& run) {
    run.CreateTableWhenMissing("Hotels");
    // The unique indexes of one hotel become indexes per hotel.
    for (auto [table, index] : {std::pair{"secUsers", "secUsers_K0"},
                                {"secUsers", "secUsers_K1"},
                                {"secUsers", "secUsers_K2"},
                                {"Banks", "Banks_code_1"}})
        if (run.IndexNameExists(table, index)) run.ExecScript("DROP INDEX " + sqlName(run.Engine(), index));
    for (const char* table : {"secUsers",
                              "secUsersList",
                              "secLog",
                              "Settings",
                              "List_Names",
                              "Lists",
                              "Units_Chart",
                              "UnitTypes",
                              "Banks",
                              "Units",
                              "Customers",
                              "Bills_a",
                              "Bills_b",
                              "Bills_c",
                              "Damages",
                              "Bills_d",
                              "Cust_ledger",
                              "Cash_ledger",
                              "Cash_Insurance_ledger",
                              "Vouchers",
                              "CashTransfer",
                              "CashTransferBetweenBooks",
                              "CashInsuranceTransfer",
                              "Reservations",
                              "CurrentUnitsInfo",
                              "UserUnitsInfo"}) {
        // Before this checkpoint a database held one hotel: its rows are hotel 1's.
        run.AddFieldWhenMissing(table, "Hotel_id");
        run.ExecScript("UPDATE " + std::string(table) + " SET Hotel_id = 1 WHERE Hotel_id = 0 OR Hotel_id IS NULL");
        run.SetPrimaryKey(table, modelKey(table));
    }
    createIndexWhenMissing(run, "secUsers", "secUsers_K1");
    createIndexWhenMissing(run, "secUsers", "secUsers_K2");
    createIndexWhenMissing(run, "Banks", "Banks_code_1");
}

// Capacities, companions and groups.
void checkpoint19(TDBUpgradeRunner& run) {
    addFilled(run, "UnitTypes", "UCapacityMin", "1");
    addFilled(run, "UnitTypes", "UCapacityMax", "1");
    addFilled(run, "Units", "UCurrCapacity", "1");
    addFilled(run, "Units", "UCapacityMax", "1");
    run.CreateTableWhenMissing("Units_prices");
    run.CreateTableWhenMissing("Bills_E");
    add(run, "Customers", {"IS_Company", "Group_Cust_ID"});
    add(run, "Reservations",
        {"IS_Company", "RequiredCapacity", "Main_Trans_id", "Converted_TRent", "Converted_Rent_BillID"});
    add(run, "CurrentUnitsInfo",
        {"MinCapacity", "MaxCapacity", "miUnitCurrentCap", "miUnitCurrentMaxCap", "miRentCurrentCap", "StatusHint5a",
         "StatusHint5e", "miRentCapacity"});
    addOn(run, {"Bills_b", "Bills_a"}, {"RentedCapacity"});
    addOn(run, {"Bills_a", "Bills_b", "Bills_c", "Damages", "Bills_d", "Bills_E"}, {"Main_Bill_id"});
    add(run, "Vouchers", {"Parent_Voucher_id"});
    run.CreateTableWhenMissing("GrVouchers");
    run.RecreateTable("CurrentUnitsRentInfo");
    run.CreateTableWhenMissing("Company");
    add(run, "Customers", {"Comp_id"});
    for (const char* table : {"Reservations_Group_Main", "Reservations_Group", "Bills_AMainGroups", "Bills_AGroups"})
        run.RecreateTable(table);
    add(run, "Reservations", {"Main_Trans_Row"});
    addOn(run, {"Bills_a", "Bills_b", "Bills_c", "Damages", "Bills_d", "Bills_E"}, {"Main_Row_id"});
}

// Housekeeping, backup and chain reservations.
void checkpoint25(TDBUpgradeRunner& run) {
    if (run.RecreateTable("RoomCleanStatus")) insertCleanStatus(run, false, "Dirty");
    run.RecreateTable("CleanTrans_Main");
    run.RecreateTable("CleanTrans_Details");
    for (const char* column : {"CleanStatus_ID", "CleanLastUpdateDate", "CleanLastUpdateTime"})
        addFilled(run, "Units", column, "0");
    for (const char* table : {"BackupReservations", "Res_All_Hotel_Main", "Res_All_Hotel_Groups"})
        run.RecreateTable(table);
    add(run, "Reservations", {"Unique_Trans_ID", "Unique_Row_ID"});
    addOn(run, {"Reservations_Group_Main", "Reservations_Group"}, {"IsBackupOverRes"});
}

const char* const kSuiteNullUpdate =
    "UPDATE Units SET Is_Suite_Unit = 0, Su_Use_day = 0, Su_Use_week = 0, Su_Use_month = 0, Su_Use_annual = 0, "
    "Su_Rate_day = 0, Su_Rate_week = 0, Su_Rate_month = 0, Su_RMax_day = 0, Su_RMax_week = 0, Su_RMax_month = 0, "
    "Su_Rate_annual = 0, Su_RMax_annual = 0 WHERE Is_Suite_Unit IS NULL";

// Suites and attached rooms.
void checkpoint117(TDBUpgradeRunner& run) {
    add(run, "Units",
        {"Is_Suite_Unit", "Attached_Unit_Id", "Su_Use_day", "Su_Use_week", "Su_Use_month", "Su_Use_annual",
         "Su_Rate_day", "Su_Rate_week", "Su_Rate_month", "Su_RMax_day", "Su_RMax_week", "Su_RMax_month",
         "Su_Rate_annual", "Su_RMax_annual"});
    addOn(run, {"Bills_b", "Reservations", "BackupReservations"},
          {"Att_Units_Id", "MainSu_Units_Id", "Is_Suite", "Is_AttchedRoom"});
    run.CreateTableWhenMissing("Suite_Units");
    run.ExecScript(kSuiteNullUpdate);
    addOn(run, {"Bills_b", "Reservations", "BackupReservations"}, {"Att_Bill_id", "MainSu_Bill_id"});
}

// The tourism platform's codes.
void checkpoint129(TDBUpgradeRunner& run) {
    run.CreateTableWhenMissing("PurposeOfVisit", true);
    addFilled(run, "Customers", "PurposeOfVisit_ID", "0");

    if (run.AddFieldWhenMissing("PayMethods", "SCTH_PaymentType_Id")) {
        for (auto [method, code] : {std::pair{0, 1}, {1, 4}, {2, 2}})
            run.ExecStatement("UPDATE PayMethods SET SCTH_PaymentType_Id = ? WHERE Pay_method = ?", {code, method});
        insertMissingRows(run, codeRows("PayMethods", 1, [](const db::Params& r) { return r[0].toInt() > 2; }));
    }

    if (addFilled(run, "Lists", "SCTH_ID", "-1")) {
        insertMissingRows(
            run, TableRows{"Lists",
                           {"Hotel_id", "List_Id", "Item_Id", "Name_a", "Name_e", "Can_Del", "Can_Edit", "SCTH_ID"},
                           {{1, 8, 0, "لا يوجد", " No Gender Found", 1, 0, 0}},
                           3});
        run.ExecScript("UPDATE Lists SET SCTH_ID = 0 WHERE List_Id = 10");
        for (auto [item, code] : {std::pair{6, 1}, {4, 2}, {2, 5}, {5, 17}})
            run.ExecStatement("UPDATE Lists SET SCTH_ID = ? WHERE List_Id = 5 AND Item_Id = ?", {code, item});
        AddListItemsPerHotel(run, platformServiceItems(), 5);
        setListCodes(run);
    }

    run.CreateTableWhenMissing("RoomTypes", true);
    addFilled(run, "UnitTypes", "RoomType_Id", "1");

    run.CreateTableWhenMissing("RentType", true);
    if (run.AddFieldWhenMissing("RateTypes", "SCTH_RentTypeId"))
        for (auto [rate, code] : {std::pair{0, 1}, {1, 3}, {2, 4}, {3, 0}})
            run.ExecStatement("UPDATE RateTypes SET SCTH_RentTypeId = ? WHERE Rate_type = ?", {code, rate});

    run.CreateTableWhenMissing("Cancel_Reasons", true);
    for (const char* table : {"Reservations", "BackupReservations"}) addFilled(run, table, "Cancel_Reason_Id", "0");

    run.CreateTableWhenMissing("CustomerTypes", true);
    if (addFilled(run, "Customers", "CustomerTypeId", "-1")) {
        run.ExecScript("UPDATE Customers SET CustomerTypeId = 1 WHERE ID_type IN (1, 2, 3)");
        run.ExecScript("UPDATE Customers SET CustomerTypeId = 4 WHERE ID_type = 4");
        run.ExecScript("UPDATE Customers SET CustomerTypeId = 3 WHERE ID_type = 5");
    }

    addOn(run, {"Reservations", "BackupReservations", "Bills_a"},
          {"Last_TransactionID", "Last_CorrelationID", "Last_SCTH_Id", "Create_SendSCTH", "Update_SendSCTH",
           "Cancel_SendSCTH"});
    addOn(run, {"Reservations", "BackupReservations"}, {"cancelWithCharges", "chargeableDays"});

    run.CreateTableWhenMissing("SCTH_Loger");
    add(run, "Bills_c", {"sent"});
    run.CreateTableWhenMissing("ErrorCodeList", true);
    insertMissingRows(run, codeRows("ErrorCodeList", 2));
}

// A database of an earlier build may lack the platform's rent types, payment types or genders, as a
// table or as some of its codes, which the platform's messages carry. Codes a database already
// holds keep the names it gave them.
void checkpoint168(TDBUpgradeRunner& run) {
    for (const char* table : {"RentType", "PaymentTypes", "Genders"})
        if (!run.CreateTableWhenMissing(table, true)) insertMissingRows(run, codeRows(table, 1));
}

TableRows errorCodeRows(const std::string& service,
                        std::initializer_list<std::tuple<int, int, const char*, const char*>> rows) {
    TableRows out{"ErrorCodeList", {"ErrorCode", "servicename", "HTTPCode", "Category", "Description"}, {}, 2};
    for (const auto& [code, http, category, description] : rows)
        out.rows.push_back({code, service, http, category, description});
    return out;
}

TableRows occupancyRows() {
    return errorCodeRows(
        "OccupanyUpdate",
        {{7, 200, "Validation Error", "Invalid Transaction Id or TransactionId not found"},
         {8, 200, "Validation Error", "Invalid Day Closing value. It should be true or false"},
         {9, 200, "Validation Error", "Invalid Total Rooms value. It must be numeric only. It can contain 0."},
         {10, 200, "Validation Error",
          "Incorrect Total Rooms Value. Total Rooms value must be equal to sum of (Rooms Occupied + Rooms Available "
          "+ RoomsOnMaintinance + RoomsBooked)."},
         {11, 200, "Validation Error",
          "Invalid Total Adults value. It must be numeric only and Max Length 5 digits. It can contain 0 0 but not "
          "negative value"},
         {12, 200, "Validation Error",
          "Invalid Total Children value. It must be numeric only and Max Length 5 digits. It can contain 0 0 but not "
          "negative value"},
         {13, 200, "Validation Error",
          "Invalid Total Guests value. It must be numeric only and Max Length 6 digits. It can contain 0 but not "
          "negative value"},
         {14, 200, "Validation Error",
          "Incorrect Total Guests value. It must be equal to sum of (totalAdults + totalChildren)"},
         {15, 200, "Validation Error", "Total Guests is mandatory if day closing is true"},
         {16, 200, "Validation Error",
          "Invalid Total Revenue value. It must be numeric only and Max Length 10 digits. It can contain 0 but not "
          "negative value"},
         {17, 200, "Validation Error", "Total Revenue is mandatory if day closing is true"}});
}

TableRows transactionIdRows() {
    return errorCodeRows(
        "GetTransactionIDByBookingNo",
        {{0, 0, "Success", "NA"},
         {300, 200, "Validation Error", "bookingNo cannot be NULL or Empty"},
         {301, 200, "Validation Error", "bookingNo not found in MT Database"},
         {302, 200, "Validation Error",
          "Invalid bookingNo-bookingNo cannot be 0-bookingNo Max length is 50-bookingNo cannot have special "
          "characters"},
         {303, 200, "Validation Error", "Total bookingNo allowed only 50 items to be in the list"},
         {304, 200, "Validation Error",
          "Internal Server Error. Please try again later, if problem persist, contact with NTMP Support."}});
}

}  // namespace

// ---- Every call ------------------------------------------------------------------------------------

void CheckRecentTables(TDBUpgradeRunner& run) {
    if (run.Conn().DCount("RateTypes") == 0) runScript(run, insertStatements(run, codeRows("RateTypes", 1)));
    CheckMunicipalityTables(run);
    CheckSettingsValueText(run);
    CheckScthLogerColumns(run);
}

void CheckMunicipalityTables(TDBUpgradeRunner& run) {
    run.CreateTableWhenMissing("Municipality_Loger");
    Tupgradlist list;
    for (const char* table : {"Bills_a", "Bills_b"}) {
        run.AddUpgradeEntry(list, table, "Last_Municipality_Id", "0");
        run.AddUpgradeEntry(list, table, "Last_Municipality_RequestId", "''");
    }
    run.RunUpgradeList(list);
}

// Setting values outgrew their first width. The server engine changes the column's type in place,
// so no value is ever held only in a second column; the file engine keeps values of any length in
// any column already.
void CheckSettingsValueText(TDBUpgradeRunner& run) {
    if (run.FieldExists("Settings", "Setting_value")) run.AlterColumnType("Settings", "Setting_value");
}

void CheckScthLogerColumns(TDBUpgradeRunner& run) {
    Tupgradlist list;
    for (const char* column : {"Recovered", "CancelId", "DaycloseDay", "UseOLdRoom", "DelteWithCharge"})
        run.AddUpgradeEntry(list, "SCTH_Loger", column, "0");
    run.RunUpgradeList(list);
}

bool RunStoredRoutines(TDBUpgradeRunner& run) {
    db::Connection* c = run.Conn().Connection();
    if (!c) return false;
    try {
        createSchemaRoutines(*c);
        return true;
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        run.LogProblem(e.what(), "company_routines.pgsql");
        return false;
    }
}

void SeedErrorCodeList(db::Connection& conn) {
    const TableRows rows = codeRows("ErrorCodeList", 2);
    const std::string sql = insertSql(conn.engine(), rows.table, rows.columns);
    db::Transaction tx(conn);
    for (const auto& row : rows.rows) conn.exec(sql, row);
    tx.commit();
}

void CheckRecentColumns(TDBUpgradeRunner& run) {
    run.AddFieldWhenMissing("Customers", "VAT_NO");
    run.CreateTableWhenMissing("ErrorCodeList", true);
    // Rows a database lacks are added; the rows it holds stay as they are.
    if (run.TableExists("ErrorCodeList") && run.Conn().DCount("ErrorCodeList") < 106) {
        insertMissingRows(run, codeRows("ErrorCodeList", 2));
        insertMissingRows(run, transactionIdRows());
    }
    for (auto [table, column] : {std::pair{"Customers", "ID_Exp_DateH"},
                                 {"Bills_a", "Bill_dateH"},
                                 {"Bills_b", "Date_inH"},
                                 {"Bills_b", "Date_outH"},
                                 {"Bills_c", "Service_dateH"},
                                 {"Damages", "Damage_dateH"},
                                 {"Bills_d", "ID_dateH"},
                                 {"Vouchers", "Voucher_dateH"},
                                 {"Vouchers", "Check_dateH"},
                                 {"CashTransfer", "Transfer_dateH"},
                                 {"CashTransferBetweenBooks", "Transfer_dateH"},
                                 {"CashInsuranceTransfer", "Transfer_dateH"},
                                 {"Reservations", "Trans_dateH"},
                                 {"Reservations", "Date_inH"},
                                 {"Reservations", "Date_outH"}})
        run.AddFieldWhenMissing(table, column);
    addOn(run, {"Bills_AMainGroups", "Bills_a", "Bills_b", "Reservations", "Bills_c", "Reservations_Group_Main"},
          {"Added_Tax_amount2", "Added_Tax_Perc2"});
    // A user's live sessions compare it with the one they logged in with (session/user_rights.h).
    addOn(run, {"secUsers"}, {"Rights_version"});
    // A user's device cookies hold a digest of it (shell/device_cookies.h); empty until his browsers are
    // first forgotten, which is a key as good as any other.
    addOn(run, {"secUsers"}, {"Trust_key"});
    // The hotel of a bill's or stay row's writer of another hotel (session/row_writer.h).
    addOn(run, {"Bills_a", "Bills_b"}, {"User_Hotel_ID"});
    // The link of a group payment's two halves in two hotels (cash/group_vouchers.h); the shares paid
    // before it are linked where that is certain.
    if (run.CreateTableWhenMissing("GrVoucherTransfer")) LinkEarlierShares(run);
    CheckUnitChangeMarks(run);
}

void LinkEarlierShares(TDBUpgradeRunner& run) {
    // A grouping voucher with one collection in its hotel and one adjustment in another, both halves of a
    // transfer and of one amount, paid one share; its chain is that of the reservation the adjustment
    // names (minus its Trans_id, or the bill it was converted into). A grouping voucher with more such
    // halves cannot tell its pairs apart and stays unlinked.
    const std::string chainOf =
        "SELECT MAX(R.Unique_Trans_ID) FROM {T} R WHERE R.Hotel_id = T.Hotel_id AND R.Unique_Trans_ID > 0 AND "
        "((T.Bill_id < 0 AND R.Trans_id = -T.Bill_id) OR (T.Bill_id > 0 AND R.Converted_Rent_BillID = T.Bill_id))";
    const std::string inReservations = ReplaceText(chainOf, "{T}", "Reservations", rfNone);
    const std::string inBackups = ReplaceText(chainOf, "{T}", "BackupReservations", rfNone);
    inTransaction(run, "links of earlier shares", [&](db::Connection& c) {
        c.exec(
            "INSERT INTO GrVoucherTransfer (Hotel_id, Voucher_ID_From, GrVoucher_id, Hotel_ID_To, Voucher_ID_To, "
            "Is_Backup, Unique_Trans_ID, Amount) SELECT F.Hotel_id, F.Voucher_id, F.Parent_Voucher_id, T.Hotel_id, "
            "T.Voucher_id, CASE WHEN (" +
            inReservations + ") IS NULL AND (" + inBackups + ") IS NOT NULL THEN 1 ELSE 0 END, COALESCE((" +
            inReservations + "), (" + inBackups +
            "), 0), F.Credits FROM Vouchers F JOIN Vouchers T ON T.Parent_Voucher_id = F.Parent_Voucher_id AND "
            "T.Voucher_type = 2 AND T.Is_Transfer <> 0 AND T.Hotel_id <> F.Hotel_id AND T.Credits = F.Credits "
            "WHERE F.Voucher_type = 0 AND F.Is_Transfer <> 0 AND F.Parent_Voucher_id > 0 AND (SELECT COUNT(*) FROM "
            "Vouchers X WHERE X.Parent_Voucher_id = F.Parent_Voucher_id AND X.Is_Transfer <> 0 AND "
            "X.Voucher_type IN (0, 2)) = 2");
    });
}

void CheckUnitChangeMarks(TDBUpgradeRunner& run) {
    // Cached tiles without a rules key are recomputed at the next Refresh, which gives them one.
    addOn(run, {"CurrentUnitsInfo"}, {"Rules_key"});
    db::Connection* c = run.Conn().Connection();
    if (!c) return;
    try {
        // All or nothing: a table with only some of its triggers would pass changes by unmarked.
        db::Transaction tx(*c);
        createUnitChangeMarks(*c);
        tx.commit();
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        run.LogProblem(e.what(), "unit_changes");
    }
}

// ---- Major 3 -----------------------------------------------------------------------------------------

void UpgradeMajor3(TDBUpgradeRunner& run) {
    auto stop = [&run] { throw db::Error(run.Conn().ErrorMessage); };
    if (!RunStoredRoutines(run)) stop();
    for (const char* table : {"secUsers", "secUsersList", "secLog", "Settings", "Table_03"})
        if (!run.TableExists(table) && !run.CreateTableWhenMissing(table)) stop();

    if (!run.TableExists("sec_Users")) return;
    // Users already moved by the ladder of the oldest layout are not moved twice.
    if (run.Conn().DCount("secUsers") == 0) {
        const bool moved = inTransaction(run, "users of sec_Users", [&](db::Connection& conn) {
            conn.exec(
                "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features, Expires, Expire_date, "
                "Expired, Phone, Email) VALUES (1, 0, ?, NULL, 4095, 0, 0, 0, NULL, NULL)",
                {"Administrators الإدارة"});
            conn.exec(
                "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) VALUES (2, 1, ?, ?, 4095)",
                {"Admin", HashUserPassword(DefaultAdminPassword(ProgramIniFile()))});
            db::Recordset old = conn.query("SELECT * FROM sec_Users WHERE User_ID > 0");
            for (old.first(); !old.eof(); old.next()) {
                const std::string pass = old.field("User_pass").toString();
                // An account without a password waits for an administrator to give it one.
                conn.exec(
                    "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) VALUES (?, 1, ?, ?, "
                    "4095)",
                    {old.field("User_id").toInt() + 2, old.field("User_name"),
                     pass.empty() ? db::Variant() : db::Variant(HashUserPassword(pass))});
            }
        });
        if (!moved) stop();
    }
    for (const char* table : {"sec_Users", "sec_Perm", "sec_Functions"})
        if (run.TableExists(table)) run.ExecScript("DROP TABLE " + std::string(table));
}

// ---- Major 4 -----------------------------------------------------------------------------------------

namespace {
std::atomic<TUpgradeDataStep> chainBillRepricing{nullptr};

// A bill `b` that a member of a hotel's group reservation became when converted alone by an earlier
// build, which took the reservation group's number for the bill's group rent: its reservation names
// it, its Main_Bill_id is that group's number, and no row of it carries a line of a group rent (the
// group's own conversion writes Main_Row_id).
std::string convertedAloneFromItsGroup(const char* b) {
    const std::string bill(b);
    std::string out = "(";
    for (const char* table : {"Reservations", "BackupReservations"})
        out += std::string(out.size() > 1 ? " OR " : "") + "EXISTS (SELECT 1 FROM " + table +
               " r WHERE r.Hotel_id = " + bill + ".Hotel_id AND r.Converted_Rent_BillID = " + bill +
               ".Bill_id AND r.Converted_TRent <> 0 AND " + "r.Main_Trans_id > 0 AND r.Main_Trans_id = " + bill +
               ".Main_Bill_id)";
    return out + ") AND NOT EXISTS (SELECT 1 FROM Bills_b s WHERE s.Hotel_id = " + bill +
           ".Hotel_id AND s.Bill_id = " + bill + ".Bill_id AND COALESCE(s.Main_Row_id, 0) > 0)";
}

// A group reservation names its group rent (Converted_Rent_BillID), which each member converted later
// joins: the rent its own conversion made, read from the members it converted (their stay rows carry the
// rent's line). A bill of a member converted alone stood under its reservation group's number, which
// group rents do not share: where no group rent has that number it leaves it, or the group rent that
// takes the number next would count it; where the rent its own group reservation made has it (the two
// numbers met), it stays there unnamed; where another group's rent has it, it is named in the daily log
// and left as it was, its papers and payments with it.
void linkGroupRents(TDBUpgradeRunner& run) {
    add(run, "Reservations_Group_Main", {"Converted_Rent_BillID"});
    std::string members;
    for (const char* table : {"Reservations", "BackupReservations"})
        members += std::string(members.empty() ? "" : " UNION ") + "SELECT r.Converted_Rent_BillID FROM " + table +
                   " r WHERE r.Hotel_id = Reservations_Group_Main.Hotel_id AND r.Main_Trans_id = "
                   "Reservations_Group_Main.Main_Trans_id AND r.Converted_TRent <> 0";
    inTransaction(run, "Group rents of group reservations", [&](db::Connection& c) {
        c.exec(
            "UPDATE Reservations_Group_Main SET Converted_Rent_BillID = COALESCE((SELECT MAX(b.Main_Bill_id) FROM "
            "Bills_b b WHERE b.Hotel_id = Reservations_Group_Main.Hotel_id AND COALESCE(b.Main_Row_id, 0) > 0 AND "
            "b.Main_Bill_id > 0 AND b.Bill_id IN (" +
            members +
            ") AND EXISTS (SELECT 1 FROM Bills_AMainGroups g WHERE g.Hotel_id = b.Hotel_id AND g.Main_Bill_id = "
            "b.Main_Bill_id)), 0) WHERE COALESCE(Converted_Rent_BillID, 0) = 0");
        const std::string noRent =
            " AND NOT EXISTS (SELECT 1 FROM Bills_AMainGroups g WHERE g.Hotel_id = a.Hotel_id AND g.Main_Bill_id = "
            "a.Main_Bill_id)";
        // A bill under the rent its own group reservation made (the two numbers met) sits where it belongs
        // and is not named.
        const db::Recordset stray = c.query(
            "SELECT a.Hotel_id, a.Bill_id, a.Main_Bill_id FROM Bills_a a WHERE " + convertedAloneFromItsGroup("a") +
            " AND EXISTS (SELECT 1 FROM Bills_AMainGroups g WHERE g.Hotel_id = "
            "a.Hotel_id AND g.Main_Bill_id = a.Main_Bill_id) AND NOT EXISTS (SELECT 1 FROM Reservations_Group_Main m "
            "WHERE m.Hotel_id = a.Hotel_id AND m.Main_Trans_id = a.Main_Bill_id AND m.Converted_Rent_BillID = "
            "a.Main_Bill_id) ORDER BY a.Hotel_id, a.Bill_id");
        for (const auto& row : stray.rows())
            FoundationDailyLog("Group member's bill " + row[1].toCurrency().toString() + " of hotel " +
                               row[0].toCurrency().toString() + " stands under group rent " +
                               row[2].toCurrency().toString() +
                               ", which its own group reservation did not make: left as it was\r\n");
        // The stay rows first: the bill's own number tells them while it still names the group.
        c.exec(
            "UPDATE Bills_b SET Main_Bill_id = 0 WHERE EXISTS (SELECT 1 FROM Bills_a a WHERE a.Hotel_id = "
            "Bills_b.Hotel_id AND a.Bill_id = Bills_b.Bill_id AND a.Main_Bill_id = Bills_b.Main_Bill_id AND " +
            convertedAloneFromItsGroup("a") + noRent + ")");
        c.exec("UPDATE Bills_a SET Main_Bill_id = 0 WHERE " + convertedAloneFromItsGroup("Bills_a") +
               " AND NOT EXISTS (SELECT 1 FROM Bills_AMainGroups g WHERE g.Hotel_id = Bills_a.Hotel_id AND "
               "g.Main_Bill_id = Bills_a.Main_Bill_id)");
    });
}
}  // namespace

void RunCheckpoints(TDBUpgradeRunner& run, int build) {
    int b = build;
    if (b == 0) {
        run.AddFieldWhenMissing("Customers", "Cust_Email");
        b = 1;
    }
    if (b >= 1 && b <= 4) b = 5;
    if (b >= 5 && b <= 11) b = 12;
    if (b == 12) {
        checkpoint12(run);
        b = 13;
    }
    if (b >= 13 && b <= 18) {
        add(run, "Units", {"BuildNo", "FloorNo"});
        run.AlterColumnType("Customers", "Photo");
        b = 19;
    }
    if (b == 19 || b == 20) {
        checkpoint19(run);
        b = 21;
    }
    if (b == 21) {
        add(run, "Customers", {"Comp_name", "Comp_Phone_1", "Comp_Address"});
        b = 22;
    }
    if (b == 22) {
        addOn(run, {"Bills_AMainGroups", "Bills_a", "Bills_b", "Reservations", "Bills_c"},
              {"Added_Tax_amount", "Added_Tax_Perc"});
        // Stays dated in the future were never stays.
        const int today = TodayDateInt();
        run.ExecStatement(
            "UPDATE Bills_a SET Checked_out = 1 WHERE Bill_Id IN (SELECT Bill_Id FROM Bills_b WHERE Checked_out = 0 "
            "AND Date_in > ?)",
            {today});
        run.ExecStatement(
            "UPDATE Units SET Status_id = 0 WHERE Unit_id IN (SELECT Unit_id FROM Bills_b WHERE Checked_out = 0 AND "
            "Date_in > ?)",
            {today});
        run.ExecStatement("UPDATE Bills_b SET Checked_out = 1 WHERE Checked_out = 0 AND Date_in > ?", {today});
        b = 23;
    }
    if (b == 23 || b == 24) {
        add(run, "Bills_AMainGroups", {"Bill_time"});
        b = 25;
    }
    if (b == 25) {
        checkpoint25(run);
        b = 26;
    }
    if (b == 26) b = 27;
    if (b == 27) {
        run.ExecScript("UPDATE secUsers SET Hotel_id = 1 WHERE Hotel_id = 0");
        b = 28;
    }
    if (b == 28) {
        run.ExecScript("UPDATE secUsers SET Hotel_id = 1 WHERE Hotel_id = 0");
        b = 29;
    }
    if (b >= 29 && b <= 32) {
        RepairOpenBillRows(run);
        b = 33;
    }
    if (b == 33 || b == 34) {
        for (int hotel : {1, 2}) seedHotelPickLists(run, hotel);
        b = 35;
    }
    if (b == 35) {
        for (const char* column : {"Birth_Date", "Birth_DateH", "ID_date", "ID_dateH", "ID_Exp_Date", "ID_Exp_DateH"})
            run.ExecScript("UPDATE Customers SET " + std::string(column) + " = 0 WHERE " + column + " IS NULL");
        b = 36;
    }
    if (b >= 36 && b <= 38) {
        run.ExecScript("DELETE FROM Settings WHERE Setting_id > 179 AND Setting_id < 200");
        b = 39;
    }
    if (b >= 39 && b <= 42) b = 43;
    if (b < 59) {
        run.ExecScript("DELETE FROM Settings WHERE Setting_id = 265");
        b = 60;
    }
    if (b >= 60 && b <= 65) {
        // The municipality fee.
        for (const char* table : {"Bills_AMainGroups", "Bills_a", "Bills_b", "Bills_c", "Res_All_Hotel_Main",
                                  "Reservations_Group_Main", "Reservations", "BackupReservations"}) {
            addFilled(run, table, "Tax_Balady_amount", "0");
            addFilled(run, table, "Tax_Balady_Perc", "0");
        }
        b = 66;
    }
    if (b < 79) b = 69;
    if (b <= 85) {
        // The first day's and last day's charges of a stay row.
        addFilled(run, "Bills_b", "Calc_First_Day", db::Dialect::trueLiteral());
        addFilled(run, "Bills_b", "Calc_last_Day", db::Dialect::trueLiteral());
        addFilled(run, "Bills_b", "Calc_First_Day_Amount", "0");
        addFilled(run, "Bills_b", "Calc_Last_Day_Amount", "0");
        b = 86;
    }
    b = 107;

    if (b == 107) {
        // Names were once cut into statements at ";".
        if (db::Connection* c = run.Conn().Connection()) {
            try {
                db::Recordset rs =
                    c->query("SELECT Hotel_id, Cust_id, Cust_name FROM Customers WHERE Cust_name LIKE '%;%'");
                run.Progress().SetRange(static_cast<int>(rs.recordCount()));
                for (rs.first(); !rs.eof(); rs.next()) {
                    run.ExecStatement("UPDATE Customers SET Cust_name = ? WHERE Hotel_id = ? AND Cust_id = ?",
                                      {ReplaceText(rs.field("Cust_name").toString(), ";", ""), rs.field("Hotel_id"),
                                       rs.field("Cust_id")});
                    run.Progress().StepIt();
                }
            } catch (const std::exception& e) {
                if (ServerUnavailable(e)) throw;
                run.LogProblem(e.what(), "Customers' names");
            }
        }
        b = 108;
        updatedTo(b);
    }
    if (b == 108 || b == 109) {
        addOn(run, {"Bills_a", "Bills_b", "Bills_c", "Bills_d"}, {"hospitalityUse", "EmpHouseUse"});
        run.ExecStatement("UPDATE RoomCleanStatus SET Name_a = ?, Name_e = ? WHERE Clean_id = 3",
                          {"غير نظيفة", "Not Clean"});
        insertCleanStatus(run, true, "Not Clean");
        add(run, "Reservations_Group_Main", {"Tax_Balady_Perc"});
        b = 110;
        updatedTo(b);
    }
    if (b >= 110 && b <= 116) {
        const bool added = addFilled(run, "Units", "Clean_Reset_Date", "0");
        addFilled(run, "Units", "Clean_Reset_Time", "0");
        if (added && inTransaction(run, "DELETE FROM RoomCleanStatus",
                                   [](db::Connection& c) { c.exec("DELETE FROM RoomCleanStatus"); }))
            insertCleanStatus(run, true, "Not Clean");
        add(run, "CleanTrans_Details", {"Clean_Reset_Date", "Clean_Reset_Time"});
        b = 117;
        updatedTo(b);
    }
    if (b == 117 || b == 118) {
        checkpoint117(run);
        b = 119;
        updatedTo(b);
    }
    if (b == 119 || b == 120) {
        run.ExecScript(kSuiteNullUpdate);
        b = 121;
        updatedTo(b);
    }
    if (b >= 121 && b <= 124) {
        // A checked-out stay row never ends after the moment of its check-out.
        const int today = TodayDateInt();
        const int now = NowTimeInt();
        run.ExecStatement(
            "UPDATE Bills_b SET Date_out = ?, Time_out = ? WHERE Checked_out = 1 AND (Date_out > ? OR (Date_out = ? "
            "AND Time_out > ?))",
            {today, now, today, today, now});
        b = 125;
        updatedTo(b);
    }
    if (b < 129) {
        for (const char* table : {"Bills_AMainGroups", "Bills_a", "Bills_b", "Reservations", "Bills_c"}) {
            addFilled(run, table, "Added_Tax_amount2", "0");
            addFilled(run, table, "Added_Tax_Perc2", "0");
        }
        b = 129;
        updatedTo(b);
    }
    if (b == 129 || b == 130) {
        checkpoint129(run);
        b = 131;
    }
    if (b == 131) {
        run.CreateTableWhenMissing("Nationalities-Shomos", true);
        run.CreateTableWhenMissing("BookingExpenses", true);
        b = 132;
    }
    if (b >= 132 && b <= 137) {
        run.AlterColumnType("SCTH_Loger", "AllotedRoomNo");
        b = 138;
    }
    if (b == 138) {
        replaceErrorCodes(run, "CancelBooking");
        b = 139;
    }
    if (b == 139) {
        refreshNationalities(run);
        b = 140;
    }
    if (b <= 143) {
        insertMissingRows(run, codeRows("PurposeOfVisit", 1, [](const db::Params& r) { return r[0].toInt() >= 9; }));
        replacePayMethods(run);
        addScthListColumns(run);
        b = 144;
    }
    if (b <= 145) {
        insertMissingRows(run, occupancyRows());
        b = 146;
    }
    if (b <= 150) {
        CheckMunicipalityTables(run);
        CheckSettingsValueText(run);
        b = 150;
    }
    if (b <= 151) {
        CheckScthLogerColumns(run);
        b = 151;
    }
    if (b <= 168) {
        checkpoint168(run);
        b = 169;
    }
    // 4.0.170 priced the open chain bills by their own hotel, with the rates the converting desk wrote;
    // its repricing is now 4.0.172's.
    if (b <= 169) b = 170;
    if (b <= 170) {
        linkGroupRents(run);
        b = 171;
    }
    if (b <= 171) {
        // Open bills a desk of another hotel of the chain wrote with its own hotel's taxes and rates are
        // priced by their own hotel's settings, their rates derived again from their bookings, their
        // guests' ledgers moved by the difference; after every schema step, since it runs the program's
        // own recalculation. A database 4.0.170 priced is put right by the same run.
        if (const TUpgradeDataStep step = chainBillRepricing.load()) step(run);
        b = 172;
    }
}

void SetChainBillRepricing(TUpgradeDataStep step) {
    chainBillRepricing.store(step);
}
