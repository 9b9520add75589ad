// A crawl of the whole application on the real server program, over its HTTP protocol, as three users
// press it: the administrator, a clerk who may only open every screen, and one with no right at all,
// each in English and in Arabic. Every item of the main page's menu, every item of the room board's
// menu on a tile of each state, and every shown, enabled button of the page and of every window they
// open (and of the windows those open, to --depth) is pressed with the boxes as they stand, then with
// every box emptied, then with a wrong value in every box; every question is answered No or Cancel. A
// window another window opened (a picker) answers to that window, so it is walked again under each
// window that opens it, with its boxes as they stand. After each press the server must still live,
// another desk must still get its answer, and no answer may be "Unexpected error". A refusal (a box
// with its message) is what a clerk should get, and is fine.
//
// The server is the program VW_SERVER names, else the build's own. A press that ends it is named by its
// road (menu item, window and button, the values typed), the end of the server's output is shown, and
// the server is started again on the same data for the rest of the crawl; the program then exits 1.
//
// With --questions, a press that asks is not answered at once: the clerk's other acts come first (a
// Refresh, a poll, the window's close, the same press again), then the open questions are answered in an
// order and with a button (Yes, No, Cancel, or none) that change from one question to the next. It runs
// on the sanitizer build's server, where a continuation acting on a window that is gone shows.
//
// crawl [--engine sqlite|postgres] [--depth N] [--seconds N] [--users admin,open,none] [--languages en,ar]
//       [--questions] [--verbose]
// SQLite always, PostgreSQL too when PGHOST names a server (unless --engine says which).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/password_hash.h"
#include "foundation/screen_registry.h"
#include "soak/form_walk.h"
#include "soak/protocol_client.h"
#include "soak/server_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using soak::ProtocolClient;
using soak::ProtocolError;
using web::Json;
using Clock = std::chrono::steady_clock;

struct Options {
    int depth = 2;
    double seconds = 0;  // 0: no limit
    std::vector<std::string> users = {"admin", "open", "none"};
    std::vector<std::string> languages = {"en", "ar"};
    bool questions = false;
    bool verbose = false;
};

struct Account {
    std::string name;  // as the report names it
    std::string user;
    std::string password;
};

constexpr const char* kClerkPassword = "Crawl-pw-1";

// The two users besides the administrator, in a group of their own with no main right: one may open
// every screen and do nothing more in it, the other may not even open one.
std::vector<Account> makeAccounts(soak::ServerProcess& server, const Options& o) {
    auto db = server.connect();
    db->exec(
        "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features) VALUES (1, 60, 0, 'Crawlers', 0)");
    std::set<std::string> keys;
    for (const auto& s : StandardScreens()) keys.insert(s.Key);
    const struct {
        const char* name;
        int id;
        const char* user;
        int screen;
    } rows[] = {{"open", 61, "OpenOnly", kScreenCanOpen}, {"none", 62, "NoRight", 0}};
    std::vector<Account> out;
    for (const auto& r : rows) {
        db->exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) VALUES (1, ?, 60, ?, "
            "?, 0)",
            {r.id, r.user, HashUserPassword(kClerkPassword)});
        int secId = 0;
        for (const auto& key : keys)
            db->exec("INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (1, ?, ?, ?, ?)",
                     {r.id, ++secId, key, r.screen});
    }
    for (const auto& name : o.users) {
        if (name == "admin") out.push_back({"admin", server.user(), server.password()});
        for (const auto& r : rows)
            if (name == r.name) out.push_back({r.name, r.user, kClerkPassword});
    }
    return out;
}

// Presses that end the session or the program, or make the page another's language: they would
// log the crawl out, and are the page's own, never a form's. Any other press that ends the session is
// found as it happens, told, and left out from then on.
const std::set<std::string> kSessionEnders = {"mChangeCurrentUser", "mEndProgram", "UniSpeedButton1"};

// One step of the road to a window: an event of a control of the newest window of a class, a click
// unless named (a tile's menu opens with its "contextmenu").
struct Step {
    std::string cls;
    std::string control;
    std::string event = "click";
    Json args = Json::object();
};
using Road = std::vector<Step>;

