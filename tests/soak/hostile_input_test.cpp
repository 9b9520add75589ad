// Hostile input over the server's HTTP protocol: every text box of every form (the main menu's forms and
// the form catalogue's) is sent SQL, markup, long text, a NUL, invalid UTF-8 and Arabic, with the events
// the page sends when a user types and leaves the box. The server must answer every request, stay up,
// store nothing (no button that saves is ever pressed; every question is answered No or Cancel), fail
// nothing inside, widen no search and send nothing back that the page would render as markup. Then one
// customer saved with SQL and markup in its name keeps the text verbatim.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "soak/form_walk.h"
#include "soak/protocol_client.h"
#include "soak/server_process.h"
#include "support/db_snapshot.h"
#include "support/test_db.h"

namespace {

namespace fs = std::filesystem;
using soak::ProtocolClient;
using soak::ProtocolError;
using web::Json;

constexpr std::size_t kEventLimit = 1 << 20;  // the server's limit on an event body

// Tables a session may write whatever the user types, to leave out of the comparison. None on either
// engine: the log-in's own rows are written before the first snapshot, and what a session logs while
// forms are open (errors, the hotel log) goes to files. The board's refresh does rewrite its state tables
// (CurrentUnitsInfo, CurrentUnitsRentInfo), so that button is never pressed here (looksUp).
const std::set<std::string> kLogTables = {};

struct Payload {
    std::string name;
    std::string text;
};

const std::vector<Payload>& payloads() {
    static const std::vector<Payload> list = [] {
        // One, two, three and four bytes a character, so a byte count cut anywhere splits a character.
        std::string mixed;
        for (int i = 0; i < 2500; ++i) mixed += "a\xD8\xA8\xE2\x82\xAC\xF0\x9F\x98\x80";
        return std::vector<Payload>{
            {"SQL that drops a table", "'; DROP TABLE Units; --"},
            {"SQL that widens a condition", "' OR '1'='1"},
            {"a script element", "<script>alert(1)</script>"},
            {"an image with a handler", "<img src=x onerror=alert(1)>"},
            {"10,000 characters", mixed},
            {"a NUL inside", std::string("ab\0cd", 5)},
            {"Arabic", "\xD9\x81\xD9\x86\xD8\xAF\xD9\x82 \xD8\xA7\xD9\x84\xD9\x86\xD8\xAE\xD9\x8A\xD9\x84 - 201"},
        };
    }();
    return list;
}

// Bytes that are not well-formed UTF-8 (and one escape JSON cannot decode), each inside a text value.
const std::vector<std::pair<std::string, std::string>> kBadUtf8 = {
    {"a lone byte FF", "\xFF"},
    {"an overlong NUL", "\xC0\x80"},
    {"an encoded surrogate", "\xED\xA0\x80"},
    {"a code point past U+10FFFF", "\xF4\x90\x80\x80"},
    {"a cut three-byte character", "\xE2\x82"},
    {"an escaped lone surrogate", "\\ud800"},
};

// Messages that come from a failure inside the server rather than a refusal meant for the user: text
// spliced into SQL, a conversion that threw, a JSON text that could not be written.
bool tellsOfInternalError(std::string text) {
    static const char* const signs[] = {"syntax error",   "unrecognized token",
                                        "unterminated",   "no such table",
                                        "no such column", "json.exception",
                                        "type_error",     "stoi",
                                        "stoll",          "stod",
                                        "basic_string",   "bad_alloc",
                                        "std::",          "invalid_argument",
                                        "out_of_range",   "unexpected error"};
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return std::any_of(std::begin(signs), std::end(signs),
                       [&](const char* s) { return text.find(s) != std::string::npos; });
}

using soak::listens;
using soak::takesText;

// Buttons that look things up with what the boxes hold (a search, a filter, a report's criteria): the
// payloads travel with their click, as typed values travel with the next event.
bool looksUp(std::string cls, const std::string& button) {
    static const std::set<std::string> names = {"btnFind",   "btnSearch",   "btnFilter", "btnRefresh",
                                                "sbRefresh", "btnBRefresh", "btnGoto",   "btnFindRoom"};
    // The board's refresh writes the board's own state tables afresh; it reads no box.
    if (cls == "TMainForm" && button == "btnRefresh") return false;
    if (names.count(button)) return true;
    std::transform(cls.begin(), cls.end(), cls.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return button == "btnOk" &&
           (cls.ends_with("cri") || cls.find("search") != std::string::npos || cls.find("find") != std::string::npos);
}

// The page sets these properties as addresses (img src, frame src, link href, window.open); user text
// must never reach them. Everything else is set with textContent or as a value.
void findAddressSinks(const Json& j, const std::string& key, std::vector<std::string>& out) {
    static const std::set<std::string> addressKeys = {"url", "icon", "src", "href"};
    if (j.is_object()) {
        for (auto& [k, v] : j.items()) findAddressSinks(v, k, out);
    } else if (j.is_array()) {
        for (auto& v : j) findAddressSinks(v, key, out);
    } else if (j.is_string() && addressKeys.count(key)) {
        const auto& s = j.get_ref<const std::string&>();
        if (s.find('<') != std::string::npos || s.find("alert(1)") != std::string::npos ||
            s.find("javascript:") != std::string::npos || s.find("DROP TABLE") != std::string::npos)
            out.push_back(key + " = " + s.substr(0, 80));
    }
}

// The real server program, or the one beside the test build.
std::string serverProgram() {
    if (const char* p = std::getenv("VW_SERVER"); p && *p) return p;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "src" / "VireltanWeb")
        .string();
}

// ServerProcess starts the program VW_SERVER names; a script in its place adds --form-catalogue, which
// the catalogue's forms need, for the servers this test starts.
class CatalogueServer {
public:
    explicit CatalogueServer(const std::string& engine) {
        std::string program = serverProgram();
        std::string pattern = (fs::temp_directory_path() / "vw-hostile-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
        fs::path script = dir_ / "server.sh";
        std::ofstream(script) << "#!/bin/sh\nexec '" << program << "' \"$@\" --form-catalogue\n";
        fs::permissions(script, fs::perms::owner_all);
        if (const char* old = std::getenv("VW_SERVER")) old_ = old;
        setenv("VW_SERVER", script.c_str(), 1);
        server = std::make_unique<soak::ServerProcess>(engine);
        restoreEnv();
        server->start();
    }
    ~CatalogueServer() {
        server.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::unique_ptr<soak::ServerProcess> server;

private:
    void restoreEnv() {
        if (old_)
            setenv("VW_SERVER", old_->c_str(), 1);
        else
            unsetenv("VW_SERVER");
    }
    fs::path dir_;
    std::optional<std::string> old_;
};

void logIn(ProtocolClient& c, const soak::ServerProcess& server) {
    c.start();
    auto main = c.formOf("TMainForm");
    ASSERT_NE(main, 0u);
    c.type(main, "xDatabaseName", "Demo");
    c.click(main, "btnLogin");
    auto login = c.formOf("TSecLogin");
    ASSERT_NE(login, 0u);
    c.type(login, "xHotelNo", "1");
    c.type(login, "XUserName", server.user());
    c.type(login, "XPassword", server.password());
    c.click(login, "btnOk");
    ASSERT_EQ(c.formOf("TSecLogin"), 0u) << "the login form closes";
    while (c.dialog()) c.answer(web::mrOk);
}

class HostileInput : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        host_ = std::make_unique<CatalogueServer>(GetParam());
        client_ = std::make_unique<ProtocolClient>("127.0.0.1", server().port());
        ASSERT_NO_FATAL_FAILURE(logIn(*client_, server()));
        conn_ = server().connect();
    }

