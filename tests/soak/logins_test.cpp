// Logins against the real server program, as strangers would press on them: pages nobody has logged in
// to hold nothing a stranger can crowd out, a browser that logged in before is never kept out, random
// names and a whole IPv6 network's flood cost nobody his login, and another user in a second tab starts
// on a fresh page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "database/password_hash.h"
#include "database/sample_database.h"
#include "foundation/ado_connection.h"
#include "foundation/ini_file.h"
#include "shell/login.h"
#include "soak/board_steps.h"
#include "soak/protocol_client.h"
#include "soak/server_process.h"
#include "support/test_db.h"

namespace {

using soak::ProtocolClient;
using web::Json;
using Clock = std::chrono::steady_clock;

constexpr const char* kDeskClerk = "Clerk1";
constexpr const char* kDeskClerkPassword = "Clerk-pw-1";
constexpr const char* kWrong = "Incorrect user name or password.";
constexpr const char* kComeBack = "Too many logins are waiting from your network (or for this user).";

// Waits until `reached` holds. How soon a flood's tries are answered is the machine's speed (a loaded
// two-core machine checks one password in seconds), not the rule under test: the bound only ends a test
// whose flood stopped.
bool eventually(const std::function<bool()>& reached, std::chrono::seconds bound = std::chrono::minutes(5)) {
    for (const auto until = Clock::now() + bound; !reached();
         std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        if (Clock::now() > until) return false;
    return true;
}

class LoginsOnTheServer : public ::testing::TestWithParam<std::string> {
protected:
    // Behind a proxy on the loopback address, so that every page may come from an address of its own;
    // `pages` bounds the pages nobody has logged in to (0: the shipped bound).
    void startBehindProxy(int pages = 0) {
        IniFile ini(server.startFolder() + "/VireltanWeb.ini");
        ini.WriteString("Port", "TrustedProxies", "127.0.0.1");
        if (pages > 0) ini.WriteInteger("Sessions", "Pages", pages);
        server.start();
    }
    // A clerk of hotel 1 beside its administrator, with no right on the users' screen.
    void addClerk() {
        server.connect()->exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features) VALUES (1, 50, 0, 'Clerks', 0)");
        addUser(51, kDeskClerk, kDeskClerkPassword);
    }
    // Another user of addClerk's group.
    void addUser(int id, const std::string& name, const std::string& password) {
        auto db = server.connect();
        db->exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) VALUES "
            "(1, ?, 50, ?, ?, 0)",
            {id, name, HashUserPassword(password)});
        db->exec(
            "INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (1, ?, 1, "
            "'Group_Sec', 0)",
            {id});
    }

    // A browser page from an address, the data source remembered (its box filled), with the cookies of a
    // browser that was used before.
    std::unique_ptr<ProtocolClient> page(const std::string& address,
                                         const std::map<std::string, std::string>& cookies = {}) {
        auto c = std::make_unique<ProtocolClient>("127.0.0.1", server.port());
        c->setHeader("X-Forwarded-For", address);
        c->setCookie("CurrentDBName", "Demo");
        for (const auto& [name, value] : cookies) c->setCookie(name, value);
        return c;
    }
    // One login try on a page of its own; the message it ended with, empty when the user is in.
    // `toldToComeBack` counts the times it was.
    std::string tryLogin(const std::string& address, const std::string& user, const std::string& password,
                         const std::map<std::string, std::string>& cookies = {},
                         std::unique_ptr<ProtocolClient>* kept = nullptr, const std::atomic<bool>* stop = nullptr,
                         int* toldToComeBack = nullptr) {
        auto c = page(address, cookies);
        bool in = c->logIn(1, user, password);
        // Told to come back, a person presses Ok again a moment later, unless told to stop.
        for (int i = 0; !in && i < 300 && said(*c).starts_with(kComeBack) && !(stop && *stop); ++i) {
            if (toldToComeBack) ++*toldToComeBack;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c->click(c->formOf("TSecLogin"), "btnOk");
            in = c->formOf("TSecLogin") == 0;
        }
        const std::string said = in ? std::string() : LoginsOnTheServer::said(*c);
        if (kept) *kept = std::move(c);
        return said;
    }
    // How long a login from a new browser takes, in seconds; it must let the user in.
    double loginSeconds(const std::string& address, const std::string& user, const std::string& password) {
        const auto start = Clock::now();
        EXPECT_EQ(tryLogin(address, user, password), "") << user << " from " << address;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    // A clerk's login from a new browser that must let him in: what `count` counted of a flood while
    // his Ok waited for its answer (pressed again when told to come back, counted in `toldToComeBack`),
    // his page opened and his dialog filled before: the checks of others his try waited behind. `pageEnded`
    // counts the times his page was ended meanwhile (told to start over, or made again from what it showed).
    int countedWhileOkWaits(const std::string& address, const std::string& user, const std::string& password,
                            const std::function<int()>& count, int* toldToComeBack = nullptr,
                            int* pageEnded = nullptr) {
        auto c = page(address);
        c->start();
        c->type(c->formOf("TMainForm"), "xDatabaseName", "Demo");
        c->click(c->formOf("TMainForm"), "btnLogin");
        const std::uint64_t dialog = c->formOf("TSecLogin");
        c->type(dialog, "xHotelNo", "1");
        c->type(dialog, "XUserName", user);
        c->type(dialog, "XPassword", password);
        const int before = count();
        c->click(dialog, "btnOk");
        for (int i = 0; i < 300 && c->formOf("TSecLogin") != 0 && said(*c).starts_with(kComeBack); ++i) {
            if (toldToComeBack) ++*toldToComeBack;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c->click(dialog, "btnOk");
        }
        const int counted = count() - before;
        EXPECT_EQ(c->formOf("TSecLogin"), 0u) << user << " from " << address << ": " << said(*c);
        if (pageEnded) *pageEnded += c->remakes() + (c->stale() ? 1 : 0);
        return counted;
    }
    // The clerk's logins beside a load the test makes and without it, in turns: the machine, which other
    // programs share, is then as busy for both, and only what the load itself costs him shows. `paused`
    // holds the load back; what it had under way settles before each quiet login.
    struct Beside {
        std::vector<double> quiet, busy;
    };
    static Beside inTurns(std::atomic<bool>& paused, const std::function<double(int)>& login, int rounds = 7) {
        Beside b;
        for (int i = 0; i < rounds; ++i) {
            paused = true;
            std::this_thread::sleep_for(std::chrono::seconds(2));
            b.quiet.push_back(login(2 * i));
            paused = false;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            b.busy.push_back(login(2 * i + 1));
        }
        return b;
    }
    // inTurns with logins that count what the load did while each waited (countedWhileOkWaits): the
    // counts of those beside the load go to `ahead`.
    static Beside countedInTurns(std::atomic<bool>& paused, std::vector<double>& ahead,
                                 const std::function<int(int)>& countedLogin, int rounds = 7) {
        return inTurns(
            paused,
            [&](int i) {
                const auto start = Clock::now();
                const int counted = countedLogin(i);
                if (i % 2 == 1) ahead.push_back(counted);
                return std::chrono::duration<double>(Clock::now() - start).count();
            },
            rounds);
    }
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    // A stranger's page from an address: the login dialog open, a made-up name and a guess typed.
    std::unique_ptr<ProtocolClient> strangersPage(const std::string& address, const std::string& name,
                                                  std::uint64_t& dialog) {
        auto c = page(address);
        c->start();
        c->click(c->formOf("TMainForm"), "btnLogin");
        dialog = c->formOf("TSecLogin");
        c->type(dialog, "XUserName", name);
        c->type(dialog, "XPassword", "guess");
        return c;
    }
    // One try of a stranger's script from a page of its own, given up when its answer has not come
    // within `patience`: its connection closed, its page never asking again.
    void tryAndGiveUp(const std::string& address, const std::string& name, std::chrono::milliseconds patience) {
        try {
            std::uint64_t dialog = 0;
            auto c = strangersPage(address, name, dialog);
            c->giveUpAfter(patience);
            c->click(dialog, "btnOk");
        } catch (const soak::ProtocolError&) {
            // Given up, or refused: the script does not care which.
        }
    }
    // A stranger's page that sends try after try with made-up names, each from the address `from` names
    // for the try, and waits for each answer, until `stop`; held back while `paused`. It counts in
    // `checked` the tries answered as checked.
    void floodPage(const std::function<std::string(int)>& from, const std::string& names, const std::atomic<bool>& stop,
                   const std::atomic<bool>& paused, std::atomic<int>& checked) {
        std::unique_ptr<ProtocolClient> c;
        std::uint64_t dialog = 0;
        for (int i = 0; !stop; ++i) {
            if (paused) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            const std::string address = from(i);
            try {
                // A page, and its dialog again once its three tries closed it.
                if (!c) {
                    c = page(address);
                    c->start();
                }
                if (dialog == 0 || c->formOf("TSecLogin") == 0) {
                    c->click(c->formOf("TMainForm"), "btnLogin");
                    dialog = c->formOf("TSecLogin");
                }
                c->setHeader("X-Forwarded-For", address);
                c->type(dialog, "XUserName", names + std::to_string(i));
                c->type(dialog, "XPassword", "guess");
                c->click(dialog, "btnOk");
                bool told = false;
                for (const Json& box : c->lastMessages()) {
                    if (box.value("text", "") == kWrong) ++checked;
                    told = told || box.value("text", "").starts_with(kComeBack);
                }
                while (c->dialog()) c->answer(web::mrOk);
                // Told to come back, its page sends again a moment later: a page that asks at once
                // only loads the machine both sides share here.
                if (told) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } catch (const soak::ProtocolError&) {
                c.reset();
            }
        }
    }
    // The lines of the server's daily logs that hold `phrase`: "Login failed: " for each check that
    // found a wrong password, "its page went away" for each try that left the line unchecked so.
    int logged(std::string_view phrase) {
        int n = 0;
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(server.startFolder() + "/files/Logs", ec)) {
            if (!f.path().filename().string().ends_with("Vireltan.LOG")) continue;
            std::ifstream in(f.path());
            for (std::string line; std::getline(in, line);) n += line.find(phrase) != std::string::npos;
        }
        return n;
    }
    // The threads of a stranger's script, held back while `paused`; stopped and joined however the test
    // ends.
    struct Script {
        std::atomic<bool> stop{false}, paused{false};
        std::vector<std::thread> threads;
        ~Script() { end(); }
        void end() {
            stop = true;
            for (auto& t : threads)
                if (t.joinable()) t.join();
        }
        // Runs `one` again and again on a thread of its own while the script goes.
        void repeat(const std::function<void()>& one) {
            threads.emplace_back([this, one] {
                while (!stop) {
                    if (paused) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        continue;
                    }
                    try {
                        one();
                    } catch (const soak::ProtocolError&) {
                        // A page refused or given up: the script does not care which.
                    }
                }
            });
        }
    };
    // A clerk logs in from new browsers beside a stranger's script and without it, by turns
    // (countedInTurns), from the address `from` names for each login: each time he gets in, his page is
    // never ended meanwhile nor is he told to come back, and his try goes ahead of every try that came
    // after it. He waits behind the checks under way on the slots new browsers may take when his Ok came,
    // as many started while his Ok reached the line, and one whose line in the log was still to come. The
    // script ends here.
    void clerkGoesFirst(Script& script, const std::function<std::string(int)>& from, const std::string& user,
                        const std::string& password, int rounds) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        int toldToComeBack = 0, pageEnded = 0;
        std::vector<double> ahead;
        const Beside clerk = countedInTurns(
            script.paused, ahead,
            [&](int i) {
                return countedWhileOkWaits(
                    from(i), user, password, [&] { return logged("Login failed: "); }, &toldToComeBack, &pageEnded);
            },
            rounds);
        script.end();
        EXPECT_EQ(pageEnded, 0) << "his page, waiting for his login's answer, was ended";
        EXPECT_EQ(toldToComeBack, 0);
        const double most = 2 * static_cast<double>(PasswordHashConcurrency() - PasswordHashSlotsKept()) + 1;
        EXPECT_LE(*std::max_element(ahead.begin(), ahead.end()), most)
            << ::testing::PrintToString(ahead) << " checks; quiet " << median(clerk.quiet) << " s, beside the script "
            << median(clerk.busy) << " s";
    }
    static bool atWork(ProtocolClient& c) { return soak::deskAtWork(c); }
    static std::string said(const ProtocolClient& c) { return c.messages().empty() ? "?" : c.messages().back(); }

    soak::ServerProcess server{GetParam()};
};

