#pragma once

// The session's data access: one-value look-ups, counts, sums, maxima, next keys, statements and
// the opening of data sets on the session's connection Conn, the session's engine state, the
// server's clock and the trees of accounts and users.
//
// Two families live here side by side, with different error handling that callers rely on:
//
//   - The Main* and Conn* helpers and the data-set openers. MainDLookup, MainDCount, MainDSum and
//     MainExec keep a database error in Conn.ErrorMessage, without a box or a log line; MainDMax,
//     ConnDLookup and ConnDCount swallow errors; the openers show what failed in an error box and
//     write the statement to the daily log.
//   - The session operations (Get_Next_ID, DCount, DLookup_1, DSum, Exec, GetNextID ...). They
//     never raise; each writes a caught error to the daily log with its name as prefix and, except
//     Exec, keeps the message in the session's LastErrorMsg for the caller (GetLastErrorMsg).
//
// A server connection that cannot be had again, or a pool that stays busy, is told to the user in a
// box of the session's language and ends the event (OpenSessionServerConnection); no helper turns
// that into an empty result.
//
// Criteria are condition texts with "?" placeholders; every value from outside is bound through
// the params argument. Table and field names are the program's own. Before login (Conn closed)
// nothing is run, nothing is logged, and each helper gives its closed-connection result.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ado_connection.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/web/controls.h"
#include "platform/web/dataset.h"
#include "session/guarded_data.h"

class TUniMainModule;

// --- On the session connection, errors kept in Conn.ErrorMessage ----------------------------------

// Conn.DLookup: empty when closed; 0 for no row, a null value or an error.
db::Variant MainDLookup(TUniMainModule& m, std::string_view table, std::string_view field,
                        std::string_view criteria = {}, const db::Params& params = {});
// Conn.DCount: 0 when closed or on an error.
int MainDCount(TUniMainModule& m, std::string_view table, std::string_view criteria = {},
               const db::Params& params = {});
// Conn.DSum as money: 0 when closed, for no rows or on an error.
db::Currency MainDSum(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria = {},
                      const db::Params& params = {});
// Conn.GetNextID: empty when closed; an unsupported key type is shown in a box and gives empty; a
// table or field that does not exist gives empty with the error kept.
db::Variant MainGetNextID(TUniMainModule& m, std::string_view table, std::string_view field,
                          std::string_view criteria = {}, const db::Params& params = {});
// Conn.Exec: the program's own script cut at ";"; true when every statement ran.
bool MainExec(TUniMainModule& m, std::string_view sql);
// One statement with bound values.
bool MainExec(TUniMainModule& m, std::string_view sql, const db::Params& params);
// ConnDLookup of "Max (field) As The_Max_Value" on Conn: empty when closed, 0 for nothing or an error.
db::Variant MainDMax(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria = {},
                     const db::Params& params = {});

// --- On a given connection, errors swallowed -------------------------------------------------------

// "Select field From table [Where (criteria)]": empty when the connection is closed; the first
// column of the first row when it is not null; else 0. ErrorMessage is left alone.
db::Variant ConnDLookup(Tx11AdoConnection& conn, std::string_view table, std::string_view field,
                        std::string_view criteria = {}, const db::Params& params = {});
int ConnDCount(Tx11AdoConnection& conn, std::string_view table, std::string_view criteria = {},
               const db::Params& params = {});
// The rows of a query; nothing when closed; on an error a box says what failed ("OpenRecordset: "
// and the message), the statement goes to the daily log, and nothing is returned.
std::optional<db::Recordset> OpenRecordset(Tx11AdoConnection& conn, std::string_view sql, const db::Params& params = {},
                                           bool readOnly = true);

// --- Data sets for forms ---------------------------------------------------------------------------
// The name only serves the caller's readability (and the log line). Nothing happens when the
// connection is closed. An error shows what failed in a box and writes the statement to the daily
// log; none of them raises.

// On Conn. A data set is made when the variable is empty; an existing one is closed and reopened.
// On an error the data set stays, closed. A read-only data set refuses every change.
void OpenMainDataSet(TUniMainModule& m, std::unique_ptr<Tx60ADODataSet>& dataSet, std::string_view name,
                     std::string_view sql, const db::Params& params = {}, bool readOnly = true);
// The same for a data set the form holds as a member: a guarded one takes the connection, the text,
// the values and the read-only flag; a plain one has no read-only state (it writes nothing by
// itself anyway).
void OpenMainDataSet(TUniMainModule& m, Tx60DataSetBase& dataSet, std::string_view name, std::string_view sql,
                     const db::Params& params = {}, bool readOnly = true);
void OpenMainDataSet(TUniMainModule& m, web::DataSet& dataSet, std::string_view name, std::string_view sql,
                     const db::Params& params = {}, bool readOnly = true);
// The same on the call-accounting connection conComm.
void OpenCommDataSet(TUniMainModule& m, std::unique_ptr<Tx60ADODataSet>& dataSet, std::string_view name,
                     std::string_view sql, const db::Params& params = {}, bool readOnly = true);
// A plain data set on Conn; on an error it is freed and the variable emptied, so the next call
// makes a fresh one.
void OpenMainServerDataSet(TUniMainModule& m, std::unique_ptr<web::DataSet>& dataSet, std::string_view name,
                           std::string_view sql, const db::Params& params = {}, bool readOnly = true);
// The rows of a query on Conn; nothing when closed or on an error (shown).
std::optional<db::Recordset> OpenMainRecordset(TUniMainModule& m, std::string_view sql, const db::Params& params = {},
                                               bool readOnly = true);
