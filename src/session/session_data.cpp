/*
 * Runs look-ups, next keys, statements and data-set openings on a session's connections, and fills
 * trees from the rows. The helpers at the top build the statement and raise database errors; the
 * functions below them turn a failure into an empty result, 0 or false. How a failure is told
 * depends on the family: openers show a box and log, session operations log or keep LastErrorMsg
 * or both, and ConnDLookup says nothing. Nothing here clears LastErrorMsg, so a caller who tests
 * it must empty it first. web::AbortEvent passes through every try block.
 */
#include "session/session_data.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "database/connection_settings.h"
#include "foundation/daily_log.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "foundation/safe_readers.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "platform/web/user_error.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"

namespace {

// The table, field and criteria go into the statement as written, so field may be an expression
// such as "Count (*) As N"; values belong in params, one for each "?". Blank criteria leave out
// the Where and select the whole table.
std::string selectText(std::string_view table, std::string_view fieldExpr, std::string_view criteria) {
    std::string sql = "Select " + std::string(fieldExpr) + " From " + std::string(table);
    if (!IsEmptyText(criteria)) sql += " Where (" + std::string(criteria) + ")";
    return sql;
}

// The first column of the first row; 0 for no row or a null value. Database errors are raised.
db::Variant firstValue(db::Connection& conn, const std::string& sql, const db::Params& params) {
    // A stored 0, a null and a missing row all come back as 0, so a caller who must tell them
    // apart needs a record set instead.
    db::Recordset rs = conn.query(sql, params);
    if (!rs.empty() && rs.columnCount() > 0 && !rs.value(0, 0).isNull()) return rs.value(0, 0);
    return db::Variant(0);
}

// The statement as the log shows it: values written out, connection passwords masked.
std::string logStatement(std::string_view sql, const db::Params& params) {
    return MaskSecrets(db::renderStatement(sql, params));
}

// What a user is told: the engine's first line. The server engine adds the statement's text on
// further lines, and statements belong in the daily log only.
std::string userText(std::string_view message) {
    // Without a line break, find gives npos and substr keeps the whole message.
    return std::string(message.substr(0, message.find('\n')));
}

// A caught error of a session operation: the whole message (and more) to the daily log, the
// user's part of it kept for the caller.
void keepError(TUniMainModule& m, const std::string& logLine, std::string_view message) {
    m.LastErrorMsg = userText(message);
    WriteAppLog(m.FilesPath, logLine);
}

// An opener's failure: the box says what failed, the log line holds the statement.
void showOpenError(std::string_view operation, std::string_view name, const std::exception& e, std::string_view sql,
                   const db::Params& params) {
    std::string log = std::string(operation);
    if (!name.empty()) log += "(" + std::string(name) + ")";
    WriteAppLog(log + ": " + e.what() + kCrLf + logStatement(sql, params));
    ShowMsg(std::string(operation) + ": " + userText(e.what()));
}

// The next text key: only the last character is stepped, without carry.
std::string nextTextKey(std::string key) {
    // An empty key counts as "0" and so becomes "1". Otherwise "A7" gives "A8", "A9" gives "A10",
    // and "AB", which ends in no digit, gives "AB1".
    if (key.empty()) key = "0";
    char& last = key.back();
    if (last < '0' || last > '9') {
        key += '1';
    } else if (last == '9') {
        // The digit is written before the append, because growing the string may move its storage
        // and leave the reference last dangling.
        last = '1';
        key += '0';
    } else {
        ++last;
    }
    return key;
}

constexpr const char* kUnsupportedKeyType = "GetNextID error: Unsupported field data type.";

// The largest key plus one; nothing for a column type that cannot be stepped. Database errors are
// raised: a failed maximum must never pass for an empty table and hand out a key in use.
std::optional<db::Variant> nextKey(db::Connection& conn, std::string_view table, std::string_view field,
                                   std::string_view criteria, const db::Params& params) {
    // Only the column's type is wanted, not its rows.
    db::Recordset probe =
        conn.query("SELECT " + std::string(field) + " FROM " + std::string(table) + " WHERE 1 = 0", {});
    // The type comes from the column itself and not from the maximum, since firstValue gives an
    // integer 0 for an empty table whatever the column holds.
    const db::ColumnType type = probe.columns().at(0).type;
    // Over no rows Max is null, which firstValue turns into 0, so the first key of an empty table
    // is 1 in a number column and "1" in a text column.
    std::string max =
        firstValue(conn, selectText(table, "Max (" + std::string(field) + ") As The_Max_Value", criteria), params)
            .toString();
    // This catches a text column whose largest key is itself blank; it too continues from "0".
    if (IsEmptyText(max)) max = "0";
    switch (type) {
        case db::ColumnType::Char:
        case db::ColumnType::VarChar:
        case db::ColumnType::Text: return db::Variant(nextTextKey(max));
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt: return db::Variant(static_cast<long long>(std::llround(StrToFloatSafe(max))) + 1);
        case db::ColumnType::Float:
        // A fraction survives here: a largest key of 2.5 gives 3.5, which GetNextID returns as it
        // is and Get_Next_ID rounds to 4.
        case db::ColumnType::Money: return db::Variant(StrToFloatSafe(max) + 1);
        // The two callers answer this differently: Get_Next_ID raises and logs it, GetNextID only
        // sets LastErrorMsg. Both then return 0.
        default: return std::nullopt;
    }
}

// Used by the session operations that must not interrupt the user: the error goes to the log and
// LastErrorMsg, with no box. A missing connection also gives nothing, but leaves no message.
std::optional<db::Recordset> openQuery(TUniMainModule& m, std::string_view operation, std::string_view callerName,
                                       std::string_view sql, const db::Params& params) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return std::nullopt;
    try {
        return conn->query(sql, params);
    } catch (const web::AbortEvent&) {
        // Handlers are tried in order, so this one has to stay above the general one; there the
        // event could be logged as a failed query and stopped.
        throw;
    } catch (const std::exception& e) {
        keepError(m,
                  std::string(operation) + "(" + std::string(callerName) + "):" + e.what() + kCrLf +
                      logStatement(sql, params),
                  e.what());
        return std::nullopt;
    }
}