// What the operating system counts of a process: its threads, open files (sockets among them) and
// resident memory.
struct Usage {
    long threads = 0, files = 0, residentKb = 0;
    // `files`: those under `folder` (the server's start folder: the SQLite database and its journal).
    static Usage of(int pid, const std::string& folder) {
        Usage u;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("Threads:")) u.threads = std::stol(line.substr(8));
            if (line.starts_with("VmRSS:")) u.residentKb = std::stol(line.substr(6));
        }
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::error_code link;
            u.files += std::filesystem::read_symlink(it->path(), link).string().starts_with(folder);
        }
        return u;
    }
    void least(const Usage& u) {
        threads = std::min(threads, u.threads);
        files = std::min(files, u.files);
        residentKb = std::min(residentKb, u.residentKb);
    }
    // The fewest of `samples` looks 50 ms apart: a thread that gave its work back (a page's event, an
    // answer) may still be ending a while later on a busy machine, and a look taken once counts it.
    static Usage fewest(int pid, const std::string& folder, int samples) {
        Usage u = of(pid, folder);
        for (int i = 1; i < samples; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            u.least(of(pid, folder));
        }
        return u;
    }
};

// A stranger scripts the sign of a person typing (a counter in the user name box) on login pages from
// two addresses of a clerk's /24 and from the desks' own NAT address, more pages than the server holds,
// before, while and after the clerk opens his page and logs in from that NAT address. The clerk opens
// his page and logs in; his page, ended for room while he typed, is made again from what it showed.
TEST_P(LoginsOnTheServer, ScriptedTypingSignsFromTheClerksNetworkAndNatAddressLeaveHimHisLogin) {
    startBehindProxy(20);
    const char* strangers[] = {"198.51.100.7", "198.51.100.8", "198.51.100.4"};
    const std::string nat = "198.51.100.4";
    std::vector<std::unique_ptr<ProtocolClient>> flood;
    int counter = 0;
    auto open = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto c = page(strangers[flood.size() % 3]);
            try {
                c->start();
                c->click(c->formOf("TMainForm"), "btnLogin");
                if (const auto dlg = c->formOf("TSecLogin")) c->type(dlg, "XUserName", "x" + std::to_string(++counter));
                c->typingSign();
            } catch (const soak::ProtocolError&) {
                // The stranger does not care which of his pages the server refused.
            }
            flood.push_back(std::move(c));
        }
    };
    // The last pages of the stranger sign again, each with a new value.
    auto keepTyping = [&] {
        for (std::size_t i = flood.size() > 20 ? flood.size() - 20 : 0; i < flood.size(); ++i) {
            try {
                if (const auto dlg = flood[i]->formOf("TSecLogin"))
                    flood[i]->type(dlg, "XUserName", "x" + std::to_string(++counter));
                flood[i]->typingSign();
            } catch (const soak::ProtocolError&) {
            }
        }
    };
    // More typed pages than the network, or the NAT address, was ever let hold.
    open(210);
    keepTyping();

    auto clerk = page(nat);
    ASSERT_NO_THROW(clerk->start()) << "the stranger's pages kept the clerk out";
    keepTyping();
    clerk->click(clerk->formOf("TMainForm"), "btnLogin");
    const auto login = clerk->formOf("TSecLogin");
    ASSERT_NE(login, 0u);
    clerk->type(login, "xHotelNo", "1");
    clerk->type(login, "XUserName", server.user());
    open(25);
    keepTyping();
    clerk->type(login, "XPassword", server.password());
    clerk->click(login, "btnOk");
    EXPECT_EQ(clerk->formOf("TSecLogin"), 0u) << ::testing::PrintToString(clerk->messages());
    EXPECT_TRUE(clerk->messages().empty()) << ::testing::PrintToString(clerk->messages());
    EXPECT_GE(clerk->remakes(), 1) << "his page made room and was made again, its boxes with it";
    EXPECT_TRUE(atWork(*clerk));
}

