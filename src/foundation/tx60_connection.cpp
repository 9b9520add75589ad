/*
 * Keeps one SQLite connection, opened when first needed, with lookup, aggregate, option and
 * permission calls on top. The data folder comes from the INI file and is written back once the
 * database file is found there. Data calls pass through ensureOpen, and a failed query is logged
 * and shown in a box while the caller gets a default such as 0, false or no record set. SecList
 * ties the program's declared functions to the database: opening registers new ones, and
 * ReadPermissions fills in their rights.
 */
#include "foundation/tx60_connection.h"

#include <algorithm>
#include <filesystem>

#include "foundation/base64.h"
#include "foundation/boxes.h"
#include "foundation/connection_helpers.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"

using foundation::selectText;

// The field holds the Base64 form, so code that needs the plain text has to go through
// Get_DataPassword.
void Tx60AdoConnection::Set_DataPassword(std::string_view password) {
    dataPassword_ = Base64Encode(password);
}

std::string Tx60AdoConnection::Get_DataPassword() const {
    return Base64Decode(dataPassword_);
}

void Tx60AdoConnection::Close() {
    if (conn_) conn_->close();
    conn_.reset();
}

// This is the key under "App" in the INI file, so connections with different identifiers keep
// separate data folders.
std::string Tx60AdoConnection::identifier() const {
    return IsEmptyText(_Identifier) ? "Data path" : _Identifier;
}

// The log gets the message and the SQL; the user sees the message alone.
void Tx60AdoConnection::reportError(const std::exception& e, std::string_view sql) {
    FoundationDailyLog("Tx60AdoConnection: " + std::string(e.what()) + kCrLf + std::string(sql));
    T60ErrorBox(e.what());
}

// Without an INI entry the folder is "Data/" below the application folder. DataPath and the INI
// file change only after the file is found, so a failed search leaves the former values in place.
bool Tx60AdoConnection::locate() {
    std::string folder = IncludeTrailingSlash(ReadIniValue("App", identifier(), AppFolder() + "Data/").toString());
    std::error_code ec;
    // With the error code argument, a folder that cannot be read counts as a missing file instead
    // of throwing.
    if (!std::filesystem::is_regular_file(folder + _DatabaseFile, ec)) {
        FoundationDailyLog("Tx60AdoConnection.OpenDatabase: database file not found in the data folder " + folder);
        return false;
    }
    DataPath = folder;
    WriteIniValue("App", identifier(), folder);
    return true;
}

bool Tx60AdoConnection::OpenDatabase() {
    if (Connected()) return true;
    if (!locate()) return false;
    try {
        db::SqliteOptions options;
        // A database file that is missing must give an error here, not a new empty database.
        options.create = false;
        conn_ = db::openSqlite(DataPath + _DatabaseFile, options);
        registerFunctions();
    } catch (const std::exception& e) {
        // A failure in registerFunctions also lands here, so the connection is dropped and
        // Connected() stays false unless both steps succeeded.
        conn_.reset();
        T60ErrorBox(e.what());
    }
    return Connected();
}

bool Tx60AdoConnection::RelocateData(const std::string& folder) {
    std::string f = IncludeTrailingSlash(folder);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f + _DatabaseFile, ec)) return false;
    // The order matters: OpenDatabase reads the folder back from the INI file, and it returns at
    // once while a connection is open, so the new folder is written and the old connection closed
    // before it runs.
    WriteIniValue("App", identifier(), f);
    Close();
    return OpenDatabase();
}

// A failed opening is not remembered, so the next data call tries again.
bool Tx60AdoConnection::ensureOpen() {
    return Connected() || OpenDatabase();
}

// Adds the functions of SecList that the table lacks and gives each user with an id above 0 full
// rights to them. Functions already in the table are skipped, so rights changed since then survive
// the next opening. It uses conn_ directly and leaves errors to OpenDatabase, which calls it while
// opening.
void Tx60AdoConnection::registerFunctions() {
    if (SecList.empty()) return;
    // Both lists are read once, before the inserts, so Func_id has to be unique within SecList.
    db::Recordset funcs = conn_->query("SELECT Func_id FROM " + _TableFunctions);
    db::Recordset users = conn_->query("SELECT User_id FROM " + _TableUsers + " WHERE User_id > 0");
    for (Tx60SecurityItem* item : SecList) {
        bool known = false;
        for (std::size_t r = 0; r < funcs.recordCount() && !known; ++r)
            known = funcs.value(r, 0).toInt() == item->Func_id;
        if (known) continue;
        // No columns are named, so these five values must follow the table's own column order.
        conn_->exec("INSERT INTO " + _TableFunctions + " VALUES (?, ?, ?, ?, ?)",
                    {item->Func_id, item->Func_type, item->Desc_a, item->Desc_e, item->OwnerName});
        for (std::size_t r = 0; r < users.recordCount(); ++r)
            conn_->exec("INSERT INTO " + _TablePerm +
                            " (User_id, Func_id, Can_open, Can_add, Can_edit, Can_del) VALUES (?, ?, 1, 1, 1, 1)",
                        {users.value(r, 0), item->Func_id});
    }
}

