// Nothing typed into a form that edits a record is lost unasked. Every form of the form catalogue is
// opened on a hotel with group bookings and group rents of two lines each; into each kind of box the
// form asks about (text, number, date, time, list) a value other than the shown one is typed, and then
// each way out of the form is taken, each from the form opened afresh with the value just typed: a click
// on another row of each grid, the record navigation, the reload (Refresh, and the window coming back on
// top), Close, Escape and the window's close box. Each asks "Save changes?" (answered Cancel) or leaves
// the form open with the typed value; a Close that saves the row as designed (the customer editor's)
// closes with the value saved. And an amount finer than a halala typed into a money box of each form is
// refused; each way out of the form and each Cancel clicked then, as the page clicks them, goes on past
// it: the form closes or asks, or the box shows its value again, never saying the refusal again.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/program_parts.h"
#include "board/group_rent_form.h"
#include "platform/web/catalogue.h"
#include "platform/web/controls.h"
#include "platform/web/grid.h"
#include "reservations/group_res_form.h"
#include "shell/main_form.h"
#include "shell/master_fixture.h"

namespace {

using db::Currency;
using web::Json;

// The data set a box shows; nullptr for an unbound box, or a control that is no box.
template <class... Boxes>
web::DataSet* boundTo(web::Control& c) {
    web::DataSet* ds = nullptr;
    ((ds = ds ? ds : dynamic_cast<Boxes*>(&c) ? dynamic_cast<Boxes*>(&c)->boundDataSet() : nullptr), ...);
    return ds;
}
template <class... Boxes>
std::string fieldOfAny(web::Control& c) {
    std::string field;
    ((field = field.empty() && dynamic_cast<Boxes*>(&c) ? dynamic_cast<Boxes*>(&c)->boundField() : field), ...);
    return field;
}
std::string fieldOf(web::Control& c) {
    return fieldOfAny<web::Edit, web::Memo, web::NumberEdit, web::DateEdit, web::TimeEdit, web::ComboBox,
                      web::LookupCombo, web::RadioGroup>(c);
}
web::DataSet* boundSet(web::Control& c) {
    return boundTo<web::Edit, web::Memo, web::NumberEdit, web::DateEdit, web::TimeEdit, web::ComboBox, web::LookupCombo,
                   web::RadioGroup>(c);
}

// A kind of box, the property that holds its value, and values to type into it (the first the box
// takes and that differs from the shown one is typed).
struct BoxKind {
    const char* name;
    const char* valueKey;
    std::function<std::vector<Json>(web::Control&)> values;
};

std::vector<Json> textValues(web::Control& c) {
    const std::string t = c.prop("text").is_string() ? c.prop("text").get<std::string>() : std::string();
    return {t + "7", "7", "2024-07-02", "02-07-2024", "10:30"};
}

const std::vector<BoxKind>& boxKinds() {
    static const std::vector<BoxKind> kinds{{"text", "text", textValues},
                                            {"number", "text",
                                             [](web::Control& c) -> std::vector<Json> {
                                                 const auto& n = dynamic_cast<web::NumberEdit&>(c);
                                                 return {(n.currency() + Currency::fromInt(1)).toString(0), "1", "2"};
                                             }},
                                            {"date", "date",
                                             [](web::Control& c) -> std::vector<Json> {
                                                 const int d = dynamic_cast<web::DateEdit&>(c).date();
                                                 return {d > 0 ? (d % 100 < 28 ? d + 1 : d - 1) : 20240702, 20240703};
                                             }},
                                            {"time", "time",
                                             [](web::Control&) -> std::vector<Json> {
                                                 return {"10:30", "11:45"};
                                             }},
                                            {"list", "", [](web::Control& c) -> std::vector<Json> {
                                                 std::vector<Json> out;
                                                 const Json& items = c.prop("items");
                                                 if (!items.is_array()) return out;
                                                 for (std::size_t i = 0; i < items.size(); ++i) {
                                                     if (dynamic_cast<web::LookupCombo*>(&c))
                                                         out.push_back(items[i][0]);
                                                     else
                                                         out.push_back(static_cast<int>(i));
                                                 }
                                                 return out;
                                             }}};
    return kinds;
}

// The kind of a box, or nullptr for a control that takes no typing (a tick box counts as no kind).
const BoxKind* kindOf(web::Control& c) {
    const auto& k = boxKinds();
    if (dynamic_cast<web::NumberEdit*>(&c)) return &k[1];
    if (dynamic_cast<web::DateEdit*>(&c)) return &k[2];
    if (dynamic_cast<web::TimeEdit*>(&c)) return &k[3];
    if (dynamic_cast<web::ComboBox*>(&c) || dynamic_cast<web::LookupCombo*>(&c) || dynamic_cast<web::RadioGroup*>(&c))
        return &k[4];
    if (dynamic_cast<web::Edit*>(&c) || dynamic_cast<web::Memo*>(&c)) return &k[0];
    return nullptr;
}

std::string valueOf(web::Control& c, const BoxKind& kind) {
    if (*kind.valueKey) return c.prop(kind.valueKey).dump();
    return c.prop(dynamic_cast<web::LookupCombo*>(&c) ? "value" : "index").dump();
}

void walk(web::Control& c, const std::function<void(web::Control&)>& visit) {
    visit(c);
    if (auto* box = dynamic_cast<web::Container*>(&c))
        for (auto& child : box->children()) walk(*child, visit);
}

// Whether a box's data set was posted holding the value typed into the box: a Close that saves by
// design (the customer editor's) loses nothing.
class SaveWatch : public web::DataObserver {
public:
    SaveWatch(web::Control& box, const std::string& typed) : field_(fieldOf(box)), typed_(Json::parse(typed)) {
        observe(boundSet(box));
    }
    ~SaveWatch() override = default;
    bool saved() const { return saved_; }

protected:
    void dataChanged(web::DataEvent e) override {
        const web::DataSet* ds = dataSet();
        if (e != web::DataEvent::StateChanged || !ds || !ds->active() || ds->editing() || ds->isEmpty()) return;
        const db::Variant& stored = ds->field(field_);
        saved_ = typed_.is_string() ? stored.toString() == typed_.get<std::string>()
                                    : typed_.is_number_integer() && stored.toInt() == typed_.get<long long>();
    }

private:
    std::string field_;
    Json typed_;
    bool saved_ = false;
};

class TypedWorkTest : public mastertest::MasterFormTest {
protected:
    TypedWorkTest() {
        m().SetupData.RoomHasSingleBillCustomer = true;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        for (int type : {1, 2})
            exec(
                "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMax) VALUES (1, ?, 'نوع', "
                "'Type', 2)",
                {type});
        for (const char* u : {"101", "102", "103", "104", "201", "202", "203"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day) VALUES (1, ?, ?, 0, 1, 2, ?, 100, 150)",
                {u, u[0] == '1' ? 1 : 2, true});
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 2, 'Admin')");
    }