std::string describe(const Road& road) {
    std::string out;
    for (const auto& s : road)
        out += (out.empty() ? "" : " > ") + s.cls + "." + s.control + (s.event == "click" ? "" : " (" + s.event + ")");
    return out;
}

enum class Values { Standing, Empty, Wrong };
const char* nameOf(Values v) {
    return v == Values::Standing ? "as they stand" : v == Values::Empty ? "emptied" : "wrong values";
}

// What a box gets typed into it. Wrong: a code or number that names nothing or is below zero, a date
// far ahead (past every "to" date), midnight.
Json valueFor(const soak::ClientControl& box, Values v) {
    const bool empty = v == Values::Empty;
    if (box.kind == "date") return empty ? Json(0) : Json(21991231);
    if (box.kind == "time") return empty ? Json(-1) : Json(0);
    if (empty) return "";
    if (box.kind == "edit" && box.props.contains("filter")) return "999999999";
    return "-1";
}

bool tellsUnexpected(const Json& answer) {
    const std::string text = answer.dump();
    return text.find("Unexpected error") != std::string::npos ||
           text.find("\xD8\xAE\xD8\xB7\xD8\xA3 \xD8\xBA\xD9\x8A\xD8\xB1 \xD9\x85\xD8\xAA\xD9\x88\xD9\x82\xD8\xB9") !=
               std::string::npos;  // "خطأ غير متوقع"
}

// The press after which the server was gone.
struct ServerEnded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the server wrote since it last started listening (its last words), at most `lines` lines.
std::string lastWords(const soak::ServerProcess& server, std::size_t lines) {
    std::ifstream in(fs::path(server.startFolder()).parent_path() / "server.log");
    std::vector<std::string> run;
    for (std::string line; std::getline(in, line);) {
        run.push_back(line);
        if (line.find("listening on ") != std::string::npos) run.clear();
    }
    std::string out;
    for (std::size_t i = run.size() > lines ? run.size() - lines : 0; i < run.size(); ++i)
        out += "    | " + run[i] + "\n";
    return out;
}

// What the whole crawl found.
struct Findings {
    std::vector<std::string> faults;  // each a line; "the server ended" among them
    int serverEnds = 0;
    long presses = 0;
    long refusals = 0;
    long windows = 0;
    long questions = 0;  // presses that asked, with acts between the question and its answer (--questions)
    bool cut = false;    // the time limit stopped it
};

// The server the crawl presses and the desk beside it that must keep getting its answers; both started
// again after a press that ended the server.
class Hotel {
public:
    explicit Hotel(const std::string& engine) : server(engine) { server.start(); }

    void openDesk() {
        desk_ = std::make_unique<ProtocolClient>("127.0.0.1", server.port());
        if (!desk_->logIn(1, server.user(), server.password()))
            throw std::runtime_error("the other desk cannot log in");
    }

    // Another desk acts (its page pressed: an event of its own session). False when it got no answer.
    bool deskAnswers() {
        try {
            desk_->fire(desk_->formOf("TMainForm"), "", "front");
            return !desk_->stale();
        } catch (const std::exception&) {
            return false;
        }
    }

    // Whether the server process is there, given a moment to be reaped after a lost answer.
    bool lives() {
        for (int i = 0; i < 20; ++i) {
            if (!server.running()) return false;
            std::this_thread::sleep_for(50ms);
        }
        return server.running();
    }

    void restart() {
        server.kill();
        server.start();
        openDesk();
    }

    soak::ServerProcess server;

private:
    std::unique_ptr<ProtocolClient> desk_;
};

class Crawler {
public:
    Crawler(Hotel& hotel, const Account& account, std::string language, const Options& o, Findings& f,
            Clock::time_point deadline)
        : hotel_(hotel), account_(account), language_(std::move(language)), o_(o), f_(f), deadline_(deadline) {
        tag_ = "[" + account_.name + " " + language_ + "]";
    }

