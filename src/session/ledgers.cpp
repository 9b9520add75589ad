#include "session/ledgers.h"

#include <exception>
#include <optional>
#include <string>

#include "foundation/business_days.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "session/change_journal.h"
#include "session/main_module.h"

namespace {

// The roll is one unit of work. Inside a caller's transaction (a cancellation books its ledgers
// inside its own) it is a savepoint of it, so that a failed roll leaves the caller's transaction
// as it was before the roll and still usable.
class RollUnit {
public:
    explicit RollUnit(db::Connection& conn) : conn_(conn), nested_(conn.inTransaction()) {
        if (nested_)
            conn_.exec("SAVEPOINT ledger_roll");
        else
            tx_.emplace(conn_);
    }
    RollUnit(const RollUnit&) = delete;
    RollUnit& operator=(const RollUnit&) = delete;
    // A transaction of its own rolls itself back.
    ~RollUnit() {
        if (done_ || !nested_) return;
        try {
            conn_.exec("ROLLBACK TO SAVEPOINT ledger_roll");
            conn_.exec("RELEASE SAVEPOINT ledger_roll");
        } catch (...) {
            // A lost connection has nothing left to undo.
        }
    }
    void commit() {
        if (nested_)
            conn_.exec("RELEASE SAVEPOINT ledger_roll");
        else
            tx_->commit();
        done_ = true;
    }

private:
    db::Connection& conn_;
    bool nested_;
    std::optional<db::Transaction> tx_;
    bool done_ = false;
};

// The net of a debit and a credit column plus a bound delta, a stored money sum (to the halala), so
// that the file engine's binary fractions never leave a dust amount on the wrong side.
std::string netExpr(std::string_view debits, std::string_view credits) {
    return db::Dialect::moneySum("(" + std::string(debits) + ") - (" + std::string(credits) + ") + ?");
}

// "<debitColumn> = <side of net>, <creditColumn> = <other side>", each net taking the delta once.
std::string splitAssignments(std::string_view debitColumn, std::string_view creditColumn, const std::string& net) {
    return std::string(debitColumn) + " = CASE WHEN " + net + " > 0 THEN " + net + " ELSE 0 END, " +
           std::string(creditColumn) + " = CASE WHEN " + net + " < 0 THEN 0 - " + net + " ELSE 0 END";
}

struct LedgerSql {
    const char* table;
    std::string key;  // the account's condition
    db::Params keyParams;
};

LedgerSql ledgerOf(const TLedgerAccount& account) {
    if (account.Customer) return {"Cust_ledger", "Hotel_id = ? AND Cust_id = ?", {account.HotelId, account.CustId}};
    return {"Cash_ledger", "Hotel_id = ?", {account.HotelId}};
}

db::Params join(db::Params a, const db::Params& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Books the movement into an existing month row; false when the month has no row.
bool bookIntoMonth(db::Connection& conn, const LedgerSql& l, int year, int month, db::Currency debit,
                   db::Currency credit) {
    const std::string net = netExpr("COALESCE(Start_debits, 0) + COALESCE(Trans_debits, 0)",
                                    "COALESCE(Start_credits, 0) + COALESCE(Trans_credits, 0)");
    const std::string sql =
        std::string("UPDATE ") + l.table + " SET Trans_debits = " + db::Dialect::movedMoney("Trans_debits") +
        ", Trans_credits = " + db::Dialect::movedMoney("Trans_credits") + ", " +
        splitAssignments("End_debits", "End_credits", net) + " WHERE " + l.key + " AND Year_id = ? AND Month_id = ?";
    const db::Currency delta = debit - credit;
    db::Params params{debit, credit, delta, delta, delta, delta};
    params = join(std::move(params), l.keyParams);
    params.insert(params.end(), {year, month});
    return conn.exec(sql, params) > 0;
}

// Creates the month row, opened with the closing balance of the latest earlier month and holding
// the movement; false when another session made the row first.
bool insertMonth(db::Connection& conn, const TLedgerAccount& account, const LedgerSql& l, int year, int month,
                 db::Currency debit, db::Currency credit) {
    db::Params before = l.keyParams;
    before.push_back(year * 100 + month);
    const db::Variant opening = conn.scalar(
        std::string("SELECT COALESCE(End_debits, 0) - COALESCE(End_credits, 0) FROM ") + l.table + " WHERE " + l.key +
            " AND Year_id * 100 + Month_id < ? ORDER BY Year_id DESC, Month_id "
            "DESC LIMIT 1",
        before);
    const db::Currency b = opening.toCurrency();
    const TLedgerSide start = SplitLedgerBalance(b, {});
    const TLedgerSide end = SplitLedgerBalance(start.Debit + debit, start.Credit + credit);
    std::string columns = "Hotel_id, ";
    std::string values = "?, ";
    db::Params params{account.HotelId};
    if (account.Customer) {
        columns += "Cust_id, ";
        values += "?, ";
        params.push_back(account.CustId);
    }
    params.insert(params.end(), {year, month, start.Debit, start.Credit, debit, credit, end.Debit, end.Credit});
    const std::string sql = std::string("INSERT INTO ") + l.table + " (" + columns +
                            "Year_id, Month_id, Start_debits, Start_credits, Trans_debits, Trans_credits, End_debits, "
                            "End_credits) VALUES (" +
                            values + "?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING";
    return conn.exec(sql, params) > 0;
}

// Every later month opens and closes by the same amount more.
void carryIntoLaterMonths(db::Connection& conn, const LedgerSql& l, int monthKey, db::Currency debit,
                          db::Currency credit) {
    const std::string start = netExpr("COALESCE(Start_debits, 0)", "COALESCE(Start_credits, 0)");
    const std::string end = netExpr("COALESCE(End_debits, 0)", "COALESCE(End_credits, 0)");
    const std::string sql =
        std::string("UPDATE ") + l.table + " SET " + splitAssignments("Start_debits", "Start_credits", start) + ", " +
        splitAssignments("End_debits", "End_credits", end) + " WHERE " + l.key + " AND Year_id * 100 + Month_id > ?";
    const db::Currency delta = debit - credit;
    db::Params params{delta, delta, delta, delta, delta, delta, delta, delta};
    params = join(std::move(params), l.keyParams);
    params.push_back(monthKey);
    conn.exec(sql, params);
}

// The customer's row carries the closing balance of the latest month on record.
void copyLatestToCustomer(db::Connection& conn, const TLedgerAccount& account) {
    auto latest = [](std::string_view column) {
        return "(SELECT COALESCE(l." + std::string(column) +
               ", 0) FROM Cust_ledger l WHERE l.Hotel_id = ? AND l.Cust_id = ? ORDER BY l.Year_id DESC, l.Month_id "
               "DESC LIMIT 1)";
    };
    conn.exec("UPDATE Customers SET Debits = " + latest("End_debits") + ", Credits = " + latest("End_credits") +
                  " WHERE Hotel_id = ? AND Cust_id = ?",
              {account.HotelId, account.CustId, account.HotelId, account.CustId, account.HotelId, account.CustId});
}

std::string ledgerNote(std::string_view operation, const std::string& head, int date, db::Currency debit,
                       db::Currency credit) {
    return std::string(operation) + " (" + head + DateIntToDMYDash(date) + ", " + debit.toString() + ", " +
           credit.toString() + "):" + DateIntToText(TodayDateInt(), false);
}

// The note goes to the journal first (without it nothing is booked); a roll that fails, or the
// caller's transaction rolled back later, leaves the note's failed twin after it, so that the journal
// never shows an undone movement as booked.
template <class Roll>
void rollWithNote(TUniMainModule& m, int userId, const std::string& note, Roll roll) {
    WriteHotelLog(m.FilesPath, userId, m.CurrentHotelID, note);
    try {
        roll();
    } catch (...) {
        try {
            WriteHotelLog(m.FilesPath, userId, m.CurrentHotelID, FailedJournalText(note));
        } catch (const std::exception&) {
            // The roll's own failure is what the caller hears of.
        }
        throw;
    }
    KeepWithTransaction(m.FilesPath, userId, m.CurrentHotelID, note);
}

}  // namespace

TLedgerSide SplitLedgerBalance(db::Currency debits, db::Currency credits) {
    if (debits > credits) return {debits - credits, {}};
    if (credits > debits) return {{}, credits - debits};
    return {};
}

void RollLedgerMonth(db::Connection& conn, const TLedgerAccount& account, int date, db::Currency debit,
                     db::Currency credit) {
    debit = ToHalala(debit);
    credit = ToHalala(credit);
    int year = 0, month = 0, day = 0;
    SplitDateInt(date, year, month, day);
    const LedgerSql l = ledgerOf(account);
    RollUnit unit(conn);
    if (!bookIntoMonth(conn, l, year, month, debit, credit) &&
        !insertMonth(conn, account, l, year, month, debit, credit) &&
        !bookIntoMonth(conn, l, year, month, debit, credit))
        throw db::Error(std::string(l.table) + ": the month row could not be written");
    carryIntoLaterMonths(conn, l, year * 100 + month, debit, credit);
    if (account.Customer) copyLatestToCustomer(conn, account);
    unit.commit();
}

bool DoUpdateCustLedger(TUniMainModule& m, int UserId, int HotelId, db::Currency CustId, int Date, db::Currency Debit,
                        db::Currency Credit) {
    try {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) return false;
        // The journal names the user with his hotel; a ledger of another hotel (a group payment's share)
        // is named with its own.
        const std::string ledgerHotel = HotelId != m.CurrentHotelID ? "hotel " + std::to_string(HotelId) + ", " : "";
        rollWithNote(m, UserId,
                     ledgerNote("DoUpdateCustLedger", ledgerHotel + CustId.toString() + ", ", Date, Debit, Credit),
                     [&] { RollLedgerMonth(*conn, TLedgerAccount::Cust(HotelId, CustId), Date, Debit, Credit); });
        return true;
    } catch (const std::exception& e) {
        m.KeepError("UpdateCustLedger", e.what());
        return false;
    }
}

bool DoUpdateCashLedger(TUniMainModule& m, int UserId, int HotelId, int Date, db::Currency Debit, db::Currency Credit) {
    try {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) return false;
        conn->exec("DELETE FROM Cash_ledger WHERE Hotel_id = 0");
        const std::string ledgerHotel = HotelId != m.CurrentHotelID ? "hotel " + std::to_string(HotelId) + ", " : "";
        rollWithNote(m, UserId, ledgerNote("DoUpdateCashLedger", ledgerHotel, Date, Debit, Credit),
                     [&] { RollLedgerMonth(*conn, TLedgerAccount::Cash(HotelId), Date, Debit, Credit); });
        return true;
    } catch (const std::exception& e) {
        m.KeepError("UpdateCashLedger", e.what());
        return false;
    }
}