    static TReservationListGroupInfoRec pick(int type, const char* unit, int dateIn) {
        TReservationListGroupInfoRec e;
        e.Hotel_ID = 1;
        e.Cust_ID = Currency::fromInt(5);
        e.Unit_type = type;
        e.Date_in = dateIn;
        e.Rate_type = 0;
        e.Freq = 2;
        e.Rate = Currency::fromInt(100);
        e.RequiredUnits = 1;
        e.RequiredCapacity = 1;
        TunitCheck u;
        u.Hotel_ID = 1;
        u.Unit_id = unit;
        u.RequiredCapacity = 1;
        u.UCapacityMax = 2;
        e.UList.unitCheck.push_back(u);
        return e;
    }
    static TReservationListGroupInfoRecArr picks(std::vector<TReservationListGroupInfoRec> list) {
        TReservationListGroupInfoRecArr a;
        a.resList = std::move(list);
        return a;
    }

    // A group rent, a group reservation and a chain booking, each of two lines, written by their forms.
    void writeGroups() {
        ts().run([&] {
            OpenRentGroupEdit();
            auto& rent = web::session().instance<TRentGroupEdit>();
            EXPECT_TRUE(rent.AddFromSearch(picks({pick(1, "101", 20240701), pick(2, "201", 20240701)}), {}));
            rent.close();
            OpenResGroup();
            auto* group = shown<TResGroup>();
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(group->WriteSelection({}, picks({pick(1, "102", 20240710), pick(2, "202", 20240710)})));
            group->close();
            OpenResGroupAllHotels();
            auto* chain = shown<TResGroupAllHotels>();
            ASSERT_NE(chain, nullptr);
            EXPECT_TRUE(chain->WriteSelection({}, picks({pick(1, "103", 20240720), pick(2, "203", 20240720)})));
            chain->close();
        });
        answerAll();
        ASSERT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups"), 2) << lastMessage();
        ASSERT_EQ(count("SELECT COUNT(*) FROM Reservations_Group"), 2) << lastMessage();
        ASSERT_EQ(count("SELECT COUNT(*) FROM Res_All_Hotel_Groups"), 2) << lastMessage();
    }