// A record set of the statement, or none when not connected; an error is shown under the operation's
// name.
template <class Read>
auto readShown(Tx11AdoConnection& conn, std::string_view operation, std::string_view sql, const db::Params& params,
               Read read) -> std::optional<decltype(read(std::declval<db::Connection&>()))> {
    // The result type follows from what read returns, so the same error handling serves record
    // sets and list rows. The sql and params here only feed the error log; read must run the same
    // statement, or the log would show another one.
    db::Connection* c = conn.Connection();
    if (!c) return std::nullopt;
    try {
        return read(*c);
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        showOpenError(operation, {}, e, sql, params);
        return std::nullopt;
    }
}

std::optional<db::Recordset> openShown(Tx11AdoConnection& conn, std::string_view operation, std::string_view sql,
                                       const db::Params& params) {
    // The lambda may capture by reference because readShown calls it before returning and does not
    // keep it.
    return readShown(conn, operation, sql, params, [&](db::Connection& c) { return c.query(sql, params); });
}

// The steps the form data-set openers share: close, set up, open; an error is shown and leaves the
// data set closed.
template <class DataSetT>
void openFormDataSet(Tx11AdoConnection& conn, DataSetT& dataSet, std::string_view operation, std::string_view name,
                     std::string_view sql, const db::Params& params, bool readOnly) {
    db::Connection* c = conn.Connection();
    // Leaving before the close means that a data set already open keeps its rows when the
    // connection is gone.
    if (!c) return;
    try {
        dataSet.close();
        // The branch follows the type the reference was passed as. Only the Tx60 family gets a
        // Name and honours readOnly; other data sets open straight on the database connection.
        if constexpr (std::is_base_of_v<Tx60DataSetBase, DataSetT>) {
            // Only a nameless data set takes the name, so reopening one under another name keeps
            // the first; the name in an error message is the one passed in.
            if (dataSet.Name.empty()) dataSet.Name = std::string(name);
            dataSet.OpenOn(conn, std::string(sql), params, readOnly);
        } else {
            dataSet.open(*c, std::string(sql), params);
        }
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        showOpenError(operation, name, e, sql, params);
        // An open that failed halfway must not leave a form bound to a partly opened set, so it
        // ends closed as if never opened.
        dataSet.close();
    }
}

