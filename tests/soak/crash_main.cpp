// The server killed with SIGKILL at random moments of the front office's load, started again on the
// same data, and the data checked: everything committed before the kill is still there, every stay,
// bill and voucher is whole or absent, the ledgers still follow their documents and every rule of
// checkInvariants holds; a last round of load proves the server works again.
//
// crash --short: 3 kills per engine (every `make test`); crash --long: 20 per engine (`make soak`).
// SQLite always, PostgreSQL when PGHOST names a server.
//
// Durability on SQLite: the connection runs journal_mode=WAL. In WAL mode a commit has written its
// frames into the WAL file before it returns, so under synchronous=NORMAL already the death of the
// process (this test) loses nothing: the frames sit in the operating system's page cache. NORMAL
// leaves out the fsync at commit, so a crash of the operating system or a power cut could drop the
// last transactions (whole, never parts) - receipts already printed and handed over. A hotel's money
// is worth the sync: the connection runs synchronous=FULL, which syncs the WAL at every commit.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "soak/invariants.h"
#include "soak/server_process.h"
#include "soak/soak_load.h"

namespace {

using namespace std::chrono_literals;

// What the database holds that may only grow: every number of a voucher, bill, stay row and
// reservation, with the marks that are only ever set (cancelled, checked out, converted) as bits.
using Numbers = std::map<std::string, int>;

Numbers numbers(db::Connection& conn) {
    Numbers out;
    auto take = [&](const char* prefix, const std::string& sql, std::size_t keys) {
        db::Recordset rs = conn.query(sql);
        for (std::size_t r = 0; r < rs.recordCount(); ++r) {
            std::string key = prefix;
            for (std::size_t c = 0; c < keys; ++c) key += ":" + rs.value(r, c).toString();
            out[key] = static_cast<int>(rs.value(r, keys).toInt());
        }
    };
    take("voucher", "SELECT Hotel_id, Voucher_type, Voucher_id, COALESCE(Deleted, 0) FROM Vouchers", 3);
    take("bill", "SELECT Hotel_id, Bill_id, COALESCE(Checked_out, 0) FROM Bills_a", 2);
    take("stay", "SELECT Hotel_id, Bill_id, Row_id, COALESCE(Checked_out, 0) FROM Bills_b", 3);
    take("reservation",
         "SELECT Hotel_id, Trans_id, COALESCE(Deleted, 0) + 2 * COALESCE(Converted_TRent, 0) FROM Reservations", 2);
    return out;
}

// The rows committed before the kill that are gone or lost a mark after the restart.
std::vector<std::string> lost(const Numbers& before, const Numbers& after) {
    std::vector<std::string> out;
    for (const auto& [key, marks] : before) {
        auto it = after.find(key);
        if (it == after.end())
            out.push_back(key + " is gone");
        else if ((it->second & marks) != marks)
            out.push_back(key + " lost a mark (" + std::to_string(marks) + " -> " + std::to_string(it->second) + ")");
    }
    return out;
}

// How far the cash ledger stands from the live cash vouchers of the cash book it follows (a collection
// raises the hotel's cash). The sample hotel is written without its ledgers, so the distance is not
// zero; every unit of work moves the ledger and its vouchers together, so it never changes. A
// customer's ledger has no such twin: it takes a service before its taxes while the bill's total holds
// them, so checkInvariants checks only that the customer's months follow one another.
std::map<std::string, std::string> ledgerDistances(db::Connection& conn) {
    std::map<std::string, std::string> out;
    auto take = [&](const char* prefix, const std::string& sql) {
        db::Recordset rs = conn.query(sql);
        for (std::size_t r = 0; r < rs.recordCount(); ++r) {
            const double d = rs.value(r, 1).toDouble();
            char text[64];
            std::snprintf(text, sizeof text, "%.2f", d + 0.0);
            out[std::string(prefix) + ":" + rs.value(r, 0).toString()] = std::strcmp(text, "-0.00") ? text : "0.00";
        }
    };
    take(
        "cash ledger of hotel",
        "SELECT h.Hotel_id, COALESCE((SELECT COALESCE(l.End_debits, 0) - COALESCE(l.End_credits, 0) FROM Cash_ledger l "
        "WHERE l.Hotel_id = h.Hotel_id ORDER BY l.Year_id DESC, l.Month_id DESC LIMIT 1), 0) - COALESCE((SELECT "
        "SUM(COALESCE(v.Credits, 0) - COALESCE(v.Debits, 0)) FROM Vouchers v WHERE v.Hotel_id = h.Hotel_id AND "
        "COALESCE(v.Deleted, 0) = 0 AND COALESCE(v.Pay_method, 0) = 0 AND v.Voucher_type IN (0, 1, 3, 4)), 0) "
        "FROM Hotels h");
    return out;
}

std::vector<std::string> moved(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
    std::vector<std::string> out;
    for (const auto& [key, d] : after) {
        auto it = before.find(key);
        const std::string was = it == before.end() ? "0.00" : it->second;
        if (was != d) out.push_back(key + " stood " + was + " from its documents, now " + d);
    }
    return out;
}

// The values of an "INSERT INTO Vouchers (...) VALUES (...)" journal line by column, lower case.
std::map<std::string, std::string> insertedValues(const std::string& line) {
    std::map<std::string, std::string> out;
    const auto open = line.find('(');
    const auto close = line.find(')', open);
    const auto values = line.find("VALUES (", close);
    if (open == std::string::npos || close == std::string::npos || values == std::string::npos) return out;
    std::vector<std::string> cols, vals;
    std::stringstream cs(line.substr(open + 1, close - open - 1));
    for (std::string c; std::getline(cs, c, ',');) {
        c.erase(0, c.find_first_not_of(' '));
        std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return std::tolower(ch); });
        cols.push_back(c);
    }
    std::string cur;
    bool quoted = false;
    for (std::size_t i = values + 8; i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == '\'') quoted = !quoted;
        if (!quoted && (ch == ',' || ch == ')')) {
            cur.erase(0, cur.find_first_not_of(' '));
            vals.push_back(cur);
            cur.clear();
            if (ch == ')') break;
        } else {
            cur += ch;
        }
    }
    for (std::size_t i = 0; i < cols.size() && i < vals.size(); ++i) out[cols[i]] = vals[i];
    return out;
}