    void answerAll(int result = web::mrCancel) {
        for (int n = 0; n < 10 && !ts().openDialog().is_null(); ++n) ts().answer(result);
    }
    bool showing(web::Form* f) {
        for (auto& g : ts().session().forms())
            if (g.get() == f) return f->showing();
        return false;
    }
    // Opens the catalogue's form; the window that came up on top, or nullptr.
    web::Form* open(const std::string& name) {
        ts().run([&] { web::openCatalogueForm(name); });
        answerAll();
        web::Form* top = nullptr;
        ts().run([&] { top = ts().session().topWindow(); });
        return top && top->className() == name ? top : nullptr;
    }
    void dismiss(web::Form* f) {
        if (!showing(f)) return;
        ts().closeForm(*f);
        answerAll(web::mrNo);
        if (showing(f)) ts().run([&] { f->close(); });
        answerAll();
    }
    // The boxes the form asks about (bound to a data set it watches, or unbound on a form that tracks its
    // changes; usable and not read-only) by kind and panel: a header's and a line's boxes each.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> guardedBoxes(web::Form& f) {
        std::map<std::pair<std::string, std::string>, std::vector<std::string>> out;
        walk(f, [&](web::Control& c) {
            const BoxKind* kind = kindOf(c);
            if (!kind || c.name().empty() || !c.usable() || c.prop("readOnly") == true) return;
            web::DataSet* ds = boundSet(c);
            if (ds ? f.watches(*ds) && ds->active() && !ds->isEmpty() : f.tracksChanges())
                out[{kind->name, c.parent() ? c.parent()->name() : std::string()}].push_back(c.name());
        });
        return out;
    }
    // Types a value other than the shown one into the box as the browser does; the box's value then, or
    // empty when the box took none.
    std::string type(web::Form& f, web::Control& box, const BoxKind& kind) {
        const std::string before = valueOf(box, kind);
        for (const Json& v : kind.values(box)) {
            if (box.prop("startsEdit") == true) ts().fire(box, "edit");
            answerAll();
            ts().type(box, v).fire(box, "change");
            const bool refused = !ts().openDialog().is_null();
            answerAll();
            if (!showing(&f)) return {};
            const std::string now = valueOf(box, kind);
            if (!refused && now != before) return now;
        }
        return {};
    }

    struct Way {
        std::string name;
        std::function<void()> take;
    };
    // The ways out of the form as it stands, those that close it last.
    std::vector<Way> waysOut(web::Form& f) {
        std::vector<Way> ways;
        walk(f, [&](web::Control& c) {
            auto* grid = dynamic_cast<web::Grid*>(&c);
            if (!grid || !grid->usable() || !grid->dataSet() || !grid->dataSet()->active() ||
                grid->dataSet()->recordCount() < 2)
                return;
            const int row = grid->dataSet()->recNo() == 0 ? 1 : 0;
            ways.push_back({"a click on row " + std::to_string(row) + " of " + c.name(), [this, grid, row] {
                                ts().fire(*grid, "click", {{"row", row}});
                            }});
        });
        static const std::regex navigation("btn(First|Prior|Next|Last|Refresh)");
        walk(f, [&](web::Control& c) {
            if (dynamic_cast<web::Button*>(&c) && c.usable() && std::regex_match(c.name(), navigation))
                ways.push_back({c.name(), [this, &c] { ts().click(c); }});
        });
        ways.push_back({"the window back on top", [this] { coverWhile([] {}); }});
        static const std::regex closing("(Close|Exit)\\b.*");
        walk(f, [&](web::Control& c) {
            if ((dynamic_cast<web::Button*>(&c) || dynamic_cast<web::SpeedButton*>(&c)) && c.usable() &&
                std::regex_match(c.caption(), closing))
                ways.push_back({c.name() + " (" + c.caption() + ")", [this, &c] { ts().click(c); }});
        });
        web::Control* cancel = nullptr;
        walk(f, [&](web::Control& c) {
            if (!cancel && dynamic_cast<web::Button*>(&c) && c.usable() && c.prop("cancel") == true) cancel = &c;
        });
        ways.push_back({"Escape", [this, &f, cancel] {
                            if (cancel)
                                ts().fire(*cancel, "click", {{"key", "Escape"}});
                            else
                                ts().closeForm(f);
                        }});
        ways.push_back({"the close box", [this, &f] { ts().closeForm(f); }});
        return ways;
    }
    void walkForms(std::size_t part);
    void walkRefusedAmounts(std::size_t part);
};