// The integer of a key: whole numbers as they are; anything else is an error.
int keyAsInt(const db::Variant& key) {
    if (key.type() == db::VariantType::Int) return static_cast<int>(key.toInt());
    // Fractional keys are rounded to the nearest integer, halves away from zero, so 3.5 becomes 4.
    if (key.isNumeric()) return static_cast<int>(std::llround(key.toDouble()));
    const std::string text = Trim(key.toString());
    const int value = StrToIntSafe(text);
    // Printing the number back shows whether the whole text was read: "12" passes, while "A8" and
    // "007" raise, the latter because 7 prints as "7". A text key therefore works with Get_Next_ID
    // only when it is a plain integer; GetNextID returns the others.
    if (std::to_string(value) != text) throw std::runtime_error("Could not convert \"" + text + "\" into an integer");
    return value;
}

// Pre-order walk of a tree's nodes; stops when fn returns true.
bool walkTree(const std::vector<std::unique_ptr<web::TreeNode>>& nodes, const std::function<bool(web::TreeNode&)>& fn) {
    // A node is tested before its children, and the first true ends the loops at every level, so a
    // search finds the first match from the top down.
    for (const auto& node : nodes)
        if (fn(*node) || walkTree(node->children, fn)) return true;
    return false;
}

// Relies on each node text starting with its id and a colon, as the fill functions below write it:
// "12:3: Cash" gives 12. A text without a colon is read whole. Changing the text format breaks
// both tree searches.
int leadingId(const std::string& text) {
    return StrToIntSafe(text.substr(0, text.find(':')));
}

// The pointer belongs to the tree and is valid only while the node stays in it. Null means that no
// node carries the id.
web::TreeNode* treeNodeOfId(const web::TreeView& tree, int id) {
    web::TreeNode* found = nullptr;
    walkTree(tree.nodes(), [&](web::TreeNode& node) {
        if (leadingId(node.text) != id) return false;
        found = &node;
        return true;
    });
    return found;
}

// Where a row of a tree goes: at the top for parent 0, else under the node of the parent's id. A
// parent that is not in the tree is reported and the row left out (false).
bool parentNodeOf(const web::TreeView& tree, int parentId, web::TreeNode*& parent) {
    // Only nodes added so far can be found, so the rows must arrive with each parent ahead of its
    // children.
    parent = parentId == 0 ? nullptr : treeNodeOfId(tree, parentId);
    if (parentId != 0 && !parent) {
        ShowMsg(std::to_string(parentId) + ": Not found");
        return false;
    }
    return true;
}

}  // namespace

// --- On the session connection -----------------------------------------------------------------------

db::Variant MainDLookup(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                        const db::Params& params) {
    // Failures are left to the connection object here; the session's LastErrorMsg is not set by
    // this function.
    return m.Conn.DLookup(table, field, criteria, params);
}

int MainDCount(TUniMainModule& m, std::string_view table, std::string_view criteria, const db::Params& params) {
    return m.Conn.DCount(table, criteria, params);
}

db::Currency MainDSum(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                      const db::Params& params) {
    return VarAsCurrSafe(m.Conn.DSum(table, field, criteria, params));
}

db::Variant MainGetNextID(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                          const db::Params& params) {
    try {
        return m.Conn.GetNextID(table, field, criteria, params);
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        // The message goes to the connection's ErrorMessage and not to LastErrorMsg, and the
        // result is an empty value rather than the 0 that GetNextID gives.
        m.Conn.ErrorMessage = e.what();
        return {};
    }
}

bool MainExec(TUniMainModule& m, std::string_view sql) {
    return m.Conn.Exec(sql);
}

bool MainExec(TUniMainModule& m, std::string_view sql, const db::Params& params) {
    return m.Conn.Exec(sql, params);
}

db::Variant MainDMax(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                     const db::Params& params) {
    // Goes through ConnDLookup, so a failed query gives 0 just as an empty table does. A 0 is
    // therefore no proof that the table has no rows; nextKey raises instead for this reason.
    return ConnDLookup(m.Conn, table, "Max (" + std::string(field) + ") As The_Max_Value", criteria, params);
}

// --- On a given connection -------------------------------------------------------------------------

