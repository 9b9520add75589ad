/*
 * Corrects rows on the upgrade's connection: stay rows closed under open bills, stored card
 * numbers, calendar twins of dates, and list items per hotel. Each entry point takes the
 * connection from the runner and returns quietly when there is none. The bill, card and list steps
 * write through ExecStatement, which logs a refused statement and lets the loop go on, while the
 * date step writes straight to the connection. Errors are caught per table, per hotel or, for the
 * bills, around the whole step; those that ServerUnavailable recognises are rethrown to the
 * caller.
 */
#include "database/upgrade_repairs.h"

#include "foundation/dates.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"

// The join gives one row for each closed stay row under an open header, and each leads to an
// update of the bill's highest Row_Id. With rows 11 and 12 of an open bill closed, both passes set
// row 12 to 0 and row 11 stays closed. With row 12 already open, the update changes nothing.
void RepairOpenBillRows(TDBUpgradeRunner& run) {
    try {
        db::Connection* c = run.Conn().Connection();
        if (!c) return;
        db::Recordset rows = c->query(
            "SELECT Bills_b.Row_Id, Bills_b.Bill_Id, Bills_b.Unit_id, Bills_b.Hotel_Id FROM Bills_a "
            "INNER JOIN Bills_b ON Bills_a.Bill_Id = Bills_b.Bill_Id AND Bills_a.Hotel_Id = Bills_b.Hotel_Id "
            "WHERE Bills_a.Checked_out <> Bills_b.Checked_out AND Bills_a.Checked_out = 0 "
            "AND Bills_b.Checked_out <> 0 ORDER BY Bills_b.Bill_Id");
        run.Progress().SetRange(static_cast<int>(rows.recordCount()));
        for (rows.first(); !rows.eof(); rows.next()) {
            const db::Variant bill = rows.field("Bill_Id");
            const db::Variant hotel = rows.field("Hotel_Id");
            // The hotel is part of the bill's identity here: without it, MAX could pick a row of
            // another hotel's bill that has the same number.
            const db::Variant last =
                c->scalar("SELECT MAX(Row_Id) FROM Bills_b WHERE Bill_Id = ? AND Hotel_Id = ?", {bill, hotel});
            run.ExecStatement("UPDATE Bills_b SET Checked_out = 0 WHERE Bill_Id = ? AND Row_ID = ? AND Hotel_Id = ?",
                              {bill, last, hotel});
            run.Progress().StepIt();
        }
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        // The repair is a courtesy of the upgrade; a database it cannot read keeps its rows.
    }
}

void MaskStoredCardNumbers(TDBUpgradeRunner& run) {
    db::Connection* c = run.Conn().Connection();
    if (!c) return;
    constexpr int kPayCard = 2;
    struct Table {
        const char* name;
        std::vector<std::string> keys;
    };
    // The key columns are both selected and put into the WHERE of the update, so together they
    // must identify one row. A key column left out would write one card's masked number over
    // several vouchers.
    const Table tables[] = {{"Vouchers", {"Hotel_id", "Voucher_type", "Voucher_id"}},
                            {"GrVouchers", {"Hotel_id", "GrVoucher_id"}}};
    for (const Table& t : tables) {
        try {
            // A masked number has its stars; one of four digits or fewer has nothing more to hide.
            std::string select = "SELECT Check_id";
            for (const auto& k : t.keys) select += ", " + k;
            db::Recordset rows =
                c->query(select + " FROM " + t.name +
                             " WHERE Pay_method = ? AND LENGTH(Check_id) > 4 AND Check_id NOT LIKE '%*%'",
                         {kPayCard});
            for (rows.first(); !rows.eof(); rows.next()) {
                const std::string stored = rows.field("Check_id").toString();
                const std::string masked = MaskCardNumber(stored);
                if (masked == stored) continue;
                std::string where;
                // The parameters follow the placeholders: the masked number for SET first, then
                // the keys in the order in which the loop adds them. For GrVouchers the statement
                // ends in SET Check_id = ? WHERE Hotel_id = ? AND GrVoucher_id = ?.
                db::Params params{masked};
                for (const auto& k : t.keys) {
                    where += (where.empty() ? " WHERE " : " AND ") + k + " = ?";
                    params.push_back(rows.field(k));
                }
                run.ExecStatement(std::string("UPDATE ") + t.name + " SET Check_id = ?" + where, params);
            }
        } catch (const std::exception& e) {
            if (ServerUnavailable(e)) throw;
            FoundationDailyLog(std::string("Update Problem :") + e.what() + ": the card numbers of " + t.name);
        }
    }
}

// Entries of one table must stand together, because FillHijriDates compares a name just with the
// one before it; a table split into two groups would be filled twice. The vector is static, so the
// pointers fillTable keeps into it stay valid.
const std::vector<THijriTwin>& HijriTwinColumns() {
    static const std::vector<THijriTwin> columns = {
        {"Customers", "Birth_Date", "Birth_DateH"},
        {"Customers", "ID_date", "ID_dateH"},
        {"Customers", "ID_Exp_Date", "ID_Exp_DateH"},
        {"Bills_a", "Bill_date", "Bill_dateH"},
        {"Bills_b", "Date_in", "Date_inH"},
        {"Bills_b", "Date_out", "Date_outH"},
        {"Bills_c", "Service_date", "Service_dateH"},
        {"Damages", "Damage_date", "Damage_dateH"},
        {"Bills_d", "ID_date", "ID_dateH"},
        {"Vouchers", "Voucher_date", "Voucher_dateH"},
        {"Vouchers", "Check_date", "Check_dateH"},
        {"CashTransfer", "Transfer_date", "Transfer_dateH"},
        {"CashTransferBetweenBooks", "Transfer_date", "Transfer_dateH"},
        {"CashInsuranceTransfer", "Transfer_date", "Transfer_dateH"},
        {"Reservations", "Trans_date", "Trans_dateH"},
        {"Reservations", "Date_in", "Date_inH"},
        {"Reservations", "Date_out", "Date_outH"},
    };
    return columns;
}