// What a list screen holds of a query on Conn (web::readListRows: the first rows, how many match,
// the sums of sumFields over all of them); nothing when closed or on an error (shown).
std::optional<web::ListRows> OpenMainListRows(TUniMainModule& m, std::string_view sql, const db::Params& params,
                                              const std::vector<std::string>& sumFields = {});

// --- Engine state ----------------------------------------------------------------------------------

// Fixes the session's engine state (DBType, IsAccess, the true and false literals) for its current
// database: the cached flags of the program INI section "AppDBType" + dbName, overruled by the
// engine of the data source CurrentDBName when that is found; both keys are written back. Called
// at login and when the hotel list opens. Never raises.
void InitDBEngine(TUniMainModule& m, std::string_view dbName);
// Takes IsAccess (and DBType) from the data source named under the program INI section
// "Connection" + CurrentDBName, key "DataSource". True when that data source was found.
bool GetConnectionType2(TUniMainModule& m);

// --- Trees -----------------------------------------------------------------------------------------

// A user node's record in the users tree.
struct TUserTreeNode {
    db::Currency User_ID;
    db::Currency Parent_ID;
    std::string UserName_a;
    std::string UserNAme_e;
};

// The index, in the tree's order (depth first), of the first node whose text up to its first ":"
// reads as the id; -1 when none.
int TreeIndexOfId(const web::TreeView& tree, int id);
// The chart of accounts of one firm and year between two account types, ordered by Acc_code; a node
// "Acc_id:Acc_level: Name_a" (data Acc_id) under the node of its Acc_level. An account whose parent
// is not in the tree yet is reported "<Acc_level>: Not found" and left out. When the accounts
// cannot be read the tree stays as it was.
void FillAccountsTree(TUniMainModule& m, web::TreeView& tree, int firmId, int yearId, int lowestAccType,
                      int highestAccType);
// The groups (Parent_id 0) and users of the session's hotel: nodes "User_ID:User_name" (data
// User_ID), users under their group. Returns the users' records by tree node id; an empty map
// (and the tree untouched) when the users cannot be read.
std::map<std::uint64_t, TUserTreeNode> FillUsersTree(TUniMainModule& m, web::TreeView& tree);

// The rent form's hook after saving.
inline bool AlwaysTrue(db::Currency /*number*/, std::string_view /*text*/, bool /*flag*/) {
    return true;
}

// --- Session operations: errors logged with the operation's name, kept in LastErrorMsg --------------

// The next key as an integer; 0 when closed or on an error ("Get_Next_ID:" + message), also for a
// key that is not a whole number.
int Get_Next_ID(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria = {},
                const db::Params& params = {});
// The count; 0 when closed or on an error ("DCount:" + message).
int DCount(TUniMainModule& m, std::string_view table, std::string_view criteria = {}, const db::Params& params = {});
// DLookup_1 of "Count (*) As The_Total_Count" as an integer.
int DCount_1(TUniMainModule& m, std::string_view table, std::string_view criteria = {}, const db::Params& params = {});
// The first column of the first row through OpenQuerySet; 0 when closed, for no row, a null value
// or an error (logged by the opener).
db::Variant DLookup_1(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria = {},
                      const db::Params& params = {});
// The look-up as text: "0" for no row, empty when closed or on an error ("DLookUp:" + message).
std::string DLookUp(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria = {},
                    const db::Params& params = {});
// DLookup_1 of "Sum (field) As The_Sum_Amount": 0 when nothing matches.
db::Variant DSum(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria = {},
                 const db::Params& params = {});
// DLookup_1 of "Max (field) As The_Max_Value".
db::Variant DMax(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria = {},
                 const db::Params& params = {});
// The program's own script: comments removed, cut at ";", run in order without a transaction. The
// first failure ends it (the earlier statements stay done), logs "Update Problem :" + message + ":"
// + the whole text and gives false; LastErrorMsg is left alone. False when closed.
bool Exec(TUniMainModule& m, std::string_view sql);
// One statement with bound values; the log line shows the values written out.
bool Exec(TUniMainModule& m, std::string_view sql, const db::Params& params);
// As Exec without removing comments; the error ("Exec_1:" + message + ":" + the failing
// statement) is kept in LastErrorMsg.
bool Exec_1(TUniMainModule& m, std::string_view sql);
// The rows of a query; nothing when closed or on an error: the log line "OpenQuerySet(caller):" +
// message + CR LF + the statement, the message kept in LastErrorMsg.
std::optional<db::Recordset> OpenQuerySet(TUniMainModule& m, std::string_view callerName, std::string_view sql,
                                          const db::Params& params = {}, bool readOnly = true);
// The same with the log line "OpenRecordSet(caller):".
std::optional<db::Recordset> OpenRecordSet(TUniMainModule& m, std::string_view callerName, std::string_view sql,
                                           const db::Params& params = {}, bool readOnly = true);
// The largest key under the criteria plus one: text keys step their last character ("A9" gives
// "A10", "B09" gives "B010"), integer keys give an integer, other number keys a floating-point
// value; 1 (or "1") for no rows. 0 when closed or on an error ("GetNextID:" + message + ":" +
// table); for another column type 0 with "GetNextID error: Unsupported field data type." in
// LastErrorMsg.
db::Variant GetNextID(TUniMainModule& m, std::string_view table, std::string_view field, std::string_view criteria = {},
                      const db::Params& params = {});

// The server's clock (foundation/dates.h), read once: the date as yyyymmdd and the time as hhmmss.
void GetServerDateAndTimeS(int& date, int& time);
// The same with the time as hhmm.
void GetServerDateAndTime(int& date, int& time);