// Every way out of every form of the catalogue's part `part` (of two, so that CTest's shards walk them
// side by side).
void TypedWorkTest::walkForms(std::size_t part) {
    RegisterProgramParts();
    ts().run([] { MainForm().show(); });
    writeGroups();

    std::vector<std::string> lost;
    std::set<std::string> walked, checked;
    int tries = 0;
    const std::vector<std::string> forms = web::catalogueForms();
    for (std::size_t i = part; i < forms.size(); i += 2) {
        const std::string& name = forms[i];
        walked.insert(name);
        web::Form* form = open(name);
        if (!form) continue;
        const auto boxes = guardedBoxes(*form);
        dismiss(form);
        for (const auto& [where, names] : boxes) {
            const std::string& kindName = where.first;
            const BoxKind& kind = *std::find_if(boxKinds().begin(), boxKinds().end(),
                                                [&](const BoxKind& k) { return kindName == k.name; });
            // The first box of the kind that takes a typed value; each way out is taken from the form
            // opened afresh with the value just typed.
            for (const std::string& boxName : names) {
                bool typedIn = false;
                for (std::size_t w = 0;; ++w) {
                    web::Form* f = open(name);
                    if (!f) break;
                    web::Control* box = f->find(boxName);
                    const std::string typed = box ? type(*f, *box, kind) : std::string();
                    const std::vector<Way> ways = typed.empty() ? std::vector<Way>{} : waysOut(*f);
                    if (w >= ways.size()) {
                        dismiss(f);
                        break;
                    }
                    typedIn = true;
                    ++tries;
                    const std::string at = name + " " + boxName + " (" + kindName + "), " + ways[w].name;
                    const SaveWatch watch(*box, typed);
                    ways[w].take();
                    std::string asked;
                    if (!ts().openDialog().is_null()) {
                        asked = ts().openDialog().value("text", std::string());
                        answerAll();
                    }
                    if (!asked.empty() && asked != "Save changes?") lost.push_back(at + ": asked \"" + asked + "\"");
                    if (!showing(f)) {
                        if (!watch.saved()) lost.push_back(at + ": the form closed without a word");
                        continue;
                    }
                    box = f->find(boxName);
                    if (!box || valueOf(*box, kind) != typed) {
                        lost.push_back(at + ": the typed " + typed + " is gone (" +
                                       (box ? valueOf(*box, kind) : std::string("no box")) + ")" +
                                       (asked.empty() ? ", nothing asked" : ""));
                    }
                    dismiss(f);
                }
                if (!typedIn) continue;
                checked.insert(name + " " + kindName);
                break;
            }
        }
    }

    const std::map<std::string, std::vector<const char*>> must{
        {"TResGroup", {"number", "date", "time", "list", "text"}},
        {"TResGroupAllHotels", {"number", "date", "list", "text"}},
        {"TRentGroupEdit", {"number", "date", "time", "list", "text"}},
        {"TCusTuniEdit", {"list", "text"}},
        {"TVoucherCollect", {"number", "list", "text"}}};
    for (const auto& [form, kinds] : must) {
        if (!walked.contains(form)) continue;
        for (const char* kind : kinds)
            EXPECT_TRUE(checked.contains(form + " " + kind)) << form << " " << kind << " was not typed into";
    }
    EXPECT_GT(checked.size(), 10u);
    std::string all;
    for (const std::string& l : lost) all += "\n  " + l;
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << tries << " ways out lost typed work:" << all;
}