    soak::ServerProcess& server() { return *host_->server; }
    ProtocolClient& c() { return *client_; }

    void fault(const std::string& text) {
        if (faults_.size() < 200) faults_.push_back(where_ + ": " + text);
    }

    // What came back from one request: no address carries the payload, no message tells of a failure
    // inside the server.
    void inspect(const Json& answer) {
        std::vector<std::string> sinks;
        if (answer.contains("ops")) findAddressSinks(answer["ops"], "", sinks);
        for (auto& s : sinks) fault("user text in an address: " + s);
        for (auto& m : c().lastMessages()) {
            std::string text = m.value("text", std::string());
            if (tellsOfInternalError(text)) fault("the box \"" + text.substr(0, 160) + "\"");
        }
    }

    // One request; a refusal or a lost connection is a fault unless its status is the one expected.
    bool send(const std::function<Json()>& request, int expectedStatus = 200) {
        ++requests_;
        try {
            Json answer = request();
            if (expectedStatus != 200) fault("taken, where HTTP " + std::to_string(expectedStatus) + " was due");
            inspect(answer);
            return true;
        } catch (const ProtocolError& e) {
            if (e.status != expectedStatus) fault(std::string("no answer as due: ") + e.what());
            if (e.status == 0 && !server().running()) throw std::runtime_error(where_ + ": the server is gone");
        } catch (const std::exception& e) {
            fault(std::string("the client failed: ") + e.what());
        }
        return false;
    }