    void run() {
        logIn();
        const auto main = c().formOf("TMainForm");
        // The items of a control's own menu (a tile's) act on that control: they are pressed from there.
        std::set<std::string> contextItems;
        for (const auto* ctl : c().controls(main))
            if (const std::string menu = menuOf(*ctl); !menu.empty())
                for (const auto* item : c().within(main, menu)) contextItems.insert(item->name);
        std::vector<std::string> entries;
        for (const auto* ctl : c().controls(main)) {
            if (ctl->name.empty() || kSessionEnders.count(ctl->name) || contextItems.count(ctl->name)) continue;
            if ((ctl->kind == "item" || ctl->kind == "button" || ctl->kind == "speed") && c().usable(main, ctl->name))
                entries.push_back(ctl->name);
        }
        std::printf("%s %zu items and buttons on the main page\n", tag_.c_str(), entries.size());
        for (const auto& entry : entries) {
            if (timeUp()) return;
            if (skipped_.count(entry)) continue;
            try {
                walkFrom({{"TMainForm", entry}});
            } catch (const ServerEnded& e) {
                serverEnded(e.what());
            }
        }
        try {
            walkBoard();
        } catch (const ServerEnded& e) {
            serverEnded(e.what());
        }
    }

private:
    ProtocolClient& c() { return *client_; }

    // The name of the menu a control of the main page opens with the right button (empty: none).
    std::string menuOf(const soak::ClientControl& ctl) {
        const Json& id = ctl.props.value("menu", Json());
        if (!id.is_number_unsigned()) return {};
        for (const auto* m : c().controls(main_))
            if (m->id == id.get<std::uint64_t>()) return m->name;
        return {};
    }

    bool timeUp() {
        if (o_.seconds <= 0 || Clock::now() < deadline_) return false;
        f_.cut = true;
        return true;
    }

    void logIn() {
        client_ = std::make_unique<ProtocolClient>("127.0.0.1", hotel_.server.port());
        client_->setCookie("Lang", language_);
        if (!client_->logIn(1, account_.user, account_.password))
            throw std::runtime_error(
                tag_ + " cannot log in: " + (client_->messages().empty() ? "?" : client_->messages().back()));
        // The page's own button offers the other language: a crawl in English that was in Arabic would
        // cover the one language twice.
        const auto* other = c().find(c().formOf("TMainForm"), "UniSpeedButton1");
        const std::string caption = other ? other->props.value("caption", "") : "";
        if ((language_ == "ar") != (caption == "English"))
            throw std::runtime_error(tag_ + " the page is not in the language asked for (its button reads \"" +
                                     caption + "\")");
        main_ = c().formOf("TMainForm");
    }

    soak::FormWalk walk() {
        return soak::FormWalk(c(), [this](const soak::FormWalk::Request& r) { return send(r, where_); });
    }

    void fault(const std::string& text) {
        f_.faults.push_back(tag_ + " " + text);
        std::printf("%s FAULT: %s\n", tag_.c_str(), text.c_str());
        std::fflush(stdout);
    }

    // One request and its judgement; throws ServerEnded when the server is gone after it.
    bool send(const soak::FormWalk::Request& request, const std::string& where) {
        try {
            const Json answer = request();
            for (const auto& m : c().lastMessages())
                if (m.value("type", "") == "error") ++f_.refusals;
            if (tellsUnexpected(answer)) fault(where + ": the answer is \"Unexpected error\"");
            return true;
        } catch (const ProtocolError& e) {
            if (!hotel_.lives()) throw ServerEnded(where);
            fault(where + ": no answer: " + e.what());
        } catch (const std::exception& e) {
            // The control went with an earlier answer: the page would not offer it either.
            if (o_.verbose) std::printf("%s %s: %s\n", tag_.c_str(), where.c_str(), e.what());
        }
        return false;
    }

