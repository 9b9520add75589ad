#include "soak/soak_load.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "soak/protocol_client.h"

namespace soak {

using web::Json;
using Clock = std::chrono::steady_clock;

namespace {

// The second cashier the transfers hand money to; made once by the first session that finds it missing.
constexpr const char* kSecondCashier = "Soak Cashier";

// Words of a failure inside the server rather than of a refusal a clerk is meant to read: the text of an
// exception nobody turned into a message.
bool tellsOfFault(const std::string& text) {
    static const char* const words[] = {
        "SQL",         "sqlite",    "constraint",          "duplicate key", "deadlock",     "locked",  "syntax",
        "no such",     "violates",  "Unexpected error",    "bad_alloc",     "out of range", "nullptr", "std::",
        "relation \"", "column \"", "could not serialize", "terminate"};
    for (const char* w : words) {
        auto it = std::search(text.begin(), text.end(), w, w + std::char_traits<char>::length(w), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
        if (it != text.end()) return true;
    }
    return false;
}

// The notice an operation ends with when it went through (a conversion sent on to the tourism
// platform, say): the clerk reads it as done, not as a reason.
bool tellsOfSuccess(const std::string& text) {
    auto first = text.find_first_not_of(" \t\n");
    auto last = text.find_last_not_of(" \t\n");
    if (first == std::string::npos) return false;
    const std::string t = text.substr(first, last - first + 1);
    return t == "done" || t == "تم";
}

// The notice of a save whose receipt or invoice the server was too busy to print in time: the save
// stands, and the clerk is told where to print it again.
bool tellsOfLateReceipt(const std::string& text) {
    return text.find("too busy to print") != std::string::npos ||
           text.find("الخادم مشغول الآن فلم") != std::string::npos;
}

// How an operation ended.
enum class Outcome { Done, Failed, Skipped };

// A fault the run reports: the operation cannot be judged further.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Shared {
    std::mutex mu;
    LoadReport report;
    std::map<std::string, std::vector<double>> times;
    std::once_flag cashierMade;
    std::atomic<bool> cashierReady{false};

    void fault(const std::string& op, const std::string& what) {
        std::lock_guard lk(mu);
        ++report.errors;
        if (report.errorSamples.size() < 20) report.errorSamples.push_back(op + ": " + what);
    }
    void late(const std::string& op) {
        std::lock_guard lk(mu);
        ++report.operations[op].lateReceipts;
    }
    void lost() {
        std::lock_guard lk(mu);
        ++report.lostConnections;
    }
    void record(const std::string& op, Outcome o, double ms, const std::string& why) {
        std::lock_guard lk(mu);
        auto& f = report.operations[op];
        (o == Outcome::Done ? f.done : f.failed) += 1;
        times[op].push_back(ms);
        if (o == Outcome::Failed) ++report.refusals[op + ": " + (why.empty() ? "(no message)" : why)];
    }
};

// One clerk at a desk of the hotel: a page of its own, logged in as the hotel's administrator.
class Clerk {
public:
    Clerk(const LoadOptions& o, Shared& shared, unsigned seed) : o_(o), shared_(shared), rng_(seed) {}