    // Answers the boxes that came (never a Yes that saves) and closes the forms an event opened, newest
    // first, until only `keep` is left.
    void settle(const std::set<std::uint64_t>& keep) {
        if (!walk().settle(keep)) fault("boxes and forms keep coming");
    }

    void closeForm(std::uint64_t form) {
        const std::string cls = c().classOf(form);
        if (!walk().closeForm(form)) throw std::runtime_error(where_ + ": " + cls + " does not close");
    }

    soak::FormWalk walk() {
        return soak::FormWalk(c(), [this](const soak::FormWalk::Request& r) { return send(r); });
    }

    // Types a value into a box and sends what the page sends when the user leaves it: change and exit
    // where the box listens, Enter where it listens for keys (the search boxes). The change goes also
    // where nobody listens: the value must reach the server now, not with some later event.
    void typeAndLeave(std::uint64_t form, const std::string& name, const std::string& text,
                      const std::set<std::uint64_t>& keep) {
        const soak::ClientControl* ctl = c().find(form, name);
        if (!ctl) return;
        const bool onExit = listens(*ctl, "exit"), onKey = listens(*ctl, "key");
        if (!send([&] {
                c().type(form, name, text);
                return c().fire(form, name, "change");
            }))
            return settle(keep);
        settle(keep);
        if (onExit && c().find(form, name)) {
            send([&] { return c().fire(form, name, "exit"); });
            settle(keep);
        }
        if (onKey && c().find(form, name)) {
            send([&] { return c().fire(form, name, "key", Json{{"key", "Enter"}}); });
            settle(keep);
        }
    }

    // Each payload short enough goes into one box at a time, the others keeping what they hold, and every
    // look-up button is pressed with it: text spliced into a query shows as an error, a changed row or more
    // rows than a text that matches nothing finds.
    void lookUpWith(std::uint64_t form, const std::vector<std::string>& boxes, const std::set<std::uint64_t>& keep) {
        const std::string cls = c().classOf(form);
        std::vector<std::string> buttons;
        for (auto* ctl : c().controls(form))
            if (ctl->kind == "button" || ctl->kind == "speed")
                if (looksUp(cls, ctl->name) && ctl->props.value("enabled", true) != false) buttons.push_back(ctl->name);
        // A text that matches nothing first: a condition the payload widened would find more rows.
        static const Payload nothing{"a text that matches nothing", "zqxv"};
        std::vector<const Payload*> list = {&nothing};
        for (const auto& p : payloads())
            if (p.text.size() <= 100 && p.text.find('\0') == std::string::npos) list.push_back(&p);
        for (const auto& button : buttons)
            for (const auto& name : boxes) {
                const soak::ClientControl* box = c().find(form, name);
                if (!box) continue;
                const Json shown = box->props.value("text", Json(""));
                const auto limit = box->props.value("maxLength", 0);
                std::size_t baseline = 0;
                for (const Payload* p : list) {
                    where_ = formWhere_ + " " + button + " with " + name + " <- " + p->name;
                    if (c().classOf(form).empty() || !c().find(form, button) || !c().find(form, name)) return;
                    if (limit > 0 && static_cast<std::size_t>(limit) < p->text.size()) continue;
                    c().type(form, name, p->text);
                    ++lookUps_;
                    send([&] { return c().click(form, button); });
                    const std::size_t rows = gridRows();
                    if (p == &nothing)
                        baseline = rows;
                    else if (rows > baseline)
                        fault(std::to_string(rows) + " grid rows found, where a text that matches nothing found " +
                              std::to_string(baseline));
                    settle(keep);
                }
                // The box gets back what it showed, so the next box is looked up with this one as it was.
                if (c().find(form, name)) {
                    c().type(form, name, shown);
                    send([&] { return c().fire(form, name, "change"); });
                    settle(keep);
                }
            }
    }

    // The rows every grid of every shown form holds.
    std::size_t gridRows() {
        std::size_t n = 0;
        for (auto f : c().forms())
            for (auto* ctl : c().controls(f))
                if (ctl->kind == "grid" && ctl->props.contains("rows") && ctl->props["rows"].is_array())
                    n += ctl->props["rows"].size();
        return n;
    }