    // A press, the boxes it brought answered, and the other desk's turn.
    void press(std::uint64_t form, const std::string& control, const std::string& where,
               const std::string& event = "click", const Json& args = Json::object()) {
        where_ = where;
        ++f_.presses;
        if (o_.verbose) std::printf("%s press %s\n", tag_.c_str(), where.c_str());
        send([&] { return c().fire(form, control, event, args); }, where);
        if (o_.questions) answerLate(form, control, event, args, where);
        walk().answerBoxes();
        if (!hotel_.deskAnswers()) {
            if (!hotel_.lives()) throw ServerEnded(where);
            fault(where + ": another desk got no answer");
        }
        if (c().stale()) {
            // The press ended the session: the page's own doing (a log-out), not a fault.
            std::printf("%s %s ended the session; it is left out from now on\n", tag_.c_str(), where.c_str());
            skipped_.insert(control);
            logIn();
        }
    }

    std::vector<Json> openQuestions() {
        std::vector<Json> out;
        for (auto& d : c().openDialogs())
            if (d.value("reply", false)) out.push_back(std::move(d));
        return out;
    }

    // A press that asked: before its answer the clerk refreshes the board, the page polls, the window
    // that asked is closed, or the same press comes again (a click that was on its way), and then the
    // second click as well; the questions open then are answered newest or oldest first, each with Yes
    // (or the box's first button), No, Cancel, or not at all (the walk answers it cautiously later).
    void answerLate(std::uint64_t form, const std::string& control, const std::string& event, const Json& args,
                    const std::string& where) {
        if (openQuestions().empty()) return;
        const long turn = f_.questions++;
        const char* acts[] = {"a Refresh", "a poll", "the window's close", "the press again"};
        const char* answers[] = {"Yes", "No", "Cancel", "no answer"};
        const int act = static_cast<int>(turn % 4), pick = static_cast<int>(turn / 4 % 4);
        const bool newestFirst = turn / 16 % 2 == 0;
        const std::string road =
            where + " {" + acts[act] + ", " + answers[pick] + (newestFirst ? ", newest" : ", oldest") + " first}";
        if (o_.verbose) std::printf("%s asked: %s\n", tag_.c_str(), road.c_str());
        const auto again = [&] { return c().fire(form, control, event, args); };
        switch (act) {
            case 0: send([&] { return c().click(main_, "btnRefresh"); }, road); break;
            case 1: send([&] { return c().poll(); }, road); break;
            case 2:
                if (form != main_) send([&] { return c().fire(form, "", "close"); }, road);
                break;
            default: break;
        }
        send(again, road);
        auto open = openQuestions();
        if (!newestFirst) std::reverse(open.begin(), open.end());
        if (pick == 3) return;
        for (std::size_t i = open.size(); i-- > 0;) {
            const Json& q = open[i];
            std::vector<int> offered;
            for (const auto& b : q.value("buttons", Json::array())) offered.push_back(b.value("result", web::mrOk));
            const int wanted = pick == 0 ? web::mrYes : pick == 1 ? web::mrNo : web::mrCancel;
            int result = std::find(offered.begin(), offered.end(), wanted) != offered.end() ? wanted : 0;
            if (result == 0) result = pick == 0 && !offered.empty() ? offered.front() : soak::cautiousAnswer(q);
            send([&] { return c().answer(q["id"].get<std::uint64_t>(), result); }, road);
        }
    }

    // Goes back to the main page alone, answering and closing what is open; a fresh login when a form
    // will not close.
    void backToMain() {
        if (walk().settle({main_})) return;
        std::printf("%s %s: a window would not close; the page starts afresh\n", tag_.c_str(), where_.c_str());
        logIn();
    }

    // Presses the road's steps from the main page; the window the last opened, 0 when none.
    std::uint64_t open(const Road& road, const std::string& cls) {
        backToMain();
        for (const auto& step : road) {
            const auto form = c().formOf(step.cls);
            if (form == 0 || !c().usable(form, step.control)) return 0;
            press(form, step.control, describe(road) + " (opening)", step.event, step.args);
        }
        return c().formOf(cls);
    }

    // An item or button of the main page (or an item of a tile's menu, the tile pressed first), and the
    // windows it opens.
    void walkFrom(const Road& road) {
        backToMain();
        std::set<std::uint64_t> before;
        for (auto f : c().forms()) before.insert(f);
        for (const Step& step : road) {
            if (!c().usable(main_, step.control)) return;
            press(main_, step.control, describe(road), step.event, step.args);
        }
        for (auto f : c().forms())
            if (!before.count(f) && !c().classOf(f).empty()) walkWindow(f, road, 1);
        backToMain();
    }