// A stranger sends wrong tries with a new name each time from four addresses of a network. A real user
// logging in meanwhile from a new address of it, in a new browser, gets in at once. Once the stranger
// also guesses at that user's name, his new browsers wait; but his browser that logged in before gets
// in at once, from an address he never used, until his password is changed.
TEST_P(LoginsOnTheServer, AStrangersTriesFromANetworkKeepNoUserOut) {
    startBehindProxy();
    std::unique_ptr<ProtocolClient> home;
    ASSERT_EQ(tryLogin("203.0.113.5", server.user(), server.password(), {}, &home), "");
    const auto device = home->deviceCookies();
    EXPECT_EQ(device.size(), 1u) << "the browser keeps a device cookie for its user";

    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::mutex mu;
    std::map<std::string, int> answers;
    std::atomic<bool> guessUser{false};
    auto stranger = [&](int n) {
        const std::string address = "198.51.100." + std::to_string(n);
        for (int i = 0; !stop && i < 200; ++i) {
            const std::string name = guessUser && i % 2 ? server.user() : "nobody-" + std::to_string(n * 1000 + i);
            const std::string said = tryLogin(address, name, "guess");
            std::lock_guard lk(mu);
            ++answers[said];
            ++done;
        }
    };
    std::vector<std::thread> threads;
    for (int n = 1; n <= 4; ++n) threads.emplace_back(stranger, n);
    EXPECT_TRUE(eventually([&] { return done >= 40; })) << done.load() << " of the stranger's tries answered";
    EXPECT_EQ(tryLogin("198.51.100.9", server.user(), server.password()), "") << "a new browser, a new address";

    guessUser = true;
    const int before = done;
    EXPECT_TRUE(eventually([&] { return done >= before + 16; }))
        << done.load() - before << " tries at his name or others";
    const std::string held = tryLogin("198.51.100.10", server.user(), server.password());
    EXPECT_EQ(held.rfind("Too many failed tries for this user from browsers he has not logged in from.", 0), 0u)
        << held;
    EXPECT_EQ(tryLogin("198.51.100.11", server.user(), server.password(), device), "")
        << "his own browser, from an address he never used";
    // A new password makes that browser a new one: it waits with them.
    server.connect()->exec("UPDATE secUsers SET User_pass = ? WHERE Hotel_id = 1 AND User_name = ?",
                           {HashUserPassword("changed"), server.user()});
    const std::string after = tryLogin("198.51.100.11", server.user(), "changed", device);
    EXPECT_EQ(after.rfind("Too many failed tries for this user from browsers he has not logged in from.", 0), 0u)
        << after;
    stop = true;
    for (auto& t : threads) t.join();
    for (const auto& [said, n] : answers)
        EXPECT_TRUE(said == kWrong || said.rfind("Too many failed tries for this user", 0) == 0) << said << " x" << n;
}