// The vouchers (hotel:type:id) the change journal tells of having been written.
std::set<std::string> journalledVouchers(const std::string& startFolder) {
    std::set<std::string> out;
    std::ifstream in(std::filesystem::path(startFolder) / "files" / "VireltanH.LOG", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (const auto at = line.find("|INSERT INTO Vouchers ("); at != std::string::npos) {
            auto v = insertedValues(line.substr(at + 1));
            if (v.count("voucher_type") && v.count("voucher_id"))
                out.insert(v["hotel_id"] + ":" + v["voucher_type"] + ":" + v["voucher_id"]);
        }
        // A cashier's hand-over is journalled as the transfer, naming the draw and the deposit it made.
        for (const auto& [table, draw, deposit] : {std::tuple{"|INSERT INTO CashTransfer (", "4", "3"},
                                                   std::tuple{"|INSERT INTO CashInsuranceTransfer (", "8", "7"}}) {
            const auto at = line.find(table);
            if (at == std::string::npos) continue;
            auto v = insertedValues(line.substr(at + 1));
            out.insert(v["hotel_id"] + ":" + draw + ":" + v["voucher_id_from"]);
            out.insert(v["hotel_id"] + ":" + deposit + ":" + v["voucher_id_to"]);
        }
    }
    return out;
}

// Vouchers written since `before` without a line in the change journal.
std::vector<std::string> unjournalled(const Numbers& before, const Numbers& now, const std::string& startFolder) {
    const std::set<std::string> journal = journalledVouchers(startFolder);
    std::vector<std::string> out;
    for (const auto& [key, marks] : now) {
        if (key.rfind("voucher:", 0) != 0 || before.count(key)) continue;
        if (!journal.count(key.substr(8))) out.push_back(key + " has no line in the change journal");
    }
    return out;
}

struct Figures {
    int kills = 0;
    int survived = 0;
    std::int64_t operations = 0;
    std::int64_t lostConnections = 0;
    std::int64_t loadErrors = 0;
    std::size_t vouchersChecked = 0;
};

bool report(const std::string& what, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size() && i < 20; ++i) std::cout << "  " << what << ": " << lines[i] << "\n";
    if (lines.size() > 20) std::cout << "  " << what << ": " << lines.size() - 20 << " more\n";
    return lines.empty();
}