db::Variant ConnDLookup(Tx11AdoConnection& conn, std::string_view table, std::string_view field,
                        std::string_view criteria, const db::Params& params) {
    db::Connection* c = conn.Connection();
    if (!c) return {};
    try {
        return firstValue(*c, selectText(table, field, criteria), params);
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception&) {
        // The error is neither shown nor logged. The caller sees the same 0 as for no row or a
        // null; only a missing connection is told apart, by an empty value.
        return db::Variant(0);
    }
}

int ConnDCount(Tx11AdoConnection& conn, std::string_view table, std::string_view criteria, const db::Params& params) {
    return static_cast<int>(ConnDLookup(conn, table, "Count (*) As The_Total_Count", criteria, params).toInt());
}

std::optional<db::Recordset> OpenRecordset(Tx11AdoConnection& conn, std::string_view sql, const db::Params& params,
                                           bool /*readOnly*/) {
    return openShown(conn, "OpenRecordset", sql, params);
}

// --- Data sets for forms -----------------------------------------------------------------------------

void OpenMainDataSet(TUniMainModule& m, std::unique_ptr<Tx60ADODataSet>& dataSet, std::string_view name,
                     std::string_view sql, const db::Params& params, bool readOnly) {
    // Tested before the object is made, so without a connection a null pointer stays null and
    // callers must check it before use.
    if (!m.Conn.Connected()) return;
    // An existing object is reused, which keeps references to it valid across a reopening. After a
    // failed open the object still exists but is closed.
    if (!dataSet) dataSet = std::make_unique<Tx60ADODataSet>();
    openFormDataSet(m.Conn, *dataSet, "OpenMainDataSet", name, sql, params, readOnly);
}

void OpenMainDataSet(TUniMainModule& m, Tx60DataSetBase& dataSet, std::string_view name, std::string_view sql,
                     const db::Params& params, bool readOnly) {
    openFormDataSet(m.Conn, dataSet, "OpenMainDataSet", name, sql, params, readOnly);
}

void OpenMainDataSet(TUniMainModule& m, web::DataSet& dataSet, std::string_view name, std::string_view sql,
                     const db::Params& params, bool readOnly) {
    openFormDataSet(m.Conn, dataSet, "OpenMainDataSet", name, sql, params, readOnly);
}

// Takes the same steps as OpenMainDataSet but on conComm, whose state is separate: it may be down
// while the main connection works, and then this does nothing.
void OpenCommDataSet(TUniMainModule& m, std::unique_ptr<Tx60ADODataSet>& dataSet, std::string_view name,
                     std::string_view sql, const db::Params& params, bool readOnly) {
    if (!m.conComm.Connected()) return;
    if (!dataSet) dataSet = std::make_unique<Tx60ADODataSet>();
    openFormDataSet(m.conComm, *dataSet, "OpenCommDataSet", name, sql, params, readOnly);
}

void OpenMainServerDataSet(TUniMainModule& m, std::unique_ptr<web::DataSet>& dataSet, std::string_view name,
                           std::string_view sql, const db::Params& params, bool /*readOnly*/) {
    db::Connection* c = m.Conn.Connection();
    if (!c) return;
    if (!dataSet) dataSet = std::make_unique<web::DataSet>();
    try {
        dataSet->close();
        dataSet->open(*c, std::string(sql), params);
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        showOpenError("OpenMainServerDataSet", name, e, sql, params);
        // Unlike OpenMainDataSet, a failure here frees the object and leaves the pointer null, so
        // references taken to it earlier no longer hold.
        dataSet.reset();
    }
}

std::optional<db::Recordset> OpenMainRecordset(TUniMainModule& m, std::string_view sql, const db::Params& params,
                                               bool /*readOnly*/) {
    return openShown(m.Conn, "OpenMainRecordset", sql, params);
}

std::optional<web::ListRows> OpenMainListRows(TUniMainModule& m, std::string_view sql, const db::Params& params,
                                              const std::vector<std::string>& sumFields) {
    // The rows are read inside the guarded call, so an error while reading them is shown as well
    // and gives no result at all rather than a partial list.
    return readShown(m.Conn, "OpenMainListRows", sql, params,
                     [&](db::Connection& c) { return web::readListRows(c, sql, params, sumFields); });
}

// --- Engine state ------------------------------------------------------------------------------------

