/*
 * Runs queries, statements and settings access over one database connection, which is either owned
 * or borrowed. The field look-ups and the aggregates check that it is open and then share one
 * private look-up, which turns a failed query into 0 and keeps the message and SQL text. Schema
 * checks, the type probe for the next key and the settings calls let database errors out instead.
 * The private query helpers use the connection pointer unchecked, so their callers must test
 * Connected first.
 */
#include "foundation/ado_connection.h"

#include <algorithm>

#include "foundation/boxes.h"
#include "foundation/connection_helpers.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"
#include "platform/db/connection_pool.h"
#include "platform/web/user_error.h"

namespace {

// The next text key: only the last character is stepped, without carry.
std::string nextTextKey(std::string m) {
    // An empty key counts as "0" and so gives "1"; this also makes the call to back() below valid.
    if (m.empty()) m = "0";
    char& last = m.back();
    // A last character that is not a digit stays and gets a 1 behind it: "AB" gives "AB1".
    if (last < '0' || last > '9') {
        m += '1';
    } else if (last == '9') {
        last = '1';
        m += '0';
    } else {
        ++last;
    }
    return m;
}

}  // namespace

Tx11AdoConnection::Tx11AdoConnection(std::unique_ptr<db::Connection> conn) : owned_(std::move(conn)) {
    // owned_ holds the lifetime, while conn_ is the pointer the operations use, so owned and
    // borrowed connections share the same code.
    conn_ = owned_.get();
    if (Connected()) ++totalUsers_;
}

// owned_ stays null here, which is how Close tells a borrowed connection from an owned one.
Tx11AdoConnection::Tx11AdoConnection(db::Connection& conn) : conn_(&conn) {
    if (Connected()) ++totalUsers_;
}

Tx11AdoConnection::~Tx11AdoConnection() = default;

bool Tx11AdoConnection::Connected() const {
    // The connection itself is asked each time, so one that was closed elsewhere counts as closed
    // although conn_ still points to it.
    return conn_ && conn_->isOpen();
}

db::Engine Tx11AdoConnection::Engine() const {
    return Connected() ? conn_->engine() : db::Engine::File;
}

void Tx11AdoConnection::connectWith(const std::optional<Credentials>& credentials) {
    if (Connected()) {
        ++totalUsers_;  // an open request on an open connection changes nothing but the counter
        return;
    }
    if (!opener_) throw db::Error(Name + ": no connection to open");
    // The result is held in a local until it proves open. If the opener throws or gives nothing
    // usable, owned_, conn_ and the counter keep their values.
    std::unique_ptr<db::Connection> c = opener_(credentials);
    if (!c || !c->isOpen()) throw db::Error(Name + ": the connection could not be opened");
    owned_ = std::move(c);
    conn_ = owned_.get();
    ++totalUsers_;
}

void Tx11AdoConnection::Open() {
    connectWith(std::nullopt);
}

void Tx11AdoConnection::Open(const std::string& userId, const std::string& password) {
    connectWith(Credentials{userId, password});
}

// One call closes the connection whatever the counter says: after two opens it is closed and
// TotalUsers gives 1. A borrowed connection stays open for its owner and is only forgotten;
// opening again then needs an opener, because conn_ is null.
void Tx11AdoConnection::Close() {
    if (!Connected()) return;
    if (owned_) {
        owned_->close();
        owned_.reset();
    }
    conn_ = nullptr;
    if (totalUsers_ > 0) --totalUsers_;
}

void Tx11AdoConnection::SetConnected(bool value) {
    if (value)
        Open();
    else
        Close();
}

void Tx11AdoConnection::AttachDataSet(Tx11AttachedDataSet* ds) {
    // Null and duplicates are ignored, so a data set attached twice is requeried once and one
    // detach removes it.
    if (ds && std::find(dataSets_.begin(), dataSets_.end(), ds) == dataSets_.end()) dataSets_.push_back(ds);
}

void Tx11AdoConnection::DetachDataSet(Tx11AttachedDataSet* ds) {
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), ds), dataSets_.end());
}

void Tx11AdoConnection::Refresh() {
    // The loop runs over a copy of the list, because a Requery that attaches or detaches a data
    // set would otherwise invalidate the iterators.
    for (Tx11AttachedDataSet* ds : std::vector<Tx11AttachedDataSet*>(dataSets_)) {
        try {
            if (ds->IsOpenInBrowse()) ds->Requery();
        } catch (const web::AbortEvent&) {
            throw;
        } catch (const std::exception&) {
            // A data set that cannot be requeried keeps its rows; the others still refresh.
        }
    }
}