// Runs a one-value query for the lookup and aggregate methods. The result starts as 0 and is
// replaced only by a non-null first value, so no rows, a null, a failed query and a database that
// cannot be opened all give 0. Table, expression and criteria become part of the SQL text; only
// params are bound, in the order of their "?" marks.
db::Variant Tx60AdoConnection::aggregate(std::string_view tableName, std::string_view fieldExpr,
                                         std::string_view criteria, const db::Params& params) {
    db::Variant result(0);
    if (!ensureOpen()) return result;
    std::string sql = selectText(tableName, fieldExpr, criteria);
    try {
        db::Recordset rs = conn_->query(sql, params);
        if (!rs.empty() && !rs.value(0, 0).isNull()) result = rs.value(0, 0);
    } catch (const std::exception& e) {
        reportError(e, sql);
    }
    return result;
}

db::Variant Tx60AdoConnection::DLookup(std::string_view tableName, std::string_view fieldName,
                                       std::string_view criteria, const db::Params& params) {
    return aggregate(tableName, fieldName, criteria, params);
}

// With "*" as the field name rows are counted; with a column name SQL leaves out the rows where it
// is null.
int Tx60AdoConnection::DCount(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                              const db::Params& params) {
    return static_cast<int>(
        aggregate(tableName, "Count (" + std::string(fieldName) + ") As The_Total_Count", criteria, params).toInt());
}

// A null value counts nothing, because "= NULL" is not true for any row in SQL.
int Tx60AdoConnection::DCountValue(std::string_view tableName, std::string_view fieldName, const db::Variant& value) {
    return DCount(tableName, fieldName, std::string(fieldName) + " = ?", {value});
}

// An empty table gives 0, so a caller that takes the maximum plus one starts at 1.
db::Variant Tx60AdoConnection::DMax(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                                    const db::Params& params) {
    return aggregate(tableName, "Max (" + std::string(fieldName) + ") As The_Max_Value", criteria, params);
}

db::Variant Tx60AdoConnection::DMin(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                                    const db::Params& params) {
    return aggregate(tableName, "Min (" + std::string(fieldName) + ") As The_Min_Value", criteria, params);
}

db::Variant Tx60AdoConnection::DSum(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                                    const db::Params& params) {
    db::Variant v = aggregate(tableName, "Sum (" + std::string(fieldName) + ") As The_Sum_Amount", criteria, params);
    // SQL's null sum over no rows has already become 0 in aggregate; this line replaces a blank
    // text with "0".
    return IsEmptyText(v.toString()) ? db::Variant("0") : v;
}

// Takes the first row in the order the query returns them. It goes through OpenRecordSet, so a
// failure is written to the T60 log and not to the daily log as in aggregate.
db::Variant Tx60AdoConnection::DFirst(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                                      const db::Params& params) {
    std::optional<db::Recordset> rs = OpenRecordSet(selectText(tableName, fieldName, criteria), true, params);
    if (!rs || rs->empty() || rs->value(0, 0).isNull()) return db::Variant(0);
    return rs->value(0, 0);
}

// Fetches the whole result to reach its last row. A null there gives 0; earlier rows are not
// tried.
db::Variant Tx60AdoConnection::DLast(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                                     const db::Params& params) {
    std::optional<db::Recordset> rs = OpenRecordSet(selectText(tableName, fieldName, criteria), true, params);
    if (!rs || rs->empty() || rs->value(rs->recordCount() - 1, 0).isNull()) return db::Variant(0);
    return rs->value(rs->recordCount() - 1, 0);
}

// Tells whether a new value for a field is already taken by a row, optionally within criteria. A
// failed query is reported and also gives false.
bool Tx60AdoConnection::DExist(std::string_view tableName, std::string_view fieldName, const db::Variant& newValue,
                               const db::Variant& oldValue, std::string_view criteria, const db::Params& params) {
    // An unchanged value is not looked up, since the edited record would match itself: old 5 and
    // new 5 give false, while old 5 and new 6 run the query.
    if (newValue == oldValue || (newValue.isNull() && oldValue.isNull())) return false;
    if (!ensureOpen()) return false;
    std::string name(fieldName);
    std::string sql = "Select " + name + " From " + std::string(tableName) + " Where (" + name + " = ?)";
    // The new value fills the first "?", so the parameters of the criteria must come after it.
    db::Params all{newValue};
    if (!IsEmptyText(criteria)) {
        sql += " And (" + std::string(criteria) + ")";
        all.insert(all.end(), params.begin(), params.end());
    }
    try {
        return !conn_->query(sql, all).empty();
    } catch (const std::exception& e) {
        reportError(e, sql);
        return false;
    }
}