    // The room board's menu on the first tile of each state: every item it offers there.
    void walkBoard() {
        std::map<std::string, std::string> tiles;  // a tile's state (its style class) -> the first tile
        for (const auto* ctl : c().controls(main_))
            if (ctl->kind == "tile" && !ctl->name.empty()) tiles.try_emplace(ctl->props.value("cls", ""), ctl->name);
        for (const auto& [state, tile] : tiles) {
            if (timeUp()) return;
            backToMain();
            const Step menu{"TMainForm", tile, "contextmenu", Json{{"x", 10}, {"y", 10}}};
            const auto* ctl = c().find(main_, tile);
            const std::string menuName = ctl ? menuOf(*ctl) : std::string();
            if (menuName.empty() || !c().usable(main_, tile)) continue;
            // The items the menu offers on this tile, once it has opened there.
            press(main_, tile, describe({menu}), menu.event, menu.args);
            std::vector<std::string> items;
            for (const auto* item : c().within(main_, menuName))
                if (item->kind == "item" && !item->name.empty() && c().usable(main_, item->name))
                    items.push_back(item->name);
            std::printf("%s tile %s (%s): %zu menu items\n", tag_.c_str(), tile.c_str(), state.c_str(), items.size());
            for (const auto& item : items) {
                if (timeUp()) return;
                walkFrom({menu, {"TMainForm", item}});
            }
        }
    }

    // Every button of a window, in each way of filling its boxes; the windows they open walked to the
    // depth. A window is walked once per crawl of a user and language, whichever road reached it first;
    // one that another window opened (a picker), once under each window that opens it: its Ok hands its
    // answer to that window. Walked before, it is pressed with its boxes as they stand only.
    void walkWindow(std::uint64_t form, const Road& road, int depth) {
        const std::string cls = c().classOf(form);
        const std::string opener = depth > 1 ? road.back().cls : std::string();
        if (!walked_.insert(opener + ">" + cls).second) return;
        const bool again = !walkedClasses_.insert(cls).second;
        ++f_.windows;
        std::vector<std::string> buttons, closers;
        bool boxes = false;
        for (const auto* ctl : c().controls(form)) {
            if (ctl->name.empty()) continue;
            boxes = boxes || soak::takesText(*ctl);
            if ((ctl->kind != "button" && ctl->kind != "speed") || !c().usable(form, ctl->name)) continue;
            std::string n = ctl->name;
            std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return std::tolower(ch); });
            const bool closes = n.find("close") != std::string::npos || n.find("cancel") != std::string::npos ||
                                n.find("exit") != std::string::npos;
            (closes ? closers : buttons).push_back(ctl->name);
        }
        // The buttons that close the window last, so that it is opened again as seldom as may be.
        buttons.insert(buttons.end(), closers.begin(), closers.end());
        const long pressedBefore = f_.presses;
        std::vector<Values> ways = {Values::Standing};
        if (boxes && !again) ways.insert(ways.end(), {Values::Empty, Values::Wrong});
        std::printf("%s %s (%s): %zu buttons%s\n", tag_.c_str(), cls.c_str(), describe(road).c_str(), buttons.size(),
                    ways.size() > 1 ? ", boxes standing, emptied and wrong" : "");
        std::fflush(stdout);
        for (Values way : ways)
            for (const auto& button : buttons) {
                if (timeUp()) return;
                if (c().classOf(form).empty() && (form = open(road, cls)) == 0) {
                    std::printf("%s %s could not be opened again\n", tag_.c_str(), cls.c_str());
                    return;
                }
                if (!c().usable(form, button)) continue;
                if (way != Values::Standing)
                    for (const auto* box : c().controls(form))
                        if (soak::takesText(*box) && c().usable(form, box->name))
                            c().type(form, box->name, valueFor(*box, way));
                std::set<std::uint64_t> keep;
                for (auto f : c().forms()) keep.insert(f);
                Road next = road;
                next.push_back({cls, button});
                press(form, button, describe(next) + " [" + nameOf(way) + "]");
                if (depth < o_.depth)
                    for (auto f : c().forms())
                        if (!keep.count(f) && !c().classOf(f).empty()) walkWindow(f, next, depth + 1);
                if (!walk().settle(keep)) {
                    backToMain();
                    form = 0;
                }
            }
        if (o_.verbose) std::printf("%s %s: %ld presses\n", tag_.c_str(), cls.c_str(), f_.presses - pressedBefore);
    }

    void serverEnded(const std::string& where) {
        ++f_.serverEnds;
        fault("THE SERVER ENDED at " + where + "\n" + lastWords(hotel_.server, 8));
        hotel_.restart();
        logIn();
    }

    Hotel& hotel_;
    Account account_;
    std::string language_;
    const Options& o_;
    Findings& f_;
    Clock::time_point deadline_;
    std::string tag_, where_;
    std::unique_ptr<ProtocolClient> client_;
    std::uint64_t main_ = 0;
    std::set<std::string> walked_, walkedClasses_, skipped_;
};