bool crashEngine(const std::string& engine, int rounds, int clerks, unsigned seed, Figures& f) {
    std::mt19937 rng(seed);
    soak::ServerProcess server(engine);
    server.start();
    bool ok = true;
    std::map<std::string, std::string> distances;
    Numbers firstNumbers;
    {
        auto conn = server.connect();
        ok &= report("the new hotel", soak::checkInvariants(*conn));
        distances = ledgerDistances(*conn);
        firstNumbers = numbers(*conn);
    }
    Numbers journalChecked = firstNumbers;  // each voucher is looked for once, in the round that wrote it
    auto load = [&](int round, std::chrono::seconds duration, const std::atomic<bool>* stop) {
        soak::LoadOptions o;
        o.port = server.port();
        o.sessions = clerks;
        o.duration = duration;
        o.user = server.user();
        o.password = server.password();
        o.seed = seed + static_cast<unsigned>(round);
        return soak::runLoad(o, stop);
    };
    for (int round = 1; round <= rounds; ++round) {
        std::atomic<bool> stop{false};
        soak::LoadReport r;
        std::size_t rowsBefore = 0;
        {
            auto conn = server.connect();
            rowsBefore = numbers(*conn).size();
        }
        std::thread driver([&] { r = load(round, 120s, &stop); });
        // The kill falls in the clerks' work, not in their log-ins: the clock starts at the first row
        // the load writes.
        {
            auto conn = server.connect();
            for (int i = 0; i < 600 && numbers(*conn).size() == rowsBefore; ++i) std::this_thread::sleep_for(100ms);
        }
        const auto wait = std::chrono::milliseconds(std::uniform_int_distribution<int>(1000, 6000)(rng));
        std::this_thread::sleep_for(wait);
        Numbers before;
        {
            auto conn = server.connect();
            before = numbers(*conn);
        }
        server.kill();
        ++f.kills;
        stop = true;
        driver.join();
        f.operations += static_cast<std::int64_t>(r.operationsPerSecond() * r.seconds + 0.5);
        f.lostConnections += r.lostConnections;
        f.loadErrors += r.errors;
        server.start();
        auto conn = server.connect();
        const Numbers after = numbers(*conn);
        bool held = report("lost", lost(before, after));
        held &= report("broken", soak::checkInvariants(*conn));
        held &= report("ledger", moved(distances, ledgerDistances(*conn)));
        held &= report("journal", unjournalled(journalChecked, after, server.startFolder()));
        journalChecked = after;
        f.survived += held;
        ok &= held;
        std::cout << engine << " kill " << round << " after " << wait.count() << " ms: " << before.size()
                  << " rows committed, " << after.size() << " after the restart, " << r.errors << " load errors"
                  << (held ? "; everything holds" : "; BROKEN") << std::endl;
        for (std::size_t i = 0; i < r.errorSamples.size() && i < 3; ++i)
            std::cout << "  load error: " << r.errorSamples[i] << "\n";
    }
    // The server works again: a round of load that is not cut short.
    const soak::LoadReport last = load(rounds + 1, 8s, nullptr);
    std::int64_t done = 0;
    for (const auto& [name, op] : last.operations) done += op.done;
    std::cout << engine << " after the last restart: " << soak::formatReport(last);
    if (done == 0) {
        std::cout << "  the server did no work after the last restart\n";
        ok = false;
    }
    f.loadErrors += last.errors;
    server.stop();
    auto conn = server.connect();
    const Numbers end = numbers(*conn);
    ok &= report("broken", soak::checkInvariants(*conn));
    ok &= report("ledger", moved(distances, ledgerDistances(*conn)));
    const auto missing = unjournalled(journalChecked, end, server.startFolder());
    ok &= report("journal", missing);
    for (const auto& [key, marks] : end) f.vouchersChecked += key.rfind("voucher:", 0) == 0 && !firstNumbers.count(key);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int clerks = 20;
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    std::vector<std::string> engines{"sqlite"};
    if (const char* pg = std::getenv("PGHOST"); pg && *pg) engines.push_back("postgres");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--short") {
            rounds = 3;
        } else if (a == "--long") {
            rounds = 20;
        } else if (a == "--kills" && i + 1 < argc) {
            rounds = std::stoi(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::stoul(argv[++i]));
        } else if (a == "--engine" && i + 1 < argc) {
            engines = {argv[++i]};
        } else {
            std::cerr << "usage: crash [--short | --long | --kills N] [--seed N] [--engine sqlite|postgres]\n";
            return 2;
        }
    }
    std::cout << "crash: seed " << seed << ", " << rounds << " kills per engine" << std::endl;
    bool ok = true;
    for (const std::string& engine : engines) {
        Figures f;
        const auto t0 = std::chrono::steady_clock::now();
        bool held = false;
        try {
            held = crashEngine(engine, rounds, clerks, seed, f);
        } catch (const std::exception& e) {
            std::cout << engine << ": " << e.what() << "\n";
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::cout << engine << ": " << f.survived << " of " << f.kills << " kills survived whole; " << f.operations
                  << " operations, " << f.lostConnections << " requests cut by the kills, " << f.loadErrors
                  << " load errors, " << f.vouchersChecked << " new vouchers found in the journal; " << s << " s"
                  << (held ? "" : "; FAILED") << std::endl;
        ok &= held;
    }
    return ok ? 0 : 1;
}