void Tx11AdoConnection::keepError(const std::exception& e, std::string_view sql) {
    ErrorMessage = e.what();
    ErrorSql = std::string(sql);
}

// Shared by the single-field look-up and the aggregates. The result starts as 0 and is replaced
// only by a non-null first value, so no row, null and a failed query look the same to the caller;
// only the failure also sets ErrorMessage and ErrorSql.
db::Variant Tx11AdoConnection::lookup(std::string_view tableName, std::string_view fieldExpr, std::string_view criteria,
                                      const db::Params& params) {
    db::Variant result(0);
    std::string sql = foundation::selectText(tableName, fieldExpr, criteria);
    try {
        db::Recordset rs = conn_->query(sql, params);
        if (!rs.empty() && rs.columnCount() > 0 && !rs.value(0, 0).isNull()) result = rs.value(0, 0);
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        keepError(e, sql);
    }
    return result;
}

db::Variant Tx11AdoConnection::DLookup(std::string_view tableName, std::string_view fieldName,
                                       std::string_view criteria) {
    return DLookup(tableName, fieldName, criteria, {});
}

db::Variant Tx11AdoConnection::DLookup(std::string_view tableName, std::string_view fieldName,
                                       std::string_view criteria, const db::Params& params) {
    if (!Connected()) return {};
    return lookup(tableName, fieldName, criteria, params);
}

bool Tx11AdoConnection::DLookup(std::string_view sqlSelect, std::vector<db::Variant>& data) {
    return DLookup(sqlSelect, {}, data);
}

bool Tx11AdoConnection::DLookup(std::string_view sqlSelect, const db::Params& params, std::vector<db::Variant>& data) {
    if (!Connected()) return false;
    std::optional<db::Recordset> rs = OpenRecordSet(sqlSelect, params, true);
    if (!rs || rs->empty()) return false;
    // The count is compared before anything is copied, so `data` keeps its old content whenever
    // the result is false.
    if (rs->columnCount() != data.size()) {
        ShowError("DLookup: number of fields not the same as output array.");
        return false;
    }
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = rs->value(0, i);
    return true;
}

std::string Tx11AdoConnection::NameLookup(std::string_view tableName, std::string_view criteria, bool rightToLeft,
                                          std::string_view arabicField, std::string_view englishField) {
    return NameLookup(tableName, criteria, {}, rightToLeft, arabicField, englishField);
}

std::string Tx11AdoConnection::NameLookup(std::string_view tableName, std::string_view criteria,
                                          const db::Params& params, bool rightToLeft, std::string_view arabicField,
                                          std::string_view englishField) {
    if (!Connected()) return {};
    std::string_view field = rightToLeft ? arabicField : englishField;
    // The field is checked beforehand because the look-up would swallow the database error for an
    // unknown column and give 0, which the last line turns into an empty name.
    if (!FieldExists(tableName, field))
        ShowErrorAbort(kApplicationRightToLeft ? "ربما أحد أو كلا الحقلين [Name_a] و [Name_e] غير موجود."
                                               : "Either [Name_a] or [Name_e] field doesn't exist.");
    std::string text = DLookup(tableName, field, criteria, params).toString();
    // "0" is the look-up's fallback for no row, null or failure, so it is read as no name. A
    // stored name that is exactly "0" comes out empty as well.
    return text == "0" ? std::string() : text;
}

int Tx11AdoConnection::DCount(std::string_view tableName, std::string_view criteria) {
    return DCount(tableName, criteria, {});
}

int Tx11AdoConnection::DCount(std::string_view tableName, std::string_view criteria, const db::Params& params) {
    if (!Connected()) return 0;
    // The whole count expression goes in where a field name normally stands. A failed query gives
    // 0, just like a table without matching rows.
    return static_cast<int>(lookup(tableName, "Count (*) As The_Total_Count", criteria, params).toInt());
}

db::Variant Tx11AdoConnection::DMax(std::string_view tableName, std::string_view fieldName, std::string_view criteria) {
    return DMax(tableName, fieldName, criteria, {});
}