void InitDBEngine(TUniMainModule& m, std::string_view dbName) {
    // Each database name has its own cache section: "Hotel" uses "AppDBTypeHotel".
    const std::string section = "AppDBType" + std::string(dbName);
    TKZVEngineState& state = m.EngineState;
    try {
        IniFile ini(ProgramIniFile());
        // The cached flag is only the starting value, and counts as false when never written. It
        // stands if the settings below name no database or an engine other than Access and SQL
        // Server.
        state.IsAccess = ini.ReadBool(section, "IsAccess", false);
        // The data source of the session's database decides; without one the cached flag stands.
        if (!IsEmptyText(m.CurrentDBName)) {
            TMMConnectionSettings settings(m.FilesPath);
            settings.InitConn();
            settings.ReadDBSettings(m.CurrentDBName);
            if (!settings.DatabaseName.empty() &&
                (settings.EngineType == etAccess || settings.EngineType == etSQLServer))
                state.IsAccess = settings.EngineType == etAccess;
        }
        // DBType is derived from the final flag, 1 for Access and 2 otherwise, so it has to come
        // after the settings have had their say.
        state.DBType = state.IsAccess ? 1 : 2;
        state.SqlTrueValue = db::Dialect::trueLiteral();
        state.SqlFalseValue = db::Dialect::falseLiteral();
        ini.WriteInteger(section, "DBType", state.DBType);
        ini.WriteBool(section, "IsAccess", state.IsAccess);
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        // The state is fixed before the cache is written; a cache that cannot be kept costs nothing.
        WriteAppLog(m.FilesPath, std::string("InitDBEngine:") + e.what());
    }
}

bool GetConnectionType2(TUniMainModule& m) {
    try {
        // One step of indirection: for CurrentDBName "Hotel", the section "ConnectionHotel" names
        // the data source, and the settings are then read under that source's name.
        const std::string source = ReadIniText("Connection" + m.CurrentDBName, "DataSource", "").toString();
        if (IsEmptyText(source)) return false;
        TMMConnectionSettings settings(m.FilesPath);
        settings.InitConn();
        settings.ReadDBSettings(source);
        // Both early returns come before EngineState is touched, so false leaves the earlier
        // engine type in force. True does not promise a change either: for another engine type the
        // flags stay as they were.
        if (settings.DatabaseName.empty()) return false;
        // DBType follows the flag, so the two never disagree.
        if (settings.EngineType == etAccess || settings.EngineType == etSQLServer) {
            m.EngineState.IsAccess = settings.EngineType == etAccess;
            m.EngineState.DBType = m.EngineState.IsAccess ? 1 : 2;
        }
        return true;
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        keepError(m, std::string("GetConnectionType2:") + e.what(), e.what());
        return false;
    }
}

// --- Trees -----------------------------------------------------------------------------------------

int TreeIndexOfId(const web::TreeView& tree, int id) {
    // The index counts from 0 over all nodes, children included, in the order of the walk. With
    // node 5, its child 7 and then node 9 at the top, the id 9 gives 2; an id not in the tree
    // gives -1.
    int index = 0, found = -1;
    walkTree(tree.nodes(), [&](web::TreeNode& node) {
        if (leadingId(node.text) == id) {
            found = index;
            return true;
        }
        ++index;
        return false;
    });
    return found;
}

void FillAccountsTree(TUniMainModule& m, web::TreeView& tree, int firmId, int yearId, int lowestAccType,
                      int highestAccType) {
    std::optional<db::Recordset> rs = OpenRecordset(m.Conn,
                                                    "Select * From Accounts Where (Firm_id = ?) And (Year_id = ?) And "
                                                    "(Acc_type Between ? And ?) Order By Acc_code",
                                                    {firmId, yearId, lowestAccType, highestAccType});
    // Returning before the clear keeps the old tree on screen when the read fails.
    if (!rs) return;
    tree.clear();
    for (rs->first(); !rs->eof(); rs->next()) {
        const int accId = FieldAsIntSafe(*rs, "Acc_id");
        // Despite its name, this column is used as the Acc_id of the parent account, with 0 for
        // the top. The order by Acc_code must therefore bring parents first, and the range of
        // types must take in the parents, or their children are reported and left out.
        const int accLevel = FieldAsIntSafe(*rs, "Acc_level");
        // Both languages show the Arabic name: the chart keeps no other.
        const std::string text =
            std::to_string(accId) + ":" + std::to_string(accLevel) + ": " + FieldAsTextSafe2(rs->field("Name_a"));
        web::TreeNode* parent = nullptr;
        if (!parentNodeOf(tree, accLevel, parent)) continue;
        tree.addNode(parent, text, accId);
    }
}