// Each Cancel, Close and Exit button of every form of the catalogue's part `part` that has a money box,
// clicked after an amount finer than a halala was refused there. The page sends the refused amount with
// every act on the form but its way out (the form's cancel button, pressed by Escape too) and a button
// that discards the edit, as the test does here.
void TypedWorkTest::walkRefusedAmounts(std::size_t part) {
    RegisterProgramParts();
    ts().run([] { MainForm().show(); });
    writeGroups();

    static const std::regex leaving("\\s*(Cancel( changes)?|Close|Exit)\\s*");
    static const std::string refusal = "takes at most two decimals";
    std::vector<std::string> stuck;
    std::set<std::string> walked;
    // Whether a box saying the amount was refused came since `shown` boxes had.
    const auto refusedSince = [this](std::size_t shown) {
        const std::vector<std::string> texts = ts().messages();
        return std::any_of(texts.begin() + static_cast<std::ptrdiff_t>(std::min(shown, texts.size())), texts.end(),
                           [](const std::string& t) { return t.find(refusal) != std::string::npos; });
    };
    const std::vector<std::string> forms = web::catalogueForms();
    for (std::size_t i = part; i < forms.size(); i += 2) {
        const std::string& name = forms[i];
        web::Form* form = open(name);
        if (!form) continue;
        std::vector<std::string> boxes, buttons;
        walk(*form, [&](web::Control& c) {
            auto* n = dynamic_cast<web::NumberEdit*>(&c);
            if (n && n->money() && !c.name().empty() && c.usable() && c.prop("readOnly") != true)
                boxes.push_back(c.name());
            if (dynamic_cast<web::Button*>(&c) && !c.name().empty() && std::regex_match(c.caption(), leaving))
                buttons.push_back(c.name());
        });
        dismiss(form);
        for (const std::string& boxName : boxes) {
            bool refused = false;
            for (const std::string& buttonName : buttons) {
                web::Form* f = open(name);
                if (!f) break;
                auto* box = dynamic_cast<web::NumberEdit*>(f->find(boxName));
                if (box && box->prop("startsEdit") == true) ts().fire(*box, "edit");
                answerAll();
                web::Control* button = f->find(buttonName);
                if (!box || !showing(f) || !button || !button->usable()) {
                    dismiss(f);
                    continue;
                }
                std::size_t shown = ts().messages().size();
                ts().type(*box, "1.005").fire(*box, "change");
                answerAll();
                if (!refusedSince(shown)) {
                    dismiss(f);
                    break;
                }
                refused = true;
                walked.insert(name);
                const std::string at = name + " " + boxName + ", " + buttonName + " (" + button->caption() + ")";
                shown = ts().messages().size();
                if (button->prop("cancel") != true && button->prop("discards") != true) ts().type(*box, "1.005");
                ts().click(*button);
                if (refusedSince(shown))
                    stuck.push_back(at + ": the refusal again");
                else if (ts().openDialog().is_null() && showing(f) && f->find(boxName) == box && box->refused())
                    stuck.push_back(at + ": the box still shows the refused amount");
                answerAll();
                dismiss(f);
            }
            if (refused) break;
        }
    }
    for (const char* form : {"TVoucherCollect", "TVoucherOutlay", "TRenTuniEdit", "TNewCashTransfer"}) {
        const auto at = std::find(forms.begin(), forms.end(), form);
        if (at != forms.end() && static_cast<std::size_t>(at - forms.begin()) % 2 == part) {
            EXPECT_TRUE(walked.contains(form)) << form << " was not walked";
        }
    }
    std::string all;
    for (const std::string& s : stuck) all += "\n  " + s;
    EXPECT_TRUE(stuck.empty()) << stuck.size() << " buttons stuck at a refused amount:" << all;
}

TEST_P(TypedWorkTest, EveryWayOutOfTheFirstHalfsFormsAsksOrKeepsWhatWasTyped) {
    walkForms(0);
}

TEST_P(TypedWorkTest, EveryWayOutOfTheSecondHalfsFormsAsksOrKeepsWhatWasTyped) {
    walkForms(1);
}

TEST_P(TypedWorkTest, EveryWayOutAndCancelOfTheFirstHalfsFormsGoesPastARefusedAmount) {
    walkRefusedAmounts(0);
}

TEST_P(TypedWorkTest, EveryWayOutAndCancelOfTheSecondHalfsFormsGoesPastARefusedAmount) {
    walkRefusedAmounts(1);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, TypedWorkTest, ::testing::Values(std::string("sqlite")),
                         [](const auto& info) { return info.param; });

}  // namespace