db::Variant Tx11AdoConnection::DMax(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                                    const db::Params& params) {
    if (!Connected()) return {};
    // Max over no rows yields one row holding null, which the look-up turns into 0. DMin behaves
    // the same way.
    return lookup(tableName, "Max (" + std::string(fieldName) + ") As The_Max_Value", criteria, params);
}

db::Variant Tx11AdoConnection::DMin(std::string_view tableName, std::string_view fieldName, std::string_view criteria) {
    return DMin(tableName, fieldName, criteria, {});
}

db::Variant Tx11AdoConnection::DMin(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                                    const db::Params& params) {
    if (!Connected()) return {};
    return lookup(tableName, "Min (" + std::string(fieldName) + ") As The_Min_Value", criteria, params);
}

db::Variant Tx11AdoConnection::DSum(std::string_view tableName, std::string_view fieldName, std::string_view criteria) {
    return DSum(tableName, fieldName, criteria, {});
}

db::Variant Tx11AdoConnection::DSum(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                                    const db::Params& params) {
    if (!Connected()) return db::Variant("0");
    db::Variant v = lookup(tableName, "Sum (" + std::string(fieldName) + ") As The_Sum_Amount", criteria, params);
    // Blank text from the database becomes "0", so callers that turn the sum into a number do not
    // meet an empty text.
    if (IsEmptyText(v.toString())) return db::Variant("0");
    return v;
}

db::Variant Tx11AdoConnection::GetNextID(std::string_view tableName, std::string_view fieldName,
                                         std::string_view criteria) {
    return GetNextID(tableName, fieldName, criteria, {});
}

db::Variant Tx11AdoConnection::GetNextID(std::string_view tableName, std::string_view fieldName,
                                         std::string_view criteria, const db::Params& params) {
    if (!Connected()) return {};
    return getNextId(tableName, fieldName, criteria, params);
}

// Finds the column's type first, then steps the largest key by the rule for that type. Nothing is
// reserved: the key is only computed, and a second call before the row is saved gives the same
// one.
db::Variant Tx11AdoConnection::getNextId(std::string_view tableName, std::string_view fieldName,
                                         std::string_view criteria, const db::Params& params) {
    // The column's type from a query that returns no rows: the server engine's schema views cost
    // more to plan than the whole save that asks for the key.
    db::ColumnType type = db::ColumnType::Unknown;
    try {
        // The condition is false for every row, so only the column description comes back.
        db::Recordset probe =
            conn_->query("SELECT " + std::string(fieldName) + " FROM " + std::string(tableName) + " WHERE 1 = 0", {});
        type = probe.columns().at(0).type;
    } catch (const db::Error&) {
        bool found = false;
        // The probe's error alone does not tell a missing field from another failure. If the
        // column list has the field, the original error is rethrown; otherwise a clearer one names
        // the field and table.
        for (const db::ColumnInfo& c : conn_->columns(tableName)) found = found || SameText(c.name, fieldName);
        if (found) throw;
        throw db::Error("GetNextID: field '" + std::string(fieldName) + "' not found in table '" +
                        std::string(tableName) + "'");
    }

    // With no matching row DMax gives 0, so the first key is 1 for text and number columns alike.
    std::string m = DMax(tableName, fieldName, criteria, params).toString();
    if (m.empty()) m = "0";
    switch (type) {
        case db::ColumnType::VarChar:
        case db::ColumnType::Text: return db::Variant(nextTextKey(m));
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt:
        case db::ColumnType::Float:
        // The key goes through its text form and comes back as a number: "41" gives 42.
        case db::ColumnType::Money: return db::Variant(StrToFloatSafe(m) + 1);
        default: ShowError("GetNextID error: Unsupported field data type."); return {};
    }
}

// Each piece is run before the next is cut. Pieces that ran before a failure stay in effect, and
// ErrorSql names the failing piece, not the whole script.
bool Tx11AdoConnection::Exec(std::string_view sql) {
    if (!Connected()) return false;
    std::string rest(sql);
    while (!IsEmptyText(rest)) {
        std::string statement = Trim(NextWord(rest, ";"));
        // Blank pieces, as in "A; ;B", are skipped instead of being sent as empty statements.
        if (statement.empty()) continue;
        try {
            conn_->exec(statement);
        } catch (const web::AbortEvent&) {
            throw;
        } catch (const std::exception& e) {
            keepError(e, statement);
            return false;
        }
    }
    return true;
}