std::map<std::uint64_t, TUserTreeNode> FillUsersTree(TUniMainModule& m, web::TreeView& tree) {
    std::map<std::uint64_t, TUserTreeNode> users;
    std::optional<db::Recordset> rs =
        OpenRecordset(m.Conn,
                      "Select User_ID, Parent_id, User_name, User_name As User_namee From secUsers "
                      "Where (User_ID > 0) And (Hotel_ID = ?) Order By Parent_id, User_ID",
                      {m.CurrentHotelID});
    // An empty map here goes with an untouched tree, so its nodes then have no records in the
    // result.
    if (!rs) return users;
    tree.clear();
    for (rs->first(); !rs->eof(); rs->next()) {
        const int userId = FieldAsIntSafe(*rs, "User_ID");
        const int parentId = FieldAsIntSafe(*rs, "Parent_id");
        // Both names are read from User_name, so the choice by IsRTL below gives the same text
        // either way.
        const std::string nameA = FieldAsTextSafe2(rs->field("User_name"));
        const std::string nameE = FieldAsTextSafe2(rs->field("User_namee"));
        web::TreeNode* parent = nullptr;
        if (!parentNodeOf(tree, parentId, parent)) continue;
        tree.addNode(parent, std::to_string(userId) + ":" + (m.IsRTL ? nameA : nameE), userId);
        // The record goes with the first node of the id, as a look-up by id finds it.
        if (web::TreeNode* node = treeNodeOfId(tree, userId))
            users[node->id] =
                TUserTreeNode{db::Currency::fromInt(userId), db::Currency::fromInt(parentId), nameA, nameE};
    }
    return users;
}

// --- Session operations ----------------------------------------------------------------------------

int Get_Next_ID(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                const db::Params& params) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return 0;
    try {
        std::optional<db::Variant> key = nextKey(*conn, table, field, criteria, params);
        // Raised inside the try on purpose, so that the handler below logs it and keeps the
        // message as for a database error.
        if (!key) throw std::runtime_error(kUnsupportedKeyType);
        return keyAsInt(*key);
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        keepError(m, std::string("Get_Next_ID:") + e.what(), e.what());
        return 0;
    }
}

int DCount(TUniMainModule& m, std::string_view table, std::string_view criteria, const db::Params& params) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return 0;
    try {
        return static_cast<int>(
            firstValue(*conn, selectText(table, "Count (*) As The_Total_Count", criteria), params).toInt());
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        // A count of 0 may also mean a failure; only LastErrorMsg tells the two apart.
        keepError(m, std::string("DCount:") + e.what(), e.what());
        return 0;
    }
}

// Differs from DCount in its path: it runs through DLookup_1 and OpenQuerySet, so its errors are
// logged as "OpenQuerySet(DLookup_1):".
int DCount_1(TUniMainModule& m, std::string_view table, std::string_view criteria, const db::Params& params) {
    return static_cast<int>(DLookup_1(m, table, "Count (*) As The_Total_Count", criteria, params).toInt());
}

db::Variant DLookup_1(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                      const db::Params& params) {
    const std::string sql = selectText(table, field, criteria);
    std::optional<db::Recordset> rs = OpenQuerySet(m, "DLookup_1", sql, params, true);
    // No connection, a failed query, no row and a null all end as 0 here, and the calls built on
    // this one inherit that.
    if (!rs || rs->empty() || rs->columnCount() == 0 || rs->value(0, 0).isNull()) return db::Variant(0);
    return rs->value(0, 0);
}

// The text result keeps failure apart from absence: an error or a missing connection gives an
// empty text, no row or a null gives the text of 0.
std::string DLookUp(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                    const db::Params& params) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return {};
    try {
        return firstValue(*conn, selectText(table, field, criteria), params).toString();
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        keepError(m, std::string("DLookUp:") + e.what(), e.what());
        return {};
    }
}