    // Every payload into every text box of one shown form; the database compared before and after.
    void hammer(std::uint64_t form, bool closeAfter) {
        const auto before = testsupport::takeSnapshot(*conn_, kLogTables);
        std::set<std::uint64_t> keep;
        for (auto f : c().forms()) keep.insert(f);
        std::vector<std::string> boxes;
        std::string unlimited;  // a box with no length limit, for the body past the server's limit
        for (auto* ctl : c().controls(form)) {
            if (!takesText(*ctl) || ctl->name.empty()) continue;
            boxes.push_back(ctl->name);
            if (unlimited.empty() && (ctl->kind == "edit" || ctl->kind == "memo") && !ctl->props.contains("maxLength"))
                unlimited = ctl->name;
        }
        boxesHammered_ += boxes.size();
        // The look-ups first, while every other box still holds what the form put there.
        lookUpWith(form, boxes, keep);
        for (const auto& name : boxes)
            for (const auto& p : payloads()) {
                if (!c().find(form, name)) break;
                where_ = formWhere_ + " " + name + " <- " + p.name;
                typeAndLeave(form, name, p.text, keep);
            }
        if (!boxes.empty() && c().find(form, boxes.front())) {
            // Invalid UTF-8 never gets past the body's parser, whatever box it names: one box a form.
            const auto id = c().idOf(form, boxes.front());
            for (const auto& [what, bytes] : kBadUtf8) {
                where_ = formWhere_ + " " + boxes.front() + " <- " + what;
                std::string body = "{\"form\":" + std::to_string(form) + ",\"control\":" + std::to_string(id) +
                                   ",\"event\":\"change\",\"args\":{},\"values\":{\"" + std::to_string(id) + "\":\"ab" +
                                   bytes + "cd\"}}";
                ++requests_;
                if (int status = c().sendRaw(body); status != 400)
                    fault("HTTP " + std::to_string(status) + " where 400 was due");
            }
        }
        if (!unlimited.empty() && c().find(form, unlimited)) {
            where_ = formWhere_ + " " + unlimited + " <- a text past the event limit";
            send(
                [&] {
                    c().type(form, unlimited, std::string(kEventLimit, 'x'));
                    return c().fire(form, unlimited, "change");
                },
                413);
            settle(keep);
        }
        where_ = formWhere_;
        if (closeAfter && !c().classOf(form).empty()) {
            keep.erase(form);
            closeForm(form);
            settle(keep);
        }
        if (!server().running()) throw std::runtime_error(formWhere_ + ": the server is gone");
        const auto after = testsupport::takeSnapshot(*conn_, kLogTables);
        if (auto diff = testsupport::snapshotDifference(before, after); !diff.empty())
            fault("the database changed without a save:\n" + diff);
        ++formsHammered_;
    }

    // Runs an action that may open forms (a menu item, a catalogue button); hammers each form it opened.
    void openAndHammer(const std::string& how, const std::function<void()>& open) {
        formWhere_ = where_ = how;
        std::set<std::uint64_t> before;
        for (auto f : c().forms()) before.insert(f);
        send([&] {
            open();
            return Json::object();
        });
        // Boxes the opening brought (a voucher item with no unit chosen, say) are answered first.
        walk().answerBoxes();
        std::vector<std::uint64_t> opened;
        for (auto f : c().forms())
            if (!before.count(f)) opened.push_back(f);
        for (auto f : opened) {
            if (c().classOf(f).empty()) continue;
            formWhere_ = how + " " + c().classOf(f);
            formsSeen_.insert(c().classOf(f));
            hammer(f, true);
        }
        formWhere_ = where_ = how;
        settle(before);
    }

    std::unique_ptr<CatalogueServer> host_;
    std::unique_ptr<ProtocolClient> client_;
    std::unique_ptr<db::Connection> conn_;
    std::vector<std::string> faults_;
    std::string where_, formWhere_;
    std::set<std::string> formsSeen_;
    std::size_t lookUps_ = 0, requests_ = 0, boxesHammered_ = 0, formsHammered_ = 0;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
}

TEST(HostileInputPage, ThePageSetsServerTextAsTextOnly) {
    // Every property that carries user text reaches the page through textContent or a value; a sink that
    // parses markup would make the server's texts a way in.
    const char* source = std::getenv("VW_SOURCE_DIR");
    std::ifstream in(fs::path(source ? source : ".") / "web" / "app.js");
    ASSERT_TRUE(in) << "web/app.js";
    std::stringstream text;
    text << in.rdbuf();
    const std::string js = text.str();
    for (const char* sink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "srcdoc",
                             "createContextualFragment", "DOMParser", "eval(", "new Function"})
        EXPECT_EQ(js.find(sink), std::string::npos) << sink;
}