bool Tx11AdoConnection::Exec(std::string_view sql, const db::Params& params) {
    if (!Connected()) return false;
    try {
        // The text goes out whole, so a ";" inside a quoted literal does no harm here, unlike in
        // the script form above.
        conn_->exec(sql, params);
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        keepError(e, sql);
        return false;
    }
    return true;
}

// A query that runs but finds nothing gives an empty record set; nullopt means it did not run.
// Callers have to test for both, as the array form of DLookup does.
std::optional<db::Recordset> Tx11AdoConnection::OpenRecordSet(std::string_view sql, const db::Params& params,
                                                              bool /*readOnly*/) {
    if (!Connected()) return std::nullopt;
    try {
        return conn_->query(sql, params);
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        keepError(e, sql);
        return std::nullopt;
    }
}

bool Tx11AdoConnection::TableExists(std::string_view tableName) {
    return Connected() && conn_->tableExists(tableName);
}

bool Tx11AdoConnection::FieldExists(std::string_view tableName, std::string_view fieldName) {
    return Connected() && conn_->fieldExists(tableName, fieldName);
}

// Logs a database error and raises it again, so that a failed read is not mistaken for a missing
// row, which would make the callers insert one.
db::Recordset Tx11AdoConnection::settingsRows(int settingId) {
    try {
        return conn_->query("SELECT * FROM Settings WHERE Setting_id = ?", {settingId});
    } catch (const db::Error& e) {
        TraceLogWrite("ERROR: " + Name + ".OpenSettingsTable" + kCrLf + e.what());
        throw;
    }
}

db::Variant Tx11AdoConnection::ReadSetting(int settingId, const db::Variant& defaultValue) {
    if (!Connected()) return defaultValue;
    db::Recordset rs = settingsRows(settingId);
    if (rs.empty()) {
        // Reading has a side effect: the missing row is created with the default, so the next read
        // finds it. An error from that insert reaches the caller.
        SaveSetting(settingId, "", defaultValue);
        return defaultValue;
    }
    const db::Variant& v = rs.field("Setting_value");
    // A row that exists but holds null or nothing gives the default without being rewritten.
    if (v.isNull() || v.toString().empty()) return defaultValue;
    return v;
}

void Tx11AdoConnection::SaveSetting(int settingId, std::string_view settingName, const db::Variant& value) {
    if (!Connected()) throw db::Error(Name + ": not connected");
    const std::string text = value.toString();
    // The row is read first because its content decides between insert and update, and supplies
    // the name and key values used below.
    db::Recordset rs = settingsRows(settingId);
    if (rs.empty()) {
        conn_->exec("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (?, ?, ?)",
                    {settingId, settingName, text});
        return;
    }
    // The first row of the id is the one written; its other key columns single it out.
    std::string sql = "UPDATE Settings SET Setting_value = ?";
    db::Params params{text};
    // From here each "?" added to the text must be matched by one value added in the same order.
    // With an empty name, id 7, Hotel_id 3 and a null Dept_ID, the values are text, name, 7, 3,
    // and Dept_ID adds only IS NULL.
    if (rs.field("Setting_name").toString().empty()) {
        sql += ", Setting_name = ?";
        params.emplace_back(settingName);
    }
    sql += " WHERE Setting_id = ?";
    params.emplace_back(settingId);
    for (const char* key : {"Hotel_id", "Dept_ID", "User_ID"}) {
        // The key columns are optional in the table; naming one it lacks would make the update
        // fail.
        if (!rs.hasField(key)) continue;
        const db::Variant& k = rs.field(key);
        // In SQL, "= NULL" matches no row, so a null key needs IS NULL or the update would change
        // nothing.
        if (k.isNull()) {
            sql += std::string(" AND ") + key + " IS NULL";
        } else {
            sql += std::string(" AND ") + key + " = ?";
            params.push_back(k);
        }
    }
    conn_->exec(sql, params);
}

bool ServerUnavailable(const std::exception& e) {
    // The pointer form of dynamic_cast gives null for another type instead of throwing, so the
    // tests can be chained.
    return dynamic_cast<const web::AbortEvent*>(&e) || dynamic_cast<const db::ConnectionLost*>(&e) ||
           dynamic_cast<const db::PoolBusy*>(&e);
}