db::Variant DSum(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                 const db::Params& params) {
    db::Variant sum = DLookup_1(m, table, "Sum (" + std::string(field) + ") As The_Sum_Amount", criteria, params);
    // A null sum has already become 0 in DLookup_1; this covers a value whose text is blank, so
    // that callers can always convert the result to a number.
    if (IsEmptyText(sum.toString())) return db::Variant("0");
    return sum;
}

db::Variant DMax(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                 const db::Params& params) {
    return DLookup_1(m, table, "Max (" + std::string(field) + ") As The_Max_Value", criteria, params);
}

bool Exec(TUniMainModule& m, std::string_view sql) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return false;
    // Comments are removed before the split, so that a ";" inside one does not cut a statement in
    // two.
    std::string rest = StripSqlComments(sql);
    while (!IsEmptyText(rest)) {
        const std::string statement = Trim(NextWord(rest, ";"));
        // Skips the empty pieces that ";;" or blanks between two semicolons leave.
        if (statement.empty()) continue;
        try {
            conn->exec(statement);
        } catch (const web::AbortEvent&) {
            throw;
        } catch (const std::exception& e) {
            WriteAppLog(m.FilesPath, std::string("Update Problem :") + e.what() + ":" + MaskSecrets(sql));
            // Stops at the first failure: in "A; B; C" with B failing, A has run and C has not. No
            // transaction is opened here, so a caller who needs all or nothing must hold one.
            // LastErrorMsg is not set.
            return false;
        }
    }
    return true;
}

// Sends the text as one statement, without splitting it or removing comments, so values that may
// contain ";" belong here as params.
bool Exec(TUniMainModule& m, std::string_view sql, const db::Params& params) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return false;
    try {
        conn->exec(sql, params);
        return true;
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        WriteAppLog(m.FilesPath, std::string("Update Problem :") + e.what() + ":" + logStatement(sql, params));
        return false;
    }
}

// Differs from Exec in three ways: comments are not removed first, the log shows only the failing
// statement, and LastErrorMsg is kept for the caller.
bool Exec_1(TUniMainModule& m, std::string_view sql) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return false;
    std::string rest(sql);
    while (!IsEmptyText(rest)) {
        const std::string statement = Trim(NextWord(rest, ";"));
        if (statement.empty()) continue;
        try {
            conn->exec(statement);
        } catch (const web::AbortEvent&) {
            throw;
        } catch (const std::exception& e) {
            keepError(m, std::string("Exec_1:") + e.what() + ":" + MaskSecrets(statement), e.what());
            return false;
        }
    }
    return true;
}

std::optional<db::Recordset> OpenQuerySet(TUniMainModule& m, std::string_view callerName, std::string_view sql,
                                          const db::Params& params, bool /*readOnly*/) {
    return openQuery(m, "OpenQuerySet", callerName, sql, params);
}

// Not to be confused with OpenRecordset, spelled with a small s, which shows a box; this one logs
// quietly and differs from OpenQuerySet only in the name it logs.
std::optional<db::Recordset> OpenRecordSet(TUniMainModule& m, std::string_view callerName, std::string_view sql,
                                           const db::Params& params, bool /*readOnly*/) {
    return openQuery(m, "OpenRecordSet", callerName, sql, params);
}

// The key is computed and not reserved: it counts as taken only once the caller's row is inserted.
// A result of 0 means failure, with the reason in LastErrorMsg unless the connection was missing.
db::Variant GetNextID(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria,
                      const db::Params& params) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return db::Variant(0);
    try {
        std::optional<db::Variant> key = nextKey(*conn, table, field, criteria, params);
        if (key) return *key;
        m.LastErrorMsg = kUnsupportedKeyType;
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        keepError(m, std::string("GetNextID:") + e.what() + ":" + std::string(table), e.what());
    }
    return db::Variant(0);
}

void GetServerDateAndTimeS(int& date, int& time) {
    // The clock is read once for both parts; two readings around midnight could pair the old date
    // with a time of the new day. It is the clock of this process, not that of the database.
    const DateTimeValue now = NowDateTime();
    date = DateToInt(now);
    time = TimeToHHNNSS(now);
}

void GetServerDateAndTime(int& date, int& time) {
    const DateTimeValue now = NowDateTime();
    date = DateToInt(now);
    // The only difference from GetServerDateAndTimeS is this time format, so the two results must
    // not be compared with each other.
    time = TimeToInt(now);
}