bool Tx60AdoConnection::DValid(std::string_view tableName,
                               const std::vector<std::pair<std::string, db::Variant>>& fields) {
    // Without fields the criteria would be blank and DCount would count the whole table.
    if (fields.empty()) T60ErrorAbort("DValid error: no specified fields.");
    std::string criteria;
    db::Params params;
    for (const auto& [name, value] : fields) {
        // Fields A and B give "(A = ?) And (B = ?)", with the values pushed in the same order.
        // Names go into the SQL as they are.
        criteria += (criteria.empty() ? "(" : " And (") + name + " = ?)";
        params.push_back(value);
    }
    return DCount(tableName, "*", criteria, params) > 0;
}

// True means that the statement ran, even if it changed no row.
bool Tx60AdoConnection::ExecSql(std::string_view sql, const db::Params& params) {
    if (!ensureOpen()) return false;
    try {
        conn_->exec(sql, params);
        return true;
    } catch (const std::exception& e) {
        reportError(e, sql);
        return false;
    }
}

// Cuts the text at ";" and runs the pieces as one batch, leaving out blank ones, such as after a
// final ";". The statements carry no parameters, so their values have to be written in the text.
bool Tx60AdoConnection::Exec(std::string_view sql, bool rollBack) {
    if (!ensureOpen()) return false;
    std::vector<db::Statement> statements;
    std::string rest(sql);
    while (!IsEmptyText(rest)) {
        std::string s = Trim(T60NextWord(rest, ";"));
        if (!s.empty()) statements.push_back({s, {}});
    }
    db::BatchResult r = db::runBatch(*conn_, statements, rollBack);
    if (!r.ok) {
        // An index past the list belongs to no statement; the failure is then logged as the
        // commit's, and the vector is not read out of range.
        std::string failed = r.failedIndex < statements.size() ? statements[r.failedIndex].sql : "COMMIT";
        reportError(db::Error(r.error), failed);
    }
    return r.ok;
}

// The read-only argument has no effect. An empty optional means that the database or the query
// failed, while a query without rows gives an empty record set, so callers test for both.
std::optional<db::Recordset> Tx60AdoConnection::OpenRecordSet(std::string_view sql, bool /*readOnly*/,
                                                              const db::Params& params) {
    if (!ensureOpen()) return std::nullopt;
    try {
        return conn_->query(sql, params);
    } catch (const std::exception& e) {
        try {
            T60AppendLog("OpenRecordset: " + std::string(e.what()) + kCrLf + std::string(sql));
        } catch (const std::exception&) {
            // The box below still tells the user; a log that cannot be written changes nothing.
        }
        T60ErrorBox(e.what());
        return std::nullopt;
    }
}

// False also when the database cannot be opened; conn_ is used only after ensureOpen succeeds.
bool Tx60AdoConnection::TableExists(std::string_view tableName) {
    return ensureOpen() && conn_->tableExists(tableName);
}

bool Tx60AdoConnection::FieldExists(std::string_view tableName, std::string_view fieldName) {
    return ensureOpen() && conn_->fieldExists(tableName, fieldName);
}

db::Variant Tx60AdoConnection::ReadOption(std::string_view optionName, const db::Variant& defaultValue,
                                          std::int64_t userId) {
    if (!ensureOpen()) return defaultValue;
    // The user id is compared as text on both sides, so user 7 is bound as "7". SaveOption uses
    // the same condition and so finds the same row.
    std::string sql = "SELECT Option_data FROM " + _TableOptions + " WHERE LOWER(Option_name) = LOWER(?) AND " +
                      conn_->dialect().castToText("User_id") + " = ?";
    try {
        db::Recordset rs = conn_->query(sql, {std::string(optionName), std::to_string(userId)});
        // The default stands in for a missing row only; a stored null is returned as null.
        return rs.empty() ? defaultValue : rs.value(0, 0);
    } catch (const std::exception& e) {
        reportError(e, sql);
        return defaultValue;
    }
}