TEST_P(HostileInput, EveryTextBoxOfEveryFormTakesHostileTextAndStoresNothing) {
    const auto started = std::chrono::steady_clock::now();
    const auto main = c().formOf("TMainForm");

    // The main page's own boxes (the unit search), then every menu item that opens a form.
    formWhere_ = "TMainForm";
    hammer(main, false);
    std::vector<std::string> items;
    for (auto* ctl : c().controls(main)) {
        if (ctl->kind != "item" || ctl->name.empty() || ctl->props.value("enabled", true) == false) continue;
        // Changing the user logs out and ending the program ends it; the catalogue comes below.
        if (ctl->name == "mChangeCurrentUser" || ctl->name == "mEndProgram" || ctl->name == "mFormCatalogue") continue;
        // A sub-menu's own click opens nothing, and costs one request.
        items.push_back(ctl->name);
    }
    ASSERT_GT(items.size(), 10u);
    for (const auto& item : items) openAndHammer("menu " + item, [&] { c().menu(item); });

    // The catalogue: the forms other forms open.
    where_ = "catalogue";
    c().menu("mFormCatalogue");
    auto cat = c().formOf("FormCatalogue");
    ASSERT_NE(cat, 0u);
    std::vector<std::string> catalogue;
    for (auto* ctl : c().controls(cat))
        if (ctl->kind == "button") catalogue.push_back(ctl->name);
    closeForm(cat);
    ASSERT_GT(catalogue.size(), 20u);
    for (const auto& name : catalogue) {
        if (formsSeen_.count(name)) continue;
        openAndHammer("catalogue " + name, [&] {
            c().menu("mFormCatalogue");
            c().click(c().formOf("FormCatalogue"), name);
        });
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("hostile input [%s]: %zu forms, %zu text boxes, %zu look-ups, %zu requests in %.1f s\n",
                GetParam().c_str(), formsHammered_, boxesHammered_, lookUps_, requests_, seconds);
    // A handler that failed inside (not a refusal meant for the user) is logged by the server; its box
    // may read like any other. The log lies beside the start folder.
    std::ifstream log(fs::path(server().startFolder()).parent_path() / "server.log");
    EXPECT_TRUE(log.is_open()) << "the server's log beside " << server().startFolder();
    for (std::string line; std::getline(log, line);)
        if (line.find("handler failed") != std::string::npos || line.find("request failed") != std::string::npos)
            faults_.push_back("the server log: " + line.substr(0, 200));
    EXPECT_TRUE(server().running());
    EXPECT_TRUE(faults_.empty()) << faults_.size() << " faults:\n" << joined(faults_);
}

TEST_P(HostileInput, ACustomerSavedWithSqlAndMarkupInItsNameKeepsItVerbatim) {
    const std::string name = "x'); DROP TABLE Customers; --<script>alert(1)</script>";
    const auto customers = conn_->query("SELECT COUNT(*) FROM Customers").value(0, 0).toInt();
    c().menu("mFormCatalogue");
    c().click(c().formOf("FormCatalogue"), "TCusTuniEdit");
    const auto editor = c().formOf("TCusTuniEdit");
    ASSERT_NE(editor, 0u);
    c().type(editor, "xCust_name", name);
    // The sample hotel asks for an identity with every customer.
    auto* idType = c().find(editor, "cbID_type");
    ASSERT_TRUE(idType && idType->props.contains("items") && !idType->props["items"].empty());
    c().type(editor, "cbID_type", idType->props["items"][0][0]);
    c().type(editor, "xID_number", "9876543210");
    Json saved = c().click(editor, "btnSave");
    ASSERT_FALSE(c().dialog()) << c().dialog()->dump();
    inspect(saved);

    auto rows = conn_->query("SELECT Cust_id FROM Customers WHERE Cust_name = ?", {db::Variant(name)});
    ASSERT_EQ(rows.recordCount(), 1u) << "stored with its name as typed";
    EXPECT_EQ(conn_->query("SELECT COUNT(*) FROM Customers").value(0, 0).toInt(), customers + 1);
    EXPECT_EQ(conn_->query("SELECT COUNT(*) FROM Units").recordCount(), 1u) << "the units table is still there";

    // The customer list shows the name back as a cell's text, character for character.
    closeForm(editor);
    c().menu("mCustomers");
    auto shown = c().forms();
    ASSERT_FALSE(shown.empty());
    bool found = false;
    for (auto* ctl : c().controls(shown.back()))
        if (ctl->kind == "grid" && ctl->props.contains("rows"))
            for (auto& row : ctl->props["rows"])
                for (auto& cell : row) found = found || cell == name;
    EXPECT_TRUE(found) << "the customer list shows the name verbatim";
    EXPECT_TRUE(faults_.empty()) << joined(faults_);
}

VW_INSTANTIATE_ENGINES(HostileInput);

}  // namespace