namespace {

// One table's twins: every distinct date is converted once and the whole column is set by one
// statement through a temporary table of the pairs.
void fillTable(TDBUpgradeRunner& run, db::Connection& c, const std::string& table) {
    // A table left over from an earlier pass on this connection would make the CREATE fail.
    c.exec("DROP TABLE IF EXISTS upgrade_dates");
    c.exec("CREATE TEMPORARY TABLE upgrade_dates (G INTEGER NOT NULL PRIMARY KEY, H INTEGER NOT NULL)");
    // Drops the temporary table on every way out of the function, exceptions included. The
    // destructor keeps its own errors in, since one that escaped it would terminate the program.
    struct Drop {
        db::Connection& c;
        ~Drop() {
            try {
                c.exec("DROP TABLE IF EXISTS upgrade_dates");
            } catch (const std::exception&) {
                // A temporary table goes with the connection anyway.
            }
        }
    } drop{c};

    std::vector<const THijriTwin*> twins;
    for (const auto& t : HijriTwinColumns())
        if (table == t.table) twins.push_back(&t);
    std::string dates;
    for (const auto* t : twins)
        dates += std::string(dates.empty() ? "" : " UNION ") + "SELECT " + t->date + " FROM " + table + " WHERE " +
                 t->date + " >= 1";
    db::Recordset distinct = c.query(dates);
    run.Progress().SetRange(static_cast<int>(distinct.recordCount()));
    for (const auto& row : distinct.rows()) {
        const int date = static_cast<int>(row[0].toInt());
        // A number that is no valid date gets no pair, so the update below finds nothing for it
        // and writes 0.
        if (IsValidDateInt(date))
            c.exec("INSERT INTO upgrade_dates (G, H) VALUES (?, ?)", {date, SwitchCalendarDate(date)});
        run.Progress().StepIt();
    }
    // The subquery gives NULL for a date without a pair, which COALESCE turns into 0. There is no
    // WHERE, so rows with an empty date are set to 0 as well, whatever their twin held before.
    for (const auto* t : twins)
        c.exec("UPDATE " + table + " SET " + t->twin + " = COALESCE((SELECT H FROM upgrade_dates WHERE G = " + table +
               "." + t->date + "), 0)");
}

}  // namespace

void FillHijriDates(TDBUpgradeRunner& run) {
    db::Connection* c = run.Conn().Connection();
    if (!c) return;
    std::vector<std::string> tables;
    for (const auto& t : HijriTwinColumns())
        if (tables.empty() || tables.back() != t.table) tables.emplace_back(t.table);
    for (const auto& table : tables) {
        try {
            fillTable(run, *c, table);
        } catch (const std::exception& e) {
            if (ServerUnavailable(e)) throw;
            FoundationDailyLog("FillHijriDates: " + table + ": " + e.what());
        }
    }
}

void AddListItemsPerHotel(TDBUpgradeRunner& run, const std::vector<db::Statement>& script, int list) {
    db::Connection* c = run.Conn().Connection();
    if (!c) return;
    // The joined text serves the log alone; the statements themselves run one by one.
    std::string whole;
    for (const auto& st : script) whole += st.sql + ";\n";
    db::Recordset hotels;
    try {
        hotels = c->query("SELECT Hotel_id FROM Hotels ORDER BY Hotel_id");
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        FoundationDailyLog("Update Problem :" + std::string(e.what()) + ":" + whole);
        return;
    }
    for (const auto& row : hotels.rows()) {
        const int hotel = static_cast<int>(row[0].toInt());
        try {
            db::Variant next =
                run.Conn().GetNextID("Lists", "Item_Id", "(Hotel_ID = ?) AND List_Id = ?", {hotel, list});
            // Without a connection the remaining hotels cannot be served either, so this ends the
            // whole step and not just the current hotel.
            if (!run.Conn().Connected()) return;
            auto item = next.toInt();
            // With 5 as the next free number, three statements get 5, 6 and 7. ExecStatement
            // reports a refused statement by its result, which is not looked at, so the count goes
            // on: if the second fails, 6 stays unused and the third still gets 7.
            for (const auto& st : script) {
                // Both replacements are integers written as digits, so they need no quoting; other
                // values travel in st.params.
                std::string sql = ReplaceText(st.sql, "@Item_Id", std::to_string(item), rfReplaceAll | rfIgnoreCase);
                sql = ReplaceText(sql, "@Hotel_id", std::to_string(hotel), rfReplaceAll | rfIgnoreCase);
                run.ExecStatement(sql, st.params);
                ++item;
            }
        } catch (const std::exception& e) {
            if (ServerUnavailable(e)) throw;
            FoundationDailyLog("Update Problem :" + std::string(e.what()) + ":" + whole);
        }
    }
}
