#include <gtest/gtest.h>

#include "platform/web/testing.h"
#include "platform/web/web.h"
#include "web_test_helpers.h"

namespace {

using web::Json;
using webtest::propsOf;

db::ColumnInfo column(const char* name, db::ColumnType type) {
    db::ColumnInfo c;
    c.name = name;
    c.type = type;
    return c;
}

db::Recordset banks() {
    return db::Recordset({column("Bank_id", db::ColumnType::Integer), column("Name", db::ColumnType::VarChar)},
                         {{1, "Bank 1"}, {2, "Bank 2"}, {3, "Bank 3"}});
}

// A master-data form: a grid and a bound edit over the banks, their buttons tied to the state, and
// a note per bank in a detail data set that follows the current bank.
class TBanks : public web::Form {
public:
    web::DataSet ds;
    web::DataSet notes;
    web::Grid& grid = add<web::Grid>("grid");
    web::Edit& xName = add<web::Edit>("xName");
    web::Edit& xNote = add<web::Edit>("xNote");
    web::Button& btnAdd = add<web::Button>("btnAdd");
    web::Button& btnDelete = add<web::Button>("btnDelete");
    web::Button& btnSave = add<web::Button>("btnSave");
    web::Button& btnCancel = add<web::Button>("btnCancel");
    web::Button& btnExit = add<web::Button>("btnExit").setCancel(true);
    web::Button& btnPick = add<web::Button>("btnPick");
    bool canEdit = true;
    bool refuseSave = false;
    std::vector<std::string> saved;