bool crawlEngine(const std::string& engine, const Options& o) {
    const auto started = Clock::now();
    Findings f;
    {
        Hotel hotel(engine);
        const auto accounts = makeAccounts(hotel.server, o);
        hotel.openDesk();
        const auto deadline = started + std::chrono::milliseconds(static_cast<long>(o.seconds * 1000));
        for (const auto& account : accounts)
            for (const auto& language : o.languages) {
                try {
                    Crawler(hotel, account, language, o, f, deadline).run();
                } catch (const std::exception& e) {
                    f.faults.push_back(std::string("[") + account.name + " " + language + "] " + e.what());
                    std::printf("FAULT: %s\n", f.faults.back().c_str());
                }
            }
        if (!hotel.server.running()) f.faults.push_back("the server is gone at the end");
    }
    const double s = std::chrono::duration<double>(Clock::now() - started).count();
    if (o.questions && f.questions == 0) f.faults.push_back("no press asked a question: nothing was interleaved");
    std::printf(
        "crawl [%s]: %ld presses in %ld windows, %ld refusals, %ld questions answered late, %d server ends, "
        "%zu faults in %.0f s%s\n",
        engine.c_str(), f.presses, f.windows, f.refusals, f.questions, f.serverEnds, f.faults.size(), s,
        f.cut ? " (cut short by --seconds: not everything was pressed)" : "");
    for (const auto& line : f.faults) std::printf("crawl [%s]: FAULT %s\n", engine.c_str(), line.c_str());
    std::fflush(stdout);
    return f.faults.empty();
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::vector<std::string> engines;
    auto usage = [] {
        std::fprintf(stderr,
                     "usage: crawl [--engine sqlite|postgres] [--depth N] [--seconds N] [--users admin,open,none] "
                     "[--languages en,ar] [--questions] [--verbose]\n");
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--engine" && more) {
            engines.push_back(argv[++i]);
        } else if (a == "--depth" && more) {
            o.depth = std::atoi(argv[++i]);
        } else if (a == "--seconds" && more) {
            o.seconds = std::atof(argv[++i]);
        } else if (a == "--users" && more) {
            o.users = split(argv[++i]);
        } else if (a == "--languages" && more) {
            o.languages = split(argv[++i]);
        } else if (a == "--questions") {
            o.questions = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else {
            return usage();
        }
    }
    if (engines.empty()) {
        engines.emplace_back("sqlite");
        if (const char* pg = std::getenv("PGHOST"); pg && *pg) engines.emplace_back("postgres");
    }
    // The clerks' passwords are hashed here as cheaply as the tests hash theirs; the server reads the
    // cost from the hash.
    SetLightPasswordHashes(true);
    bool ok = true;
    for (const auto& engine : engines) {
        try {
            ok &= crawlEngine(engine, o);
        } catch (const std::exception& e) {
            std::printf("crawl [%s]: FAILED: %s\n", engine.c_str(), e.what());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