    void run(Clock::time_point end, const std::atomic<bool>* stop) {
        auto stopped = [&] { return Clock::now() >= end || (stop && stop->load()); };
        while (!stopped()) {
            try {
                if (!c_) login();
                pause();
                if (stopped()) break;
                step();
            } catch (const ProtocolError& e) {
                c_.reset();
                if (e.status == 0 && !e.timedOut) {
                    // The server went away (the crash test kills it): wait for it to come back.
                    shared_.lost();
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                } else {
                    shared_.fault(current_, e.what());
                }
            } catch (const std::exception& e) {
                shared_.fault(current_, e.what());
                c_.reset();
            }
        }
    }

private:
    const LoadOptions& o_;
    Shared& shared_;
    std::mt19937 rng_;
    std::unique_ptr<ProtocolClient> c_;
    std::map<std::string, std::string> device_;  // the desk browser's device cookies
    std::uint64_t main_ = 0;
    std::string current_ = "log-in";
    std::size_t seen_ = 0;  // message boxes looked at so far

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    void pause() {
        auto ms = o_.maxPause.count();
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, static_cast<int>(ms))));
    }

    void login() {
        current_ = "log-in";
        c_ = std::make_unique<ProtocolClient>(o_.host, o_.port);
        c_->setPatience(o_.patience);
        // The desk's browser: after its first login its user's tries from it are its own.
        for (const auto& [name, value] : device_) c_->setCookie(name, value);
        c_->start();
        seen_ = 0;
        main_ = c_->formOf("TMainForm");
        if (!main_) throw Fault("the main page did not come");
        c_->type(main_, "xDatabaseName", "Demo");
        c_->click(main_, "btnLogin");
        auto login = need("TSecLogin");
        c_->type(login, "xHotelNo", "1");
        c_->type(login, "XUserName", o_.user);
        c_->type(login, "XPassword", o_.password);
        auto t0 = Clock::now();
        // Fifty new browsers logging in at one instant take turns at the password checks, tens of
        // megabytes of work each: the last waits for the others, a queue rather than a hung server.
        c_->setPatience(2 * o_.patience);
        for (;;) {
            c_->click(login, "btnOk");
            if (!c_->formOf("TSecLogin")) break;
            // Tries of one user from one address at the same moment count against each other, and only a
            // few of them wait for their checks at once: the clerk waits as told and tries again, as long as
            // a clerk at a shift change would (the others' checks go one at a time for their network).
            auto text = lastText();
            const bool toldToWait =
                text.find("Please wait") != std::string::npos || text.find("Please try again in") != std::string::npos;
            if (!toldToWait || Clock::now() - t0 > 4 * o_.patience) {
                shared_.record("log-in", Outcome::Failed, 0, text);
                throw Fault("the log-in was refused: " + text);
            }
            c_->answer(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(500, 1500)));
            c_->type(login, "XPassword", o_.password);
        }
        c_->setPatience(o_.patience);
        shared_.record("log-in", Outcome::Done, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                       {});
        device_ = c_->deviceCookies();
        seen_ = c_->boxes().size();
        if (!shared_.cashierReady) std::call_once(shared_.cashierMade, [&] { makeSecondCashier(); });
    }

    std::string lastText() const {
        auto texts = c_->messages();
        return texts.empty() ? std::string() : texts.back();
    }

    std::uint64_t need(const char* cls) {
        auto f = c_->formOf(cls);
        if (!f) throw Fault(std::string("the form ") + cls + " did not open" + boxesSoFar());
        return f;
    }

    std::string boxesSoFar() const {
        auto texts = c_->messages();
        std::string out;
        for (auto i = std::min(seen_, texts.size()); i < texts.size(); ++i)
            out += (out.empty() ? " (boxes: " : " | ") + texts[i];
        return out.empty() ? out : out + ")";
    }

    std::string text(std::uint64_t form, const char* name) const {
        auto* k = c_->find(form, name);
        if (!k) return {};
        const Json& p = k->props;
        if (p.contains("text") && p["text"].is_string()) return p["text"];
        if (p.contains("caption") && p["caption"].is_string()) return p["caption"];
        return {};
    }

    static double number(std::string s) {
        std::erase(s, ',');
        try {
            return std::stod(s);
        } catch (...) {
            return 0;
        }
    }

    // The error boxes since the last look: a fault ends the run's trust in the operation, a refusal is
    // what the clerk was told. Boxes are put away as the clerk does.
    std::string refusal() {
        const auto& boxes = c_->boxes();
        std::string why;
        for (auto i = seen_; i < boxes.size(); ++i) {
            std::string type = boxes[i].value("type", std::string());
            if (type == "confirm") continue;  // a question, answered where it comes
            std::string text = boxes[i].value("text", std::string());
            if (tellsOfSuccess(text)) continue;
            if (tellsOfFault(text)) throw Fault("an error box: " + text);
            if (tellsOfLateReceipt(text)) {
                shared_.late(current_);
                continue;
            }
            if (why.empty()) why = text;
        }
        seen_ = boxes.size();
        return why;
    }

    // Answers the open questions with the button whose result is wanted (the first when none is).
    void answerAll(int wanted = 0) {
        for (int guard = 0; guard < 20; ++guard) {
            auto d = c_->dialog();
            if (!d) return;
            int result = (*d)["buttons"].empty() ? 1 : (*d)["buttons"][0].value("result", 1);
            for (auto& b : (*d)["buttons"])
                if (wanted && b.value("result", 0) == wanted) result = wanted;
            c_->answer(result);
        }
        throw Fault("questions kept coming");
    }

    // Closes every window but the main page, saying no to "save changes?".
    void closeAll() {
        for (int guard = 0; guard < 20; ++guard) {
            answerAll(7);
            auto shown = c_->forms();
            std::uint64_t top = 0;
            for (auto f : shown)
                if (f != main_) top = f;
            if (!top) return;
            bool tried = guard > 0 && top == lastClosed_;
            lastClosed_ = top;
            if (!tried && c_->find(top, "btnClose"))
                c_->click(top, "btnClose");
            else
                c_->fire(top, "", "close");
        }
        throw Fault("windows would not close: " + c_->classOf(c_->forms().back()));
    }
    std::uint64_t lastClosed_ = 0;

    // A question after a save (a conflict with a booking, say): the clerk says no; its text is the reason.
    std::string declined() {
        auto d = c_->dialog();
        if (!d || (*d).value("type", std::string()) != "confirm") return {};
        std::string text = (*d).value("text", std::string());
        answerAll(7);
        return text;
    }

    void closeViewers() {
        for (int guard = 0; guard < 10; ++guard) {
            auto v = c_->formOf("TFormUrlView");
            if (!v) return;
            c_->click(v, "btnClose");
        }
    }

    // The tiles of the board in the wanted states (the "st-N" classes), as this page last saw them.
    std::vector<std::string> tiles(std::initializer_list<int> states, bool other = false) {
        std::vector<std::string> out;
        for (auto* k : c_->controls(main_)) {
            if (k->kind != "tile" || k->name.rfind("Unit_", 0) != 0) continue;
            std::string cls = k->props.value("cls", std::string());
            int st = cls.rfind("st-", 0) == 0 ? std::atoi(cls.c_str() + 3) : -1;
            bool in = std::find(states.begin(), states.end(), st) != states.end();
            if (in != other) out.push_back(k->name);
        }
        return out;
    }

    // Opens the unit menu of a tile in the states and clicks an item; false when no tile is there or
    // the item is off for the unit the menu was opened on.
    bool unitMenu(std::initializer_list<int> states, const char* item, bool other = false) {
        auto list = tiles(states, other);
        if (list.empty()) return false;
        const auto& tile = list[static_cast<std::size_t>(pick(0, static_cast<int>(list.size()) - 1))];
        c_->fire(main_, tile, "contextmenu", Json{{"x", 10}, {"y", 10}});
        auto* it = c_->find(main_, item);
        if (!it || !it->props.value("enabled", true) || !it->props.value("visible", true)) return false;
        c_->click(main_, item);
        return true;
    }

    // ---- operations ----

    Outcome checkIn() {
        if (!unitMenu({0}, "opCheckIn")) return Outcome::Skipped;
        auto why = refusal();
        auto rent = c_->formOf("TRenTuniEdit");
        if (!rent) return failedOr(why, "TRenTuniEdit");
        if (pick(0, 4) == 0) {
            newGuest(rent);
        } else {
            c_->fill(rent, "xCust_id", std::to_string(pick(1, 12)));
        }
        if (text(rent, "lblCustName").empty()) return failed("no guest");
        c_->click(rent, "btn_Pay");
        auto cri = need("TVoucherCri");
        double proposed = number(text(cri, "xPayedAmount"));
        // Part now, part at the collection voucher, or part left for the check-out.
        if (pick(0, 1) == 0 && proposed > 20)
            c_->type(cri, "xPayedAmount", std::to_string(static_cast<int>(proposed / 2)));
        c_->click(cri, "btnOk");
        c_->click(rent, "btnSave");
        if (auto q = declined(); !q.empty()) return failed(q);
        if (auto v = c_->formOf("TVoucherCollect")) {
            if (pick(0, 1) == 0) {
                c_->click(v, "btnSave");
                closeViewers();
            } else {
                c_->click(v, "btnClose");
            }
        }
        // The receipt of the money taken with the check-in.
        closeViewers();
        why = refusal();
        if (number(text(rent, "xBill_id")) <= 0) return failed(why.empty() ? "the stay was not saved" : why);
        return Outcome::Done;
    }

    void newGuest(std::uint64_t rent) {
        c_->click(rent, "btnCustNew");
        auto cust = need("TCusTuniEdit");
        static std::atomic<int> serial{0};
        int n = ++serial;
        c_->type(cust, "xCust_name", "Soak Guest " + std::to_string(n));
        if (auto* id = c_->find(cust, "cbID_type")) {
            if (id->kind == "lookup" && id->props.contains("items") && id->props["items"].size() > 1)
                c_->fill(cust, "cbID_type", id->props["items"][1][0]);
            else
                c_->fill(cust, "cbID_type", 1);
        }
        c_->type(cust, "xID_number", std::to_string(1500000000 + n * 7 + pick(0, 6)));
        c_->click(cust, "btnSave");
        refusal();
        c_->click(cust, "btnClose");
        answerAll(7);
    }

    Outcome checkOut() {
        if (!unitMenu({0, 2, 3, 4}, "opCheckOut", true)) return Outcome::Skipped;
        const auto opened = refusal();
        pickBill();
        auto out = c_->formOf("TCheckOut");
        if (!out) return failedOr(opened, "TCheckOut");
        c_->click(out, "btnOk");
        answerAll(6);
        // What is still due is collected, what was paid over is given back.
        for (const char* cls : {"TVoucherCollect", "TVoucherOutlay"})
            if (auto v = c_->formOf(cls)) c_->click(v, "btnSave");
        answerAll(6);
        closeViewers();
        const auto why = refusal();
        // A stay another desk closed since this page drew its board opens the form with a box that
        // says so, and its Ok stays disabled.
        if (c_->formOf("TCheckOut"))
            return failed(!why.empty() ? why : !opened.empty() ? opened : "the check-out stayed open");
        return Outcome::Done;
    }

    // A unit with more than one stay asks which bill: the first.
    void pickBill() {
        if (auto ask = c_->formOf("TAskForUniTInvoices")) {
            if (c_->find(ask, "G")) c_->fire(ask, "G", "click", Json{{"row", 0}});
            c_->click(ask, "btn_Ok");
        }
    }

    Outcome changeRoom() {
        if (!unitMenu({0, 2, 3, 4}, "opChangeRoom", true)) return Outcome::Skipped;
        auto why = refusal();
        pickBill();
        auto f = c_->formOf("TChangeRoom");
        if (!f) return failedOr(why, "TChangeRoom");
        auto* units = c_->find(f, "xUnitID2");
        if (!units || !units->props.contains("items") || units->props["items"].empty()) return failed("no free unit");
        const auto& items = units->props["items"];
        std::string to = items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
        c_->fill(f, "xUnitID2", to);
        why = refusal();
        if (!why.empty()) return failed(why);
        c_->click(f, "btnOk");
        answerAll(6);
        why = refusal();
        if (c_->formOf("TChangeRoom")) return failed(why.empty() ? "the change stayed open" : why);
        return Outcome::Done;
    }

    Outcome service() {
        if (!unitMenu({0, 2, 3, 4}, "opServices", true)) return Outcome::Skipped;
        auto why = refusal();
        pickBill();
        auto f = c_->formOf("TRentServices");
        if (!f) return failedOr(why, "TRentServices");
        c_->click(f, "btnAdd");
        auto* s = c_->find(f, "xService");
        if (!s || !s->props.contains("items") || s->props["items"].empty()) return failed("no services");
        const auto& items = s->props["items"];
        c_->fill(f, "xService", items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))][0]);
        c_->fill(f, "xQty", std::to_string(pick(1, 3)));
        c_->fill(f, "xCost", std::to_string(pick(5, 60)));
        c_->click(f, "btnSave");
        why = refusal();
        auto* save = c_->find(f, "btnSave");
        if (save && save->props.value("enabled", true)) return failed(why.empty() ? "the service was not saved" : why);
        return Outcome::Done;
    }

    Outcome voucher() {
        if (!unitMenu({0, 2, 3, 4}, "opPayments", true)) return Outcome::Skipped;
        auto why = refusal();
        pickBill();
        // A guest who paid over is given money back instead.
        if (auto back = c_->formOf("TVoucherOutlay")) {
            c_->click(back, "btnSave");
            closeViewers();
            why = refusal();
            if (c_->formOf("TVoucherOutlay")) return failed(why.empty() ? "the voucher stayed open" : why);
            return Outcome::Done;
        }
        auto v = c_->formOf("TVoucherCollect");
        if (!v) return failedOr(why, "TVoucherCollect");
        double due = number(text(v, "xCredits"));
        int amount = due >= 2 ? pick(1, static_cast<int>(std::min(due, 150.0))) : pick(10, 50);
        c_->fill(v, "xCredits", std::to_string(amount));
        c_->click(v, "btnSave");
        closeViewers();
        why = refusal();
        if (c_->formOf("TVoucherCollect")) return failed(why.empty() ? "the voucher stayed open" : why);
        return Outcome::Done;
    }

    Outcome reservation() {
        if (!unitMenu({0}, "opBook")) return Outcome::Skipped;
        auto why = refusal();
        auto f = c_->formOf("TResEdit");
        if (!f) return failedOr(why, "TResEdit");
        c_->fill(f, "xCust_id", std::to_string(pick(1, 12)));
        c_->fill(f, "xCredits", std::to_string(pick(0, 2) * 25));
        c_->click(f, "btnSave");
        if (auto q = declined(); !q.empty()) return failed(q);
        if (auto v = c_->formOf("TVoucherCollect")) {
            c_->click(v, "btnSave");
            closeViewers();
        }
        why = refusal();
        if (number(text(f, "xTrans_id")) <= 0) return failed(why.empty() ? "the reservation was not saved" : why);
        return Outcome::Done;
    }

    Outcome conversion() {
        if (!unitMenu({2}, "opCheckIn")) return Outcome::Skipped;
        auto d = c_->dialog();
        if (!d && c_->formOf("TRenTuniEdit")) return Outcome::Skipped;  // no reservation on the unit after all
        if (!d) {
            auto why = refusal();
            return failed(why.empty() ? "no question" : why);
        }
        answerAll(6);
        auto why = refusal();
        if (!why.empty()) return failed(why);
        return Outcome::Done;
    }

    Outcome transfer() {
        if (!shared_.cashierReady) return Outcome::Skipped;
        c_->menu("mCashTransfer");
        auto list = need("TCashTransfer");
        c_->click(list, "btnNew");
        auto t = need("TNewCashTransfer");
        auto key = [&](const char* name, const std::string& user) -> std::string {
            auto* k = c_->find(t, name);
            if (k && k->props.contains("items"))
                for (auto& i : k->props["items"])
                    if (i.size() > 1 && i[1] == user) return i[0];
            return {};
        };
        auto from = key("xUser_ID_From", o_.user), to = key("xUser_ID_To", kSecondCashier);
        if (from.empty() || to.empty()) throw Fault("the cashiers are not offered");
        c_->fill(t, "xUser_ID_From", from);
        c_->fill(t, "xUser_ID_To", to);
        c_->fill(t, "xAmount", std::to_string(pick(1, 20)));
        c_->fill(t, "xRemarks", "soak");
        c_->click(t, "btnSave");
        auto why = refusal();
        if (c_->formOf("TNewCashTransfer")) return failed(why.empty() ? "the transfer stayed open" : why);
        return Outcome::Done;
    }

    // The board of a page follows only its own desk's work: the clerk presses Refresh to see the others'.
    Outcome refresh() {
        c_->click(main_, "btnRefresh");
        auto why = refusal();
        if (!why.empty()) return failed(why);
        if (tiles({}, true).empty()) throw Fault("the board came back without units");
        return Outcome::Done;
    }

    Outcome housekeeping() {
        if (!unitMenu({3}, "opChangeToFree")) return Outcome::Skipped;
        auto why = refusal();
        if (!why.empty()) return failed(why);
        return Outcome::Done;
    }

    void makeSecondCashier() {
        c_->menu("mCashTransfer");
        auto list = need("TCashTransfer");
        c_->click(list, "btnNew");
        auto t = need("TNewCashTransfer");
        bool there = false;
        if (auto* k = c_->find(t, "xUser_ID_To"); k && k->props.contains("items"))
            for (auto& i : k->props["items"])
                if (i.size() > 1 && i[1] == kSecondCashier) there = true;
        closeAll();
        if (!there) {
            c_->menu("mUsersSecurity");
            auto users = need("TGroupsUsersSec");
            c_->click(users, "btnAddUser");
            auto u = need("TUserDetails");
            c_->type(u, "xUserName", kSecondCashier);
            c_->type(u, "xPassword", "2468");
            c_->type(u, "xConfirm", "2468");
            c_->click(u, "btnSave");
            if (c_->formOf("TUserDetails")) throw Fault("the second cashier was not made" + boxesSoFar());
            closeAll();
        }
        seen_ = c_->boxes().size();
        shared_.cashierReady = true;
    }

    Outcome failed(std::string why) {
        if (std::getenv("VW_SOAK_DEBUG")) {
            why += " [forms:";
            for (auto f : c_->forms()) why += " " + c_->classOf(f);
            why += "]";
        }
        lastWhy_ = std::move(why);
        return Outcome::Failed;
    }
    // A form that did not open: a refusal when a box said why. Without one the unit's menu acted on a
    // stay another desk had closed since this page drew its board, and the clerk saw nothing happen.
    Outcome failedOr(const std::string& why, const char* form) {
        return failed(why.empty() ? std::string(form) + " did not open" : why);
    }
    std::string lastWhy_;

    void step() {
        struct Op {
            const char* name;
            Outcome (Clerk::*fn)();
            int weight;
        };
        static const Op ops[] = {
            {"check-in", &Clerk::checkIn, 5},          {"check-out", &Clerk::checkOut, 4},
            {"change-room", &Clerk::changeRoom, 2},    {"service", &Clerk::service, 3},
            {"voucher", &Clerk::voucher, 3},           {"reservation", &Clerk::reservation, 2},
            {"conversion", &Clerk::conversion, 2},     {"transfer", &Clerk::transfer, 2},
            {"housekeeping", &Clerk::housekeeping, 3}, {"refresh", &Clerk::refresh, 2},
        };
        int total = 0;
        for (auto& op : ops) total += op.weight;
        int r = pick(0, total - 1);
        const Op* chosen = &ops[0];
        for (auto& op : ops) {
            if (r < op.weight) {
                chosen = &op;
                break;
            }
            r -= op.weight;
        }
        current_ = chosen->name;
        lastWhy_.clear();
        seen_ = c_->boxes().size();
        auto t0 = Clock::now();
        Outcome o;
        try {
            o = (this->*chosen->fn)();
            if (o == Outcome::Done) {
                // A box after the clerk's last look still counts.
                auto why = refusal();
                if (!why.empty() && tellsOfFault(why)) throw Fault(why);
            }
        } catch (const Fault& f) {
            shared_.fault(current_, f.what());
            closeQuietly();
            return;
        }
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        closeAll();
        if (o != Outcome::Skipped) shared_.record(current_, o, ms, lastWhy_);
    }

    void closeQuietly() {
        try {
            closeAll();
        } catch (const ProtocolError&) {
            throw;
        } catch (const std::exception&) {
            c_.reset();  // a fresh page next time
        }
    }
};