    TBanks() {
        setFreeOnClose(false);  // the tests look at it after it closed
        ds.beforeEdit = [this](web::DataSet&) {
            if (!canEdit) throw web::UserError("You do not have permission to do this task", "ليس لديك الصلاحية");
        };
        ds.onApply = [this](web::DataSet& d, web::UpdateKind) {
            if (refuseSave) throw web::UserError("The record was not saved.", "لم يتم حفظ السجل.");
            saved.push_back(d.field("Name").toString());
        };
        ds.afterScroll = [this](web::DataSet& d) {
            notes.open(
                db::Recordset({column("Note", db::ColumnType::VarChar)}, {{"note of " + d.field("Name").toString()}}));
        };
        notes.onApply = [this](web::DataSet& d, web::UpdateKind) { saved.push_back(d.field("Note").toString()); };
        ds.addDetail(notes);
        ds.open(banks());
        grid.setDataSet(ds).setSortable(true);
        grid.addColumn("Name", "Name");
        xName.bind(ds, "Name");
        xNote.bind(notes, "Note");
        bindEditButtons(
            ds, {.edit = {&btnSave, &btnCancel}, .browse = {&btnAdd}, .browseRow = {&btnDelete}, .row = {&btnPick}});
        watchEdits(notes);
        btnAdd.onClick = [this] { ds.append(); };
        btnSave.onClick = [this] { ds.post(); };
        btnCancel.onClick = [this] { ds.cancel(); };
        btnExit.onClick = [this] { closeByUser(web::mrCancel); };
    }
};

// A session that starts with the form shown.
template <class F>
web::ModuleFactory showing() {
    return [](web::WebSession&) {
        web::create<F>().show();
        return std::unique_ptr<web::SessionModule>();
    };
}

web::ModuleFactory banksModule() {
    return showing<TBanks>();
}

web::SessionOptions arabic() {
    web::SessionOptions o;
    o.arabic = true;
    return o;
}

// Save, Cancel, Add, Delete, Pick.
std::vector<bool> buttons(const TBanks& f) {
    return {f.btnSave.enabled(), f.btnCancel.enabled(), f.btnAdd.enabled(), f.btnDelete.enabled(), f.btnPick.enabled()};
}

TEST(WebEdits, TheFirstChangePutsTheDataSetIntoEditAndTheButtonsFollow) {
    web::TestSession ts(banksModule());
    auto& f = ts.form<TBanks>();
    EXPECT_EQ(f.xName.prop("startsEdit"), true);
    EXPECT_EQ(buttons(f), (std::vector<bool>{false, false, true, true, true}));

    // The browser reports the first keystroke before the value; the value follows with the next event.
    Json answer = ts.fire(f.xName, "edit");
    EXPECT_EQ(f.ds.state(), web::DataState::Edit);
    EXPECT_FALSE(f.ds.modified());
    EXPECT_EQ(buttons(f), (std::vector<bool>{true, true, false, false, true}));
    EXPECT_EQ(propsOf(answer, f.btnSave.id())["enabled"], true);
    EXPECT_TRUE(propsOf(answer, f.xName.id())["startsEdit"].is_null());
    // The typed text is not sent back while the user goes on typing.
    EXPECT_FALSE(propsOf(answer, f.xName.id()).contains("text"));

    ts.type(f.xName, "Bank One").click(f.btnSave);
    EXPECT_EQ(f.saved, std::vector<std::string>{"Bank One"});
    EXPECT_EQ(buttons(f), (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(f.xName.prop("startsEdit"), true);

    ts.click(f.btnAdd);
    EXPECT_EQ(buttons(f), (std::vector<bool>{true, true, false, false, true}));
    EXPECT_TRUE(f.xName.prop("startsEdit").is_null());
    ts.click(f.btnCancel);
    ts.run([&] { f.ds.open(db::Recordset(f.ds.fields(), {})); });
    EXPECT_EQ(buttons(f), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_TRUE(f.xName.prop("startsEdit").is_null());  // no row to change
    ts.run([&] { f.ds.close(); });
    EXPECT_EQ(buttons(f), (std::vector<bool>{false, false, false, false, false}));
}

TEST(WebEdits, ARefusedFirstChangeShowsItsBoxAndTheStoredValueAgain) {
    web::TestSession ts(banksModule());
    auto& f = ts.form<TBanks>();
    f.canEdit = false;
    Json answer = ts.fire(f.xName, "edit");
    EXPECT_EQ(ts.messages(), std::vector<std::string>{"You do not have permission to do this task"});
    EXPECT_EQ(f.ds.state(), web::DataState::Browse);
    EXPECT_EQ(buttons(f), (std::vector<bool>{false, false, true, true, true}));
    // The box shows the stored value, and the browser reports the next first change again.
    EXPECT_EQ(propsOf(answer, f.xName.id())["text"], "Bank 1");
    EXPECT_EQ(propsOf(answer, f.xName.id())["startsEdit"], true);

    // A read-only box does not start an edit.
    ts.run([&] { f.xName.setReadOnly(true); });
    EXPECT_TRUE(f.xName.prop("startsEdit").is_null());
}

// Every way the user closes the form asks, and each answer does what it says.
TEST(WebEdits, ClosingWithUnsavedChangesAsksAndFollowsTheAnswer) {
    struct Case {
        int answer;
        bool open;
        std::vector<std::string> saved;
        std::string name;
    };
    const Case cases[] = {
        {web::mrYes, false, {"Changed"}, "Changed"},
        {web::mrNo, false, {}, "Bank 1"},
        {web::mrCancel, true, {}, "Changed"},
    };
    for (const char* way : {"close box", "Exit", "Escape"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way) + " answered " + std::to_string(c.answer));
            web::TestSession ts(banksModule());
            auto& f = ts.form<TBanks>();
            ts.type(f.xName, "Changed");
            if (std::string(way) == "close box")
                ts.closeForm(f);
            else if (std::string(way) == "Exit")
                ts.click(f.btnExit);
            else
                ts.fire(f.btnExit, "click", {{"key", "Escape"}});
            Json question = ts.openDialog();
            ASSERT_FALSE(question.is_null());
            EXPECT_EQ(question["text"], "Save changes?");
            EXPECT_EQ(question["buttons"], (Json::array({{{"result", web::mrYes}, {"caption", "Yes"}},
                                                         {{"result", web::mrNo}, {"caption", "No"}},
                                                         {{"result", web::mrCancel}, {"caption", "Cancel"}}})));
            EXPECT_TRUE(f.showing());
            ts.answer(c.answer);
            EXPECT_EQ(f.showing(), c.open);
            EXPECT_EQ(f.saved, c.saved);
            EXPECT_EQ(f.ds.field("Name").toString(), c.name);
            EXPECT_EQ(f.ds.editing(), c.answer == web::mrCancel);
        }
    }
}

// A bank's fee in a money box bound to its row, with a Save and a Cancel that reverts the row.
class TFees : public web::Form {
public:
    web::DataSet ds;
    web::Edit& xName = add<web::Edit>("xName");
    web::NumberEdit& xFee = add<web::NumberEdit>("xFee");
    web::Button& btnSave = add<web::Button>("btnSave");
    web::Button& btnCancel = add<web::Button>("btnCancel");
    std::vector<std::string> saved;

    TFees() {
        setFreeOnClose(false);
        ds.onApply = [this](web::DataSet& d, web::UpdateKind) {
            saved.push_back(d.field("Name").toString() + " " + d.field("Fee").toCurrency().toString(2));
        };
        ds.open(db::Recordset({column("Name", db::ColumnType::VarChar), column("Fee", db::ColumnType::Money)},
                              {{"Bank 1", db::Currency::fromInt(5)}}));
        xName.bind(ds, "Name");
        xFee.setLabel("Fee").setMoney().bind(ds, "Fee");
        bindEditButtons(ds, {.edit = {&btnSave}, .cancel = {&btnCancel}});
        btnSave.onClick = [this] { ds.post(); };
        btnCancel.onClick = [this] { ds.cancel(); };
    }
};

// The page closes a form without the amount a box refused (it keeps showing it): with nothing else
// typed the form closes at once; with more typed the close asks, and its Yes is refused as the box was,
// never saving the row past that amount, while No closes.
TEST(WebEdits, TheWayOutPastARefusedAmountAsksAboutTheRestAndNeverSavesIt) {
    const std::string refusal =
        "\"Fee\" takes at most two decimals (halalas): 5.125 cannot be kept. Correct the amount.";
    {
        web::TestSession ts(showing<TFees>());
        auto& f = ts.form<TFees>();
        ts.type(f.xFee, "5.125").fire(f.xFee, "change");
        EXPECT_EQ(ts.messages().back(), refusal);
        ts.closeForm(f);
        EXPECT_TRUE(ts.openDialog().is_null());
        EXPECT_FALSE(f.showing());
    }
    web::TestSession ts(showing<TFees>());
    auto& f = ts.form<TFees>();
    ts.type(f.xName, "Bank One").type(f.xFee, "5.125").fire(f.xFee, "change");
    ASSERT_TRUE(f.xFee.refused());
    ts.closeForm(f);
    EXPECT_EQ(ts.openDialog()["text"], "Save changes?");
    ts.answer(web::mrYes);
    EXPECT_EQ(ts.messages().back(), refusal);
    EXPECT_TRUE(f.showing());
    EXPECT_TRUE(f.saved.empty());
    EXPECT_EQ(f.ds.field("Name").toString(), "Bank One") << "what was typed stays";
    ts.closeForm(f);
    ts.answer(web::mrNo);
    EXPECT_FALSE(f.showing());
    EXPECT_TRUE(f.saved.empty());
}

// A Cancel that reverts the row drops the amount the box refused with the edit: the box shows the stored
// fee again and the form goes on, whether the page sent the amount with the click (as it does with any
// other act) or not, and a value typed with it that no box takes goes the same way. A Save keeps
// refusing the amount until then.
TEST(WebEdits, AButtonThatDiscardsTheEditDropsTheAmountItsBoxRefused) {
    const std::string refusal =
        "\"Fee\" takes at most two decimals (halalas): 5.125 cannot be kept. Correct the amount.";
    for (const Json& sent : {Json(), Json("5.125"), Json("5,12")}) {
        SCOPED_TRACE(sent.dump());
        web::TestSession ts(showing<TFees>());
        auto& f = ts.form<TFees>();
        EXPECT_TRUE(f.btnCancel.discards());
        ts.fire(f.xFee, "edit");
        ts.type(f.xName, "Bank One").type(f.xFee, "5.125").fire(f.xFee, "change");
        ts.type(f.xFee, "5.125").click(f.btnSave);
        ASSERT_EQ(ts.messages(), (std::vector<std::string>{refusal, refusal}));
        EXPECT_TRUE(f.ds.editing());

        if (!sent.is_null()) ts.type(f.xFee, sent);
        Json answer = ts.click(f.btnCancel);
        EXPECT_EQ(ts.messages().size(), 2u) << "nothing refused again";
        EXPECT_FALSE(f.ds.editing());
        EXPECT_FALSE(f.xFee.refused());
        EXPECT_EQ(propsOf(answer, f.xFee.id()).value("text", Json()), "5.00") << "the stored fee shown again";
        EXPECT_TRUE(propsOf(answer, f.xFee.id()).contains("refused")) << "and the refusal over";
        EXPECT_EQ(f.ds.field("Name").toString(), "Bank 1");

        ts.fire(f.xFee, "edit");
        ts.type(f.xFee, "6.50").click(f.btnSave);
        EXPECT_EQ(f.saved, std::vector<std::string>{"Bank 1 6.50"});
    }
}

TEST(WebEdits, TheQuestionIsInTheSessionsLanguageOrTheFormsOwn) {
    web::TestSession ts(banksModule(), arabic());
    auto& f = ts.form<TBanks>();
    ts.type(f.xName, "تغيير").closeForm(f);
    Json question = ts.openDialog();
    EXPECT_EQ(question["text"], "هل تريد حفظ التغييرات؟");
    EXPECT_EQ(question["buttons"][0]["caption"], "نعم");
    EXPECT_EQ(question["buttons"][1]["caption"], "لا");
    EXPECT_EQ(question["buttons"][2]["caption"], "إلغاء");
    ts.answer(web::mrCancel);

    ts.run([&] { f.setSaveQuestion("حفظ البنك؟"); });
    ts.closeForm(f);
    EXPECT_EQ(ts.openDialog()["text"], "حفظ البنك؟");
}

TEST(WebEdits, AFailedSaveKeepsTheFormAndTheRowWithTheTypedValues) {
    web::TestSession ts(banksModule());
    auto& f = ts.form<TBanks>();
    f.refuseSave = true;
    ts.type(f.xName, "Changed").closeForm(f);
    ts.answer(web::mrYes);
    EXPECT_EQ(ts.messages().back(), "The record was not saved.");
    EXPECT_TRUE(f.showing());
    EXPECT_EQ(f.ds.state(), web::DataState::Edit);
    EXPECT_EQ(f.ds.field("Name").toString(), "Changed");

    Json answer = ts.fire(f.grid, "click", {{"row", 2}});
    answer = ts.answer(web::mrYes);
    EXPECT_EQ(ts.messages().back(), "The record was not saved.");
    EXPECT_EQ(f.ds.recNo(), 0u);
    EXPECT_EQ(f.ds.field("Name").toString(), "Changed");
    EXPECT_EQ(propsOf(answer, f.grid.id())["row"], 0);  // the browser's cursor goes back
}

TEST(WebEdits, NothingTypedNothingAsked) {
    // Put into edit (a keystroke taken back) or a new row left as it came: closed without a question.
    for (bool adding : {false, true}) {
        web::TestSession ts(banksModule());
        auto& f = ts.form<TBanks>();
        if (adding)
            ts.click(f.btnAdd);
        else
            ts.fire(f.xName, "edit");
        ts.closeForm(f);
        EXPECT_TRUE(ts.openDialog().is_null());
        EXPECT_FALSE(f.showing());
        EXPECT_FALSE(f.ds.editing());
        EXPECT_TRUE(f.saved.empty());
    }
}

// A click on another row, a sort and a move of the master with a changed detail all ask first.
TEST(WebEdits, MovingAwayFromAChangedRowAsksAndFollowsTheAnswer) {
    struct Case {
        int answer;
        std::size_t recNo;
        std::vector<std::string> saved;
    };
    const Case cases[] = {
        {web::mrYes, 2, {"Changed"}},
        {web::mrNo, 2, {}},
        {web::mrCancel, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        web::TestSession ts(banksModule());
        auto& f = ts.form<TBanks>();
        ts.type(f.xName, "Changed").fire(f.grid, "click", {{"row", 2}});
        EXPECT_EQ(ts.openDialog()["text"], "Save changes?");
        EXPECT_EQ(f.ds.recNo(), 0u);
        Json answer = ts.answer(c.answer);
        EXPECT_EQ(f.ds.recNo(), c.recNo);
        EXPECT_EQ(f.saved, c.saved);
        EXPECT_EQ(f.ds.editing(), c.answer == web::mrCancel);
        EXPECT_EQ(propsOf(answer, f.grid.id())["row"], c.recNo);
        if (c.answer == web::mrNo) {
            EXPECT_EQ(f.ds.value(0, 1).toString(), "Bank 1");
        }
    }

    web::TestSession ts(banksModule());
    auto& f = ts.form<TBanks>();
    ts.type(f.xName, "Changed").fire(f.grid, "sort", {{"field", "Name"}});
    ts.answer(web::mrCancel);
    EXPECT_TRUE(f.ds.sortField().empty());
    ts.fire(f.grid, "sort", {{"field", "Name"}});
    ts.answer(web::mrYes);
    EXPECT_EQ(f.ds.sortField(), "Name");
    EXPECT_EQ(f.saved, std::vector<std::string>{"Changed"});

    ts.type(f.xNote, "a note").fire(f.grid, "click", {{"row", 1}});
    EXPECT_EQ(ts.openDialog()["text"], "Save changes?");
    ts.answer(web::mrNo);
    EXPECT_EQ(f.notes.field("Note").toString(), "note of " + f.ds.field("Name").toString());
    EXPECT_EQ(f.saved.size(), 1u);
}

// A dialog of unbound boxes saved by its own button.
class TUserBox : public web::Form {
public:
    web::Edit& xName = add<web::Edit>("xName");
    web::Button& btnSave = add<web::Button>("btnSave");
    web::Button& btnCancel = add<web::Button>("btnCancel").setCancel(true).setModalResult(web::mrCancel);
    std::vector<std::string> saved;

    TUserBox() {
        setFreeOnClose(false);
        btnSave.onClick = [this] { save(); };
        trackChanges([this] { save(); });
    }
    void save() {
        if (xName.text().find_first_not_of(' ') == std::string::npos)
            throw web::UserError("Invalid user name", "اسم المستخدم غير صحيح");
        saved.push_back(xName.text());
        close(web::mrOk);
    }
};

TEST(WebEdits, ADialogThatTracksItsBoxesAsksTooButItsCancelButtonDrops) {
    auto module = [](web::WebSession&) {
        web::create<TUserBox>().showModal();
        return std::unique_ptr<web::SessionModule>();
    };
    struct Case {
        const char* typed;
        int answer;
        bool open;
        std::vector<std::string> saved;
    };
    const Case cases[] = {
        {"sara", web::mrYes, false, {"sara"}},
        {" ", web::mrYes, true, {}},  // refused: the dialog stays
        {"sara", web::mrNo, false, {}},
        {"sara", web::mrCancel, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " answered " + std::to_string(c.answer));
        web::TestSession ts(module);
        auto& f = ts.form<TUserBox>();
        ts.type(f.xName, c.typed).closeForm(f);
        EXPECT_EQ(ts.openDialog()["text"], "Save changes?");
        ts.answer(c.answer);
        EXPECT_EQ(f.showing(), c.open);
        EXPECT_EQ(f.saved, c.saved);
    }

    // Escape presses the cancel button only after the question; a click on it drops the typing.
    for (bool escape : {true, false}) {
        web::TestSession ts(module);
        auto& f = ts.form<TUserBox>();
        ts.type(f.xName, "sara").fire(f.btnCancel, "click", escape ? Json{{"key", "Escape"}} : Json::object());
        EXPECT_EQ(ts.openDialog().is_null(), !escape);
        if (escape) ts.answer(web::mrNo);
        EXPECT_FALSE(f.showing());
        EXPECT_EQ(f.modalResult(), web::mrCancel);
        EXPECT_TRUE(f.saved.empty());
    }
}

// A dialog of every kind of unbound box, each filled by the form's code as it opens; a stored 14.2857
// shows as 14.
class TEveryBox : public web::Form {
public:
    web::Edit& xText = add<web::Edit>("xText");
    web::Memo& xMemo = add<web::Memo>("xMemo");
    web::NumberEdit& xNumber = add<web::NumberEdit>("xNumber");
    web::DateEdit& xDate = add<web::DateEdit>("xDate");
    web::TimeEdit& xTime = add<web::TimeEdit>("xTime");
    web::CheckBox& chTick = add<web::CheckBox>("chTick");
    web::RadioGroup& rgPick = add<web::RadioGroup>("rgPick");
    web::ComboBox& cbList = add<web::ComboBox>("cbList");
    web::LookupCombo& xLookup = add<web::LookupCombo>("xLookup");
    web::Edit& xDateOut = add<web::Edit>("xDateOut");

    TEveryBox() {
        setFreeOnClose(false);
        xText.setText("Ali");
        xMemo.setText("note");
        xNumber.setDecimals(0).setValue(*db::Currency::parse("14.2857"));
        xDate.setDate(20240701);
        xTime.setTime(905);
        chTick.setChecked(true);
        rgPick.setItems({"day", "week"}).setItemIndex(0);
        cbList.setItems({"cash", "card"}).setItemIndex(0);
        xLookup.setItems({{db::Variant(1), "one"}, {db::Variant(2), "two"}}).setValue(db::Variant(1));
        // What the form works out from a typed box is the form's, not typed work.
        xNumber.onChange = [this] { xDateOut.setText("day " + xNumber.text()); };
        trackChanges([this] { close(web::mrOk); });
    }
};

// Every kind of box counts: a value typed that differs from the one shown makes closing ask; the shown
// value typed again, or one the form's code puts into a box, is no edit.
TEST(WebEdits, EveryKindOfUnboundBoxCountsWhenItsValueChanges) {
    const web::ModuleFactory module = showing<TEveryBox>();
    struct Case {
        const char* box;
        Json typed;
        bool asks;
    };
    const Case cases[] = {
        {"xText", "Sara", true},        {"xText", "Ali", false},    {"xMemo", "note\nmore", true},
        {"xMemo", "note", false},       {"xNumber", "15", true},    {"xNumber", "", true},
        {"xNumber", "14", false},       {"xNumber", "14.0", false}, {"xDate", "2024-07-02", true},
        {"xDate", "2024-07-01", false}, {"xTime", "10:00", true},   {"xTime", "09:05", false},
        {"chTick", false, true},        {"chTick", true, false},    {"rgPick", 1, true},
        {"rgPick", 0, false},           {"cbList", 1, true},        {"cbList", 0, false},
        {"xLookup", "2", true},         {"xLookup", "1", false},
    };
    for (const Case& c : cases) {
        web::TestSession ts(module);
        auto& f = ts.form<TEveryBox>();
        web::Control& box = *f.find(c.box);
        SCOPED_TRACE(std::string(c.box) + " typed " + c.typed.dump());
        ts.type(box, c.typed).fire(box, "change");
        ts.closeForm(f);
        EXPECT_EQ(ts.openDialog().is_null(), !c.asks);
        if (!c.asks) continue;
        EXPECT_EQ(ts.openDialog()["text"], "Save changes?");
        ts.answer(web::mrCancel);
        EXPECT_TRUE(f.showing());
    }

    web::TestSession ts(module);
    auto& f = ts.form<TEveryBox>();
    ts.run([&] {
        f.xNumber.setValue(20.0);
        f.xDate.setDate(20240801);
        f.xLookup.setValue(db::Variant(2));
    });
    ts.closeForm(f);
    EXPECT_TRUE(ts.openDialog().is_null()) << "boxes the code filled hold nothing typed";
    EXPECT_FALSE(f.showing());
}

// A line panel of unbound boxes beside the grid of its rows, saved by the form's own button.
class TBankLines : public web::Form {
public:
    web::DataSet ds;
    web::Grid& grid = add<web::Grid>("grid");
    web::Edit& xName = add<web::Edit>("xName");
    std::vector<std::string> saved;

    TBankLines() {
        setFreeOnClose(false);
        ds.open(banks());
        grid.setDataSet(ds);
        grid.addColumn("Name", "Name");
        ds.afterScroll = [this](web::DataSet&) { showRow(); };
        showRow();
        trackChanges([this] { saved.push_back(xName.text()); });
        trackRowChanges(ds, {.typed = [this] { return xName.text() != ds.field("Name").toString(); },
                             .save = [this] { saved.push_back(xName.text()); },
                             .drop = [this] { showRow(); }});
    }
    void showRow() { xName.setText(ds.field("Name").toString()); }
};

// A click on another row of the grid asks about the row's typed boxes: Yes saves them, No shows the
// other row, Cancel stays on the typed row; nothing typed, nothing asked.
TEST(WebEdits, AGridLeavingARowOfTypedBoxesAsksAndFollowsTheAnswer) {
    const web::ModuleFactory module = showing<TBankLines>();
    struct Case {
        int answer;
        std::size_t recNo;
        std::string shown;
        std::vector<std::string> saved;
    };
    const Case cases[] = {
        {web::mrYes, 2, "Bank 3", {"Changed"}},
        {web::mrNo, 2, "Bank 3", {}},
        {web::mrCancel, 0, "Changed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        web::TestSession ts(module);
        auto& f = ts.form<TBankLines>();
        ts.type(f.xName, "Changed").fire(f.grid, "click", {{"row", 2}});
        EXPECT_EQ(ts.openDialog()["text"], "Save changes?");
        Json answer = ts.answer(c.answer);
        EXPECT_EQ(f.ds.recNo(), c.recNo);
        EXPECT_EQ(f.xName.text(), c.shown);
        EXPECT_EQ(f.saved, c.saved);
        EXPECT_EQ(propsOf(answer, f.grid.id())["row"], c.recNo);
    }

    web::TestSession ts(module);
    auto& f = ts.form<TBankLines>();
    ts.fire(f.grid, "click", {{"row", 1}});
    EXPECT_TRUE(ts.openDialog().is_null());
    EXPECT_EQ(f.xName.text(), "Bank 2");
}

}  // namespace
