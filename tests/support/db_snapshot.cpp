/*
 * Turns a database into sorted lines of text per table and reports how two such pictures differ.
 * takeSnapshot writes each row as one line and sorts the lines, and snapshotDifference relies on
 * that order to find the rows found on one side only. Both snapshots should be taken with the same
 * skip set, or a table left out of one shows up as rows gone or added.
 */
#include "support/db_snapshot.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>

namespace testsupport {

namespace {

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace

DbSnapshot takeSnapshot(db::Connection& conn, const std::set<std::string>& skip) {
    DbSnapshot snap;
    for (const auto& table : conn.tables()) {
        const std::string key = lower(table);
        // The board's change marks are a log of what changed, an undone change too (a compensation,
        // a test's reset): a mark costs a tile's recompute and holds no data.
        if (skip.count(key) || key == "unitchanges") continue;
        // Quoted: the schema has names with a "-" in them.
        auto rs = conn.query("SELECT * FROM \"" + table + "\"");
        auto& rows = snap.tables[key];
        rows.reserve(rs.recordCount());
        for (const auto& row : rs.rows()) {
            std::string line;
            for (const auto& v : row) {
                line += v.isNull() ? std::string("<null>") : v.toString();
                // The separator keeps column borders visible: without it "ab","c" and "a","bc"
                // would give the same line.
                line += '\x1f';
            }
            rows.push_back(std::move(line));
        }
        // The query has no ORDER BY, so equal tables could come back in different orders.
        std::sort(rows.begin(), rows.end());
    }
    return snap;
}

std::string snapshotDifference(const DbSnapshot& before, const DbSnapshot& after) {
    std::ostringstream out;
    auto show = [&out](const char* sign, const std::vector<std::string>& rows) {
        for (std::size_t i = 0; i < rows.size() && i < 3; ++i) {
            std::string r = rows[i];
            // The control character is swapped for a visible one in the printed copy only.
            std::replace(r.begin(), r.end(), '\x1f', '|');
            out << "    " << sign << ' ' << r << '\n';
        }
    };
    // Names from both sides, so a table that was created or dropped in between is compared too,
    // against an empty list.
    std::set<std::string> names;
    for (const auto& [t, _] : before.tables) names.insert(t);
    for (const auto& [t, _] : after.tables) names.insert(t);
    static const std::vector<std::string> none;
    for (const auto& t : names) {
        auto b = before.tables.count(t) ? &before.tables.at(t) : &none;
        auto a = after.tables.count(t) ? &after.tables.at(t) : &none;
        if (*b == *a) continue;
        std::vector<std::string> gone, added;
        // Duplicates count: a row held twice before and once after is listed once as gone. An
        // updated row shows as one "-" and one "+" with equal row counts.
        std::set_difference(b->begin(), b->end(), a->begin(), a->end(), std::back_inserter(gone));
        std::set_difference(a->begin(), a->end(), b->begin(), b->end(), std::back_inserter(added));
        out << t << ": " << b->size() << " rows before, " << a->size() << " after\n";
        show("-", gone);
        show("+", added);
    }
    return out.str();
}

}  // namespace testsupport