double percentile99(std::vector<double>& v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

double LoadReport::operationsPerSecond() const {
    std::int64_t n = 0;
    for (auto& [name, f] : operations) n += f.done + f.failed;
    return seconds > 0 ? static_cast<double>(n) / seconds : 0;
}

LoadReport runLoad(const LoadOptions& options, const std::atomic<bool>* stop) {
    Shared shared;
    auto begin = Clock::now();
    auto end = begin + options.duration;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(options.sessions));
    for (int i = 0; i < options.sessions; ++i)
        threads.emplace_back([&, i] {
            std::this_thread::sleep_for(options.ramp * i);
            Clerk clerk(options, shared, options.seed * 1000003u + static_cast<unsigned>(i));
            clerk.run(end, stop);
        });
    for (auto& t : threads) t.join();
    LoadReport report = std::move(shared.report);
    report.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    for (auto& [name, f] : report.operations) f.p99Ms = percentile99(shared.times[name]);
    return report;
}

std::string formatReport(const LoadReport& report) {
    std::ostringstream out;
    char line[200];
    std::snprintf(line, sizeof line, "%.1f operations/s over %.0f s; %lld errors, %lld lost connections\n",
                  report.operationsPerSecond(), report.seconds, static_cast<long long>(report.errors),
                  static_cast<long long>(report.lostConnections));
    out << line;
    std::snprintf(line, sizeof line, "  %-14s %8s %8s %13s %10s\n", "operation", "done", "failed", "late receipts",
                  "p99 ms");
    out << line;
    for (auto& [name, f] : report.operations) {
        std::snprintf(line, sizeof line, "  %-14s %8lld %8lld %13lld %10.0f\n", name.c_str(),
                      static_cast<long long>(f.done), static_cast<long long>(f.failed),
                      static_cast<long long>(f.lateReceipts), f.p99Ms);
        out << line;
    }
    if (!report.refusals.empty()) {
        std::vector<std::pair<std::int64_t, std::string>> top;
        for (auto& [why, n] : report.refusals) top.emplace_back(n, why);
        std::sort(top.rbegin(), top.rend());
        out << "  refused with:\n";
        for (std::size_t i = 0; i < top.size() && i < 12; ++i)
            out << "    " << top[i].first << " x " << top[i].second << "\n";
    }
    for (auto& e : report.errorSamples) out << "  ERROR " << e << "\n";
    return out.str();
}

}  // namespace soak