// A stranger holds the pages nobody has logged in to on a server that holds few: pages from four
// networks of his, each pressing the login's Ok with made-up names and again when answered, a new page
// as soon as one is refused or ended; beside them, pages at the desks' network name their known user
// again and again. While his pages hold the bound (pages of his networks are refused before and after
// each clerk's turn): new browsers of other networks open the page and their clerk logs in; a browser
// in one of his networks that carries the device cookie the server gave it opens the page and its user
// logs in; the login dialog opened before the flood keeps its login; and at the desks' network a clerk
// who never logged in there logs in from a new browser.
TEST_P(LoginsOnTheServer, AStrangersWaitingPagesFromSeveralNetworksKeepNoClerkOut) {
    constexpr int kPages = 40, kNetworks = 4;
    startBehindProxy(kPages);
    addClerk();
    addUser(52, "Clerk2", "Clerk-pw-2");
    auto flooding = [](int network, int address) {
        return "172.21." + std::to_string(network) + "." + std::to_string(address);
    };
    const std::string desks = "192.0.2.";
    ASSERT_EQ(tryLogin(desks + "4", server.user(), server.password()), "") << "the desks logged in there before";
    std::unique_ptr<ProtocolClient> earlier;
    ASSERT_EQ(tryLogin(flooding(0, 200), kDeskClerk, kDeskClerkPassword, {}, &earlier), "");
    const auto device = earlier->deviceCookies();
    ASSERT_EQ(device.size(), 1u) << "the browser keeps a device cookie for its user";
    earlier.reset();
    auto opened = page("203.0.113.50");
    opened->start();
    opened->click(opened->formOf("TMainForm"), "btnLogin");
    const std::uint64_t openedDialog = opened->formOf("TSecLogin");
    ASSERT_NE(openedDialog, 0u);
    opened->type(openedDialog, "xHotelNo", "1");
    opened->type(openedDialog, "XUserName", kDeskClerk);
    opened->type(openedDialog, "XPassword", kDeskClerkPassword);

    Script stranger;
    std::atomic<int> refused{0}, pressed{0}, serial{0};
    // One page of the stranger's, pressing its Ok until the script stops; a refused page is opened
    // again a moment later.
    auto pressing = [&](const std::string& address, const std::function<std::string()>& name) {
        try {
            auto c = page(address);
            c->start();
            while (!stranger.stop) {
                // The dialog again once its tries closed it, or the page was made again without it.
                std::uint64_t dialog = c->formOf("TSecLogin");
                if (dialog == 0) {
                    c->click(c->formOf("TMainForm"), "btnLogin");
                    dialog = c->formOf("TSecLogin");
                }
                if (dialog == 0) break;
                c->type(dialog, "XUserName", name());
                c->type(dialog, "XPassword", "guess");
                c->click(dialog, "btnOk");
                ++pressed;
                while (c->dialog()) c->answer(web::mrOk);
            }
        } catch (const soak::ProtocolError& e) {
            refused += e.status == 503;
        } catch (const std::runtime_error&) {
            // A page ended as it pressed: what it showed is gone.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    for (int t = 0; t < kPages + 16; ++t)
        stranger.repeat([&, t] {
            pressing(flooding(t % kNetworks, t / kNetworks % 8 + 1),
                     [&] { return "nobody-" + std::to_string(serial++); });
        });
    for (int t = 0; t < 2; ++t)
        stranger.repeat([&, t] { pressing(desks + std::to_string(9 + t), [&] { return server.user(); }); });
    // The bound held: the stranger's new pages are refused.
    auto heldAgain = [&] {
        const int before = refused;
        for (int i = 0; i < 3000 && refused < before + 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return refused - before >= 3;
    };
    ASSERT_TRUE(heldAgain()) << "the stranger's pages never filled the bound; " << pressed << " Oks pressed";

    // A clerk's road under the flood: empty when he is in, else what kept him out.
    auto in = [&](const std::function<std::string()>& road) {
        try {
            return road();
        } catch (const soak::ProtocolError& e) {
            return std::string(e.what());
        }
    };
    // New browsers of other networks, one after another: none of them waits for a page to fall idle.
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(
            in([&] { return tryLogin("203.0." + std::to_string(114 + n) + ".7", kDeskClerk, kDeskClerkPassword); }), "")
            << "a new browser of another network, " << n;
        EXPECT_TRUE(heldAgain());
    }
    EXPECT_EQ(in([&] { return tryLogin(flooding(1, 201), kDeskClerk, kDeskClerkPassword, device); }), "")
        << "his browser with its device cookie, in a network of the stranger's";
    EXPECT_TRUE(heldAgain());
    EXPECT_EQ(in([&] {
                  opened->click(openedDialog, "btnOk");
                  return opened->formOf("TSecLogin") == 0 ? std::string() : said(*opened);
              }),
              "")
        << "the dialog opened before the flood";
    EXPECT_TRUE(heldAgain());
    EXPECT_EQ(in([&] { return tryLogin(desks + "120", "Clerk2", "Clerk-pw-2"); }), "")
        << "a clerk who never logged in, at the desks' network, where the stranger names their user";
    EXPECT_TRUE(heldAgain()) << "the stranger held the bound throughout";
    stranger.end();
    EXPECT_EQ(in([&] { return atWork(*opened) ? std::string() : std::string("not at work"); }), "")
        << "the page that logged in before the flood works on";
}

// A stranger floods tries with random names from addresses all over one IPv6 /48 (each try from another
// /64), several pages at once, each sending try after try. The network's tries are checked one at a
// time and at its budget's pace, however many addresses and /64s it spreads over, and a clerk of another
// network logs in from new browsers waiting behind one of the flood's checks at most.
TEST_P(LoginsOnTheServer, ARandomNameFloodFromOneIPv6NetworkIsCheckedAtItsPace) {
    startBehindProxy();
    auto loginTime = [&](const std::string& address) {
        return loginSeconds(address, server.user(), server.password());
    };
    loginTime("2001:db8:77::5");

    constexpr int kPages = 16;
    std::atomic<bool> stop{false}, paused{false};
    std::atomic<int> checked{0};
    std::vector<std::thread> threads;
    const auto floodStart = Clock::now();
    for (int t = 0; t < kPages; ++t)
        threads.emplace_back([&, t] {
            // Each try from another address of the network.
            auto from = [t](int i) {
                char address[64];
                std::snprintf(address, sizeof address, "2001:db8:5:%x::%x", (t * 4096 + i) % 65536, i % 4000 + 1);
                return std::string(address);
            };
            floodPage(from, "nobody-" + std::to_string(t) + "-", stop, paused, checked);
        });
    // Past the network's burst, at its pace.
    std::this_thread::sleep_for(std::chrono::seconds(20));
    // The flood's checks answered while each of the clerk's logins beside it went on.
    std::vector<double> aheadOfClerk;
    const Beside clerk = inTurns(paused, [&](int i) {
        const int before = checked;
        const double seconds = loginTime("2001:db8:77::" + std::to_string(10 + i));
        if (i % 2 == 1) aheadOfClerk.push_back(checked - before);
        return seconds;
    });
    const int hashed = checked;
    const double seconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
    stop = true;
    for (auto& t : threads) t.join();

    // The network's burst, its pace since, and the tries under way.
    EXPECT_LE(hashed, kLoginNetworkBurst + kLoginNetworkPerSecond * seconds + kPages) << "in " << seconds << " s";
    EXPECT_GT(hashed, 0) << "the flood's tries are checked, at their pace";
    // Behind one check of the flood at most, counted in checks: on a small machine the flood's one check
    // at a time takes a processor of the few, so seconds say how busy the machine is (the one slot new
    // browsers have on two processors goes to the flood and the clerk by turns), the checks whether the
    // clerk took his turn. The one under way when he came, his own meanwhile, one more while his page
    // finished; behind the flood's line he would wait for the tries it has waiting as well.
    EXPECT_LE(median(aheadOfClerk), 3.0) << "quiet " << median(clerk.quiet) << " s, under the flood "
                                         << median(clerk.busy) << " s";
}

// A user with no rights logs in again and again with his right password from 8 browsers that keep his
// device cookie, each from an address of his office's network. Another clerk's login from a new browser
// of that network meanwhile takes about what it takes on a quiet server: the insider's browsers have
// one check under way at a time, whichever device ids they hold, and take their turns with the new
// browsers rather than before them.
TEST_P(LoginsOnTheServer, OneUsersBrowsersWithHisDeviceCookieKeepNoNewBrowserWaiting) {
    startBehindProxy();
    addClerk();
    auto clerkLogin = [&](int i) {
        return loginSeconds("192.0.2." + std::to_string(100 + i), server.user(), server.password());
    };
    clerkLogin(0);

    constexpr int kBrowsers = 8;
    std::vector<std::map<std::string, std::string>> devices(kBrowsers);
    for (int b = 0; b < kBrowsers; ++b) {
        std::unique_ptr<ProtocolClient> first;
        ASSERT_EQ(tryLogin("192.0.2." + std::to_string(10 + b), kDeskClerk, kDeskClerkPassword, {}, &first), "");
        devices[b] = first->deviceCookies();
        ASSERT_EQ(devices[b].size(), 1u);
    }
    std::atomic<bool> stop{false}, paused{false};
    std::atomic<int> insiderIn{0};
    std::vector<std::thread> browsers;
    for (int b = 0; b < kBrowsers; ++b)
        browsers.emplace_back([&, b] {
            while (!stop) {
                if (paused) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                const std::string said = tryLogin("192.0.2." + std::to_string(10 + b), kDeskClerk, kDeskClerkPassword,
                                                  devices[b], nullptr, &paused);
                // A try told to come back is left so when the test holds his browsers back.
                if (!said.empty() && paused) continue;
                EXPECT_EQ(said, "");
                insiderIn += said.empty();
            }
        });
    // His browsers at it, with their tries waiting for the checks.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const int before = insiderIn;
    const Beside clerk = inTurns(paused, [&](int i) { return clerkLogin(1 + i); });
    const int during = insiderIn - before;
    stop = true;
    for (auto& t : browsers) t.join();
    const std::vector<double>& quiet = clerk.quiet;
    const std::vector<double>& busy = clerk.busy;

    // One check of his at a time, each as long as the clerk's.
    EXPECT_GE(during, 4) << "the insider logged in again and again meanwhile";
    const double worstQuiet = *std::max_element(quiet.begin(), quiet.end());
    const double worstBusy = *std::max_element(busy.begin(), busy.end());
    EXPECT_LE(median(busy) / median(quiet), 3.0)
        << "quiet " << median(quiet) << " s, beside the insider " << median(busy) << " s";
    EXPECT_LE(worstBusy / worstQuiet, 3.0)
        << "at worst quiet " << worstQuiet << " s, beside the insider " << worstBusy << " s";
}

// A stranger's pages of one /24, more than the network's room in the line, each send one try with a
// random name, all at once, and give up their answers at once: once the answers went out the server
// holds a few threads, open files of its database and a little memory for the flood, not a thread, the
// database's files and memory for each of its pages; past the room the oldest tries are told to come
// back to make room for the newest, and the tries whose pages went away leave the line unchecked rather
// than have their checks run one by one after nobody waits for them.
TEST_P(LoginsOnTheServer, AFloodOfGivenUpTriesFromOneNetworkHoldsLittleAndIsNotChecked) {
    startBehindProxy();
    constexpr int kPages = static_cast<int>(kLoginWaitingPerNetwork) + 44, kSenders = 24;
    struct Page {
        std::unique_ptr<ProtocolClient> client;
        std::uint64_t dialog = 0;
    };
    std::vector<Page> pages(kPages);
    for (int i = 0; i < kPages; ++i) {
        Page& p = pages[i];
        p.client = strangersPage("198.51.100." + std::to_string(i % 250 + 1), "nobody-" + std::to_string(i), p.dialog);
        ASSERT_NE(p.dialog, 0u);
        // The stranger's page does not wait for its answer.
        p.client->giveUpAfter(std::chrono::milliseconds(300));
    }
    const std::string folder = std::filesystem::canonical(server.startFolder()).string();
    const Usage quiet = Usage::fewest(server.pid(), folder, 10);

    std::atomic<int> next{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t)
        senders.emplace_back([&] {
            for (int i = next++; i < kPages; i = next++) {
                try {
                    pages[i].client->click(pages[i].dialog, "btnOk");
                } catch (const soak::ProtocolError&) {
                    // Given up: its try waits in the line.
                }
            }
        });
    for (auto& t : senders) t.join();
    // What the flood holds once its answers went out and the threads that gave them ended (a busy
    // machine ends them a while later: the count is taken again for a few seconds, while the tries wait).
    const long bound = static_cast<long>(PasswordHashConcurrency()) + 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Usage held = Usage::of(server.pid(), folder);
    for (int i = 0; i < 20 || (i < 60 && held.threads - quiet.threads > bound); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held.least(Usage::of(server.pid(), folder));
    }
    // Every try checked, or gone from the line unchecked: its page gone, or told to come back to make
    // room for the tries past the network's room.
    auto accounted = [&] {
        return logged("Login failed: ") + logged("its page went away") + logged("told to come back to make room");
    };
    eventually([&] { return accounted() >= kPages; });

    // The checks under way and the clock that looks at waits whose time comes.
    EXPECT_LE(held.threads - quiet.threads, bound) << quiet.threads << " before";
    EXPECT_LE(held.files - quiet.files, 3) << quiet.files << " before";
    // Tens of megabytes for each check under way, no more.
    EXPECT_LE(held.residentKb - quiet.residentKb, 256 * 1024) << quiet.residentKb << " kB before";
    EXPECT_EQ(accounted(), kPages);
    // The network checks one try at a time: most given-up tries' turns come after their pages went away.
    EXPECT_GE(logged("its page went away"), kPages / 2)
        << logged("Login failed: ") << " checked, " << logged("told to come back") << " told to come back";
}

// Strangers' pages from many networks each send one try and wait for its answer, as a page polls while
// its try waits: each network's tries wait in the line while the checks go a few at a time, and
// meanwhile the server holds a thread for each check under way, none for a try that waits.
TEST_P(LoginsOnTheServer, TriesWaitingFromManyNetworksHoldNoThreadWhileTheyWait) {
    startBehindProxy();
    constexpr int kNetworks = 40, kPerNetwork = 4, kPages = kNetworks * kPerNetwork;
    std::vector<std::unique_ptr<ProtocolClient>> pages(kPages);
    std::vector<std::uint64_t> dialogs(kPages);
    for (int i = 0; i < kPages; ++i) {
        pages[i] = strangersPage("172.20." + std::to_string(i / kPerNetwork) + "." + std::to_string(i % 250 + 1),
                                 "nobody-" + std::to_string(i), dialogs[i]);
        ASSERT_NE(dialogs[i], 0u);
        // However long the line takes on this machine.
        pages[i]->setPatience(std::chrono::minutes(10));
    }
    const std::string folder = std::filesystem::canonical(server.startFolder()).string();
    const Usage quiet = Usage::fewest(server.pid(), folder, 10);

    // Every page sends its Ok at one instant, so that far more tries wait than the checks take at once,
    // and asks until its try is answered.
    std::atomic<int> wrong{0};
    std::latch ready(kPages);
    std::vector<std::thread> senders;
    for (int i = 0; i < kPages; ++i)
        senders.emplace_back([&, i] {
            ready.arrive_and_wait();
            try {
                pages[i]->click(dialogs[i], "btnOk");
            } catch (const soak::ProtocolError&) {
            }
            wrong += said(*pages[i]) == kWrong;
        });
    // The server held threads for the checks under way and the clock that looks at waits whose time
    // comes, not one for each try that waited. A busy machine takes a while to bring each try to its
    // place in the line and to end the threads that brought them, so once the tries had time to come,
    // the threads are counted again and again, the fewest seen while more tries still wait than the
    // bound lets the server hold threads: a thread held by each waiting try would show then.
    // (LoginTest.TriesWaitingInTheLineHoldNoThread holds the checks back to count them while every try
    // waits.)
    const long bound = static_cast<long>(PasswordHashConcurrency()) + 4;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::optional<Usage> held;
    int stillWaiting = 0;
    for (int i = 0; i < 600; ++i) {
        const Usage now = Usage::of(server.pid(), folder);
        const int waiting = kPages - logged("Login failed: ");
        if (waiting <= bound) break;
        if (!held || now.threads < held->threads) {
            held = now;
            stillWaiting = waiting;
        }
        if (held->threads - quiet.threads <= bound) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& t : senders) t.join();
    EXPECT_EQ(wrong.load(), kPages) << "each waiting try was checked";
    EXPECT_EQ(logged("Login failed: "), kPages) << "every try was let into the line";
    ASSERT_TRUE(held) << "the tries were checked before they could be counted waiting";
    EXPECT_LE(held->threads - quiet.threads, bound) << quiet.threads << " before, " << stillWaiting << " tries waiting";
}

// A stranger sends tries with made-up names from the desks' NAT address and from another address of
// their /24, from pages that give up their answers at once, again and again. The desks' user logs in
// from new browsers at that NAT address, and a clerk who never logged in from the network from another
// address of it: neither is ever told to come back, and each waits behind the checks under way.
TEST_P(LoginsOnTheServer, AStrangerAtTheDesksAddressAndInTheirNetworkKeepsNoClerkOut) {
    startBehindProxy();
    addClerk();
    const std::string nat = "198.51.100.4";
    ASSERT_EQ(tryLogin(nat, server.user(), server.password()), "") << "the desks logged in from there before";

    std::atomic<bool> stop{false}, paused{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> stranger;
    for (const std::string& address : {nat, std::string("198.51.100.77")})
        stranger.emplace_back([&, address] {
            for (int i = 0; !stop; ++i) {
                if (paused) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                tryAndGiveUp(address, "nobody-" + address + "-" + std::to_string(i), std::chrono::milliseconds(300));
                ++sent;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    int toldToComeBack = 0;
    std::vector<double> aheadOfClerk;
    const Beside clerk = countedInTurns(paused, aheadOfClerk, [&](int i) {
        // By rounds the desks' user at their NAT address, and the other clerk from another address.
        const bool desks = i / 2 % 2 == 0;
        const std::string address = desks ? nat : "198.51.100." + std::to_string(120 + i);
        return countedWhileOkWaits(
            address, desks ? server.user() : kDeskClerk, desks ? server.password() : kDeskClerkPassword,
            [&] { return logged("Login failed: "); }, &toldToComeBack);
    });
    stop = true;
    for (auto& t : stranger) t.join();

    EXPECT_GE(sent.load(), 20) << "the stranger was at it";
    EXPECT_EQ(toldToComeBack, 0);
    // Counted in checks, as the flood from an IPv6 network is: the network's one under way when his Ok
    // came, and one more while his page finished.
    EXPECT_LE(median(aheadOfClerk), 3.0) << "quiet " << median(clerk.quiet) << " s, beside the stranger "
                                         << median(clerk.busy) << " s";
}

// Strangers send tries with made-up names from sixty networks, one page at a time each, every try given
// up by its page after two seconds. A clerk's login from a new browser of another network waits behind
// the checks under way, not behind the networks' tries; and a try whose page gave up is not checked
// once its page is gone: when the flood stops, the checks stop with it.
TEST_P(LoginsOnTheServer, GivenUpTriesFromManyNetworksAreNotCheckedAndKeepNoClerkWaiting) {
    startBehindProxy();
    constexpr int kNetworks = 60;
    std::atomic<bool> stop{false}, paused{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> strangers;
    for (int n = 0; n < kNetworks; ++n)
        strangers.emplace_back([&, n] {
            for (int i = 0; !stop; ++i) {
                if (paused) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                tryAndGiveUp("172.22." + std::to_string(n) + "." + std::to_string(i % 250 + 1),
                             "nobody-" + std::to_string(n) + "-" + std::to_string(i), std::chrono::seconds(2));
                ++sent;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::vector<double> aheadOfClerk;
    const Beside clerk = countedInTurns(
        paused, aheadOfClerk,
        [&](int i) {
            return countedWhileOkWaits("192.0.2." + std::to_string(10 + i), server.user(), server.password(),
                                       [&] { return logged("Login failed: "); });
        },
        5);
    stop = true;
    for (auto& t : strangers) t.join();
    // Every page gave up its try by now; a few seconds on, each is gone, and only the checks then under
    // way may still end.
    std::this_thread::sleep_for(kLoginPageGoneAfter + std::chrono::seconds(2));
    const int checkedThen = logged("Login failed: ");
    std::this_thread::sleep_for(std::chrono::seconds(5));

    EXPECT_GE(sent.load(), kNetworks) << "the strangers were at it";
    EXPECT_GT(logged("its page went away"), 0) << "given-up tries left the line unchecked";
    EXPECT_LE(logged("Login failed: ") - checkedThen, static_cast<int>(PasswordHashConcurrency()))
        << "tries checked after their pages went away";
    // The networks' checks run on every slot new browsers may take, one network on each: while his Ok
    // waited for one of them to end and then for his own check, each of the others ended about twice.
    // Behind the networks' tries he would have waited for one of each network's.
    const auto untrusted = static_cast<double>(PasswordHashConcurrency() - PasswordHashSlotsKept());
    EXPECT_LE(median(aheadOfClerk), 2 * untrusted + 1)
        << "quiet " << median(clerk.quiet) << " s, beside the networks " << median(clerk.busy) << " s";
}

// A stranger floods tries with made-up names from fifty pages at one address, each waiting for its
// answer and sending the next. A clerk of another network logs in from new browsers behind one of the
// flood's checks at most, counted in checks as beside the IPv6 flood.
TEST_P(LoginsOnTheServer, AFloodOfFiftyPagesFromOneAddressKeepsAClerkElsewhereBehindOneCheck) {
    startBehindProxy();
    constexpr int kPages = 50;
    std::atomic<bool> stop{false}, paused{false};
    std::atomic<int> checked{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kPages; ++t)
        threads.emplace_back([&, t] {
            floodPage([](int) { return std::string("203.0.113.9"); }, "nobody-" + std::to_string(t) + "-", stop, paused,
                      checked);
        });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::vector<double> aheadOfClerk;
    const Beside clerk = countedInTurns(
        paused, aheadOfClerk,
        [&](int i) {
            return countedWhileOkWaits("192.0.2." + std::to_string(10 + i), server.user(), server.password(),
                                       [&] { return checked.load(); });
        },
        5);
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_GT(checked.load(), 0) << "the flood's tries are checked";
    EXPECT_LE(median(aheadOfClerk), 3.0) << "quiet " << median(clerk.quiet) << " s, under the flood "
                                         << median(clerk.busy) << " s";
}

// A stranger's script sends tries with made-up names from thirty pages at once, each try from an IPv6
// network never seen before (a /48 of its own) and given up after a second, on a server that holds few
// pages nobody logged in to. The desks' user, who logged in from their network before, logs in from new
// browsers there: his try goes at the end of a check under way, before any of the stranger's tries that
// came after it, and his page, asking for its answer meanwhile, is never the one ended to make room.
TEST_P(LoginsOnTheServer, TheDesksThatLoggedInBeforeGoBeforeAFloodOfNewNetworksAndKeepTheirWaitingPages) {
    startBehindProxy(48);
    ASSERT_EQ(tryLogin("192.0.2.5", server.user(), server.password()), "") << "the desks logged in from there before";
    Script flood;
    std::atomic<int> sent{0};
    for (int t = 0; t < 30; ++t)
        flood.repeat([&] {
            const int n = sent++;
            char address[64];
            std::snprintf(address, sizeof address, "2001:db8:%x::7", n % 65536);
            tryAndGiveUp(address, "nobody-" + std::to_string(n), std::chrono::seconds(1));
        });
    clerkGoesFirst(
        flood, [](int i) { return "192.0.2." + std::to_string(100 + i); }, server.user(), server.password(), 3);
    EXPECT_GE(sent.load(), 60) << "the stranger was at it";
}

// A stranger sends made-up names from two pages at the desks' NAT address and from one at each of thirty
// other addresses of their /24, each page sending its next try as soon as the last is answered. A clerk
// who logged in at that NAT address before logs in from new browsers there, and from other addresses of
// the network: each time his try goes at the end of a check under way, before any of the stranger's that
// came after it, and his page lives.
TEST_P(LoginsOnTheServer, AClerkWhoLoggedInAtTheDesksAddressGoesBeforeAStrangerThereAndAcrossTheirNetwork) {
    startBehindProxy(48);
    addClerk();
    const std::string nat = "198.51.100.4";
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(tryLogin(nat, kDeskClerk, kDeskClerkPassword), "") << "the clerk logged in from there before";
    Script stranger;
    std::atomic<int> checked{0};
    std::vector<std::string> from{nat, nat};
    for (int a = 0; a < 30; ++a) from.push_back("198.51.100." + std::to_string(10 + a));
    for (std::size_t t = 0; t < from.size(); ++t)
        stranger.threads.emplace_back([&, t] {
            floodPage([&](int) { return from[t]; }, "nobody-" + std::to_string(t) + "-", stranger.stop, stranger.paused,
                      checked);
        });
    // By rounds at the NAT address and at another address of the network.
    clerkGoesFirst(
        stranger, [&](int i) { return i / 2 % 2 == 0 ? nat : "198.51.100." + std::to_string(120 + i); }, kDeskClerk,
        kDeskClerkPassword, 4);
    // How many of his tries the server checks in the same rounds is the machine's speed (30-odd on two
    // loaded cores, 50-odd alone); a flood that broke off would be answered a few times at most.
    EXPECT_GE(checked.load(), 10) << "the stranger was at it";
}

// The session is the browser's: a second tab opens on it with the first user's windows, the users'
// window of the administrator among them. A login there as another user is refused while a window holds
// work not saved; otherwise the browser starts on a fresh page, with none of the windows before.
TEST_P(LoginsOnTheServer, ASecondTabsLoginAsAnotherUserStartsOnAFreshPage) {
    server.start();
    addClerk();
    std::unique_ptr<ProtocolClient> first;
    ASSERT_EQ(tryLogin("127.0.0.1", server.user(), server.password(), {}, &first), "");
    first->menu("mUsersSecurity");
    ASSERT_NE(first->formOf("TGroupsUsersSec"), 0u);
    // A check-in half typed beside it.
    const auto rent = soak::checkInFreeUnit(*first);
    ASSERT_NE(rent, 0u);
    first->type(rent, "xCust_id", "3");
    first->typingSign();

    auto second = std::make_unique<ProtocolClient>("127.0.0.1", server.port());
    for (const auto& [name, value] : first->cookies()) second->setCookie(name, value);
    second->start();
    EXPECT_NE(second->formOf("TGroupsUsersSec"), 0u) << "the browser's session, with its windows";
    EXPECT_FALSE(second->logInHere(1, kDeskClerk, kDeskClerkPassword));
    ASSERT_FALSE(second->messages().empty());
    EXPECT_EQ(second->messages().back().rfind("Another user cannot log in on this page while a window holds work "
                                              "not saved",
                                              0),
              0u)
        << second->messages().back();
    EXPECT_FALSE(second->stale());

    // The check-in left without its guest, the login again: the browser starts on a fresh page.
    second->click(second->formOf("TSecLogin"), "btnCancel");
    second->fire(second->formOf("TRenTuniEdit"), "", "close");
    while (second->dialog()) second->answer(web::mrNo);
    ASSERT_EQ(second->formOf("TRenTuniEdit"), 0u);
    second->logInHere(1, kDeskClerk, kDeskClerkPassword);
    EXPECT_TRUE(second->stale()) << ::testing::PrintToString(second->messages());
    second->start();
    const auto main = second->formOf("TMainForm");
    const auto* caption = second->find(main, "xLogedin");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->props.value("caption", ""), std::string("User logged in :") + kDeskClerk);
    EXPECT_EQ(second->formOf("TGroupsUsersSec"), 0u) << "no window of the user before";
    EXPECT_TRUE(atWork(*second));
    EXPECT_FALSE(atWork(*first)) << "the first tab's page is the old one";
}

VW_INSTANTIATE_ENGINES(LoginsOnTheServer);

}  // namespace