void Tx60AdoConnection::SaveOption(std::string_view optionName, const db::Variant& optionData, std::int64_t userId) {
    if (!ensureOpen()) return;
    const std::string where =
        " WHERE LOWER(Option_name) = LOWER(?) AND " + conn_->dialect().castToText("User_id") + " = ?";
    const std::string data = optionData.toString();
    try {
        db::Transaction tx(*conn_);
        // exec gives the number of changed rows, so 0 means that the option does not exist yet and
        // is inserted. Both statements share one transaction, and an exception skips the commit.
        if (conn_->exec("UPDATE " + _TableOptions + " SET Option_data = ?" + where,
                        {data, std::string(optionName), std::to_string(userId)}) == 0)
            conn_->exec("INSERT INTO " + _TableOptions + " (User_id, Option_name, Option_data) VALUES (?, ?, ?)",
                        {static_cast<long long>(userId), std::string(optionName), data});
        tx.commit();
    } catch (const std::exception& e) {
        reportError(e, "SaveOption");
    }
}

// One statement copies the rows inside the database, with the destination id selected in place of
// the source's. Rows the destination already has are not removed first.
void Tx60AdoConnection::CopyUserOptions(std::int64_t sourceUserId, std::int64_t destUserId) {
    ExecSql("INSERT INTO " + _TableOptions +
                " (User_id, Option_name, Option_data) SELECT ?, Option_name, Option_data FROM " + _TableOptions +
                " WHERE User_id = ?",
            {static_cast<long long>(destUserId), static_cast<long long>(sourceUserId)});
}

void Tx60AdoConnection::CopyUserPerm(std::int64_t sourceUserId, std::int64_t destUserId) {
    // If the old rights cannot be removed, nothing is copied, so the two sets are not mixed.
    if (!ExecSql("DELETE FROM " + _TablePerm + " WHERE User_id = ?", {static_cast<long long>(destUserId)})) return;
    ExecSql("INSERT INTO " + _TablePerm +
                " (User_id, Func_id, Can_open, Can_add, Can_edit, Can_del) SELECT ?, Func_id, Can_open, Can_add, "
                "Can_edit, Can_del FROM " +
                _TablePerm + " WHERE User_id = ?",
            {static_cast<long long>(destUserId), static_cast<long long>(sourceUserId)});
}

// Copies the user's stored rights into the matching SecList items. An item without a row keeps the
// flags it had.
void Tx60AdoConnection::ReadPermissions(std::int64_t userId) {
    // With an empty SecList each stored function would count as undeclared and be deleted below.
    if (SecList.empty()) return;
    std::optional<db::Recordset> rs =
        OpenRecordSet("SELECT * FROM " + _TablePerm + " WHERE User_id = ?", true, {static_cast<long long>(userId)});
    if (!rs) return;
    // Ids are only collected while the rows are read; the deletes run after the loop.
    std::vector<std::int64_t> orphans;
    for (rs->first(); !rs->eof(); rs->next()) {
        std::int64_t funcId = rs->field("Func_id").toInt();
        auto it = std::find_if(SecList.begin(), SecList.end(),
                               [funcId](const Tx60SecurityItem* s) { return s->Func_id == funcId; });
        if (it == SecList.end()) {
            orphans.push_back(funcId);
            continue;
        }
        (*it)->CanOpen = rs->field("Can_open").toBool();
        (*it)->CanAdd = rs->field("Can_add").toBool();
        (*it)->CanEdit = rs->field("Can_edit").toBool();
        (*it)->CanDel = rs->field("Can_del").toBool();
    }
    // A function no component of the program declares any more is removed with its rights.
    for (std::int64_t id : orphans) {
        ExecSql("DELETE FROM " + _TableFunctions + " WHERE Func_id = ?", {static_cast<long long>(id)});
        // No user is named here, so the function's rights go for all users and not just the one
        // being read.
        ExecSql("DELETE FROM " + _TablePerm + " WHERE Func_id = ?", {static_cast<long long>(id)});
    }
}

// Writes a value as SQL text by the column's type, not the value's own type.
std::string Tx60AdoConnection::FieldValueAsString(std::string_view fieldName, db::ColumnType type,
                                                  const db::Variant& value) {
    switch (type) {
        case db::ColumnType::Char:
        case db::ColumnType::VarChar:
        // The value is turned into text first, so a number bound for a text column is written as a
        // text literal.
        case db::ColumnType::Text: return value.isNull() ? "NULL" : db::Variant(value.toString()).toSqlLiteral();
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt:
        case db::ColumnType::Float:
        case db::ColumnType::Money: return value.isNull() ? "NULL" : value.toString();
        case db::ColumnType::Boolean: return value.toBool() ? db::Dialect::trueLiteral() : db::Dialect::falseLiteral();
        // This branch returns nothing, so it relies on T60ErrorAbort not coming back.
        default: T60ErrorAbort("FieldValueAsString: Unsupported field data type for (" + std::string(fieldName) + ").");
    }
}
