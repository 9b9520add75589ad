/*
 * Checks the helpers that prepare a form for its session: button pictures, captions and alignment
 * by language, combos filled and selected by code, cookies, and edits that accept only dates,
 * times or numbers. Most tests start a TestSession, run code inside it with run(), act as the
 * browser with type(), fire() and click(), and read the boxes shown from messages(). The fixture
 * points the program's folders at a temporary one, and the language is read from an ini file
 * there, so that file must be written before the session starts. Folders and clock are shared by
 * the whole process, so they are put back after use.
 */
#include "shell/form_setup.h"

#include <gtest/gtest.h>

#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "shell/typed_edits.h"
#include "support/test_db.h"

namespace {

// Gives each test an empty program folder of its own, so that no ini file or setting of the
// machine or of another test can change a result.
class SetupTest : public ::testing::Test {
protected:
    // The former paths are copied in the initialiser list, before the body replaces them. dir is
    // declared ahead of previous_, so the folder already exists when the body hands out its name.
    SetupTest() : previous_(GetProgramPaths()) {
        SetServerStartFolder(dir.str());
        SetSessionPaths(dir.str());
        std::filesystem::create_directories(dir.path() / "files");
    }
    // Members are destroyed after this body, so the paths point back to their old places before
    // the temporary folder is removed.
    ~SetupTest() override {
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }
    // Hands out a factory and not a module, because the module is built from the session it
    // belongs to, and that session exists only once a TestSession starts.
    web::ModuleFactory module() {
        return [](web::WebSession& s) { return std::make_unique<TUniMainModule>(s); };
    }
    testsupport::TempDir dir;
    ProgramPaths previous_;
};

// The control names are part of the test, because pictures are chosen by name: btnSaveClose and
// btnFirst match a row of the picture table and btnPlain matches none. The two labels differ in
// alignment to show that "right" is changed and "center" is left alone.
class TSampleForm : public web::Form {
public:
    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblTitle = FormCap.add<web::Label>("lblTitle");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::SpeedButton& btnSaveClose = buttons.add<web::SpeedButton>("btnSaveClose");
    web::SpeedButton& btnFirst = buttons.add<web::SpeedButton>("btnFirst");
    web::SpeedButton& btnPlain = buttons.add<web::SpeedButton>("btnPlain");
    web::Label& lblRight = add<web::Label>("lblRight").setAlign("right");
    web::Label& lblCenter = add<web::Label>("lblCenter").setAlign("center");
    Tx60MsgHolder Msgs{"Msgs", "TSampleForm", {{1, "Saved", "تم الحفظ"}}};

    // Members are initialised before the constructor body runs, so SetupForm finds every control
    // in place and a finished Msgs to pass the language to.
    TSampleForm() { SetupForm(*this, {&Msgs}); }
};

}  // namespace

// A name can contain several key words, and then the last matching row decides: btnAddCancel fits
// both "Add" and "Cancel" and gets cancel.bmp. BTN_DEL shows that letter case does not matter.
TEST(SpeedButtonPictures, LaterRowsOfTheTableWin) {
    // The arrows are crossed because the pictures suit a right-to-left page: btnFirst gets
    // Last.bmp, which stays "⏭" there and is mirrored to "⏮" on a left-to-right page.
    const std::pair<const char*, const char*> cases[] = {
        {"btnAdd", "add.bmp"},       {"btnSaveClose", "Exit.bmp"},
        {"BTN_DEL", "Delete2.bmp"},  {"btnOk", "OK2.bmp"},
        {"btnCancel", "cancel.bmp"}, {"btnAddCancel", "cancel.bmp"},
        {"btnEdit", "Edit.bmp"},     {"btn_Search", "Search.bmp"},
        {"btnPrint", "Print.bmp"},   {"btnRefresh", "Refresh.bmp"},
        {"btnFirst", "Last.bmp"},    {"btnPrev", "Next.bmp"},
        {"btnNext", "Prev.bmp"},     {"btnLast", "First.bmp"},
        {"btnJump", "select.bmp"},   {"btnLogin", ""},
        {"UniSpeedButton1", ""},
    };
    for (auto& [name, picture] : cases) EXPECT_EQ(SpeedButtonPicture(name), picture) << name;
    EXPECT_EQ(PictureIcon("Last.bmp", true), "⏭");
    EXPECT_EQ(PictureIcon("Last.bmp", false), "⏮") << "a left-to-right page mirrors the arrows back";
    EXPECT_EQ(PictureIcon("none.bmp", false), "");
}

TEST_F(SetupTest, SetupFormFollowsTheSessionLanguage) {
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // Written before the session is created, so that the session starts in this language; each
        // round overwrites the value of the one before.
        IniFile(dir.str() + "/VireltanWeb.ini").WriteBool("Lang", "RTL", arabic);
        web::TestSession ts(module());
        ts.run([] { web::create<TSampleForm>().show(); });
        auto& f = ts.form<TSampleForm>();
        EXPECT_EQ(ts.session().arabic(), arabic);
        EXPECT_TRUE(f.Msgs.ISintraweb);
        EXPECT_EQ(f.Msgs.IsArabic, arabic);
        EXPECT_EQ(f.Msgs.GetItem(1), arabic ? "تم الحفظ" : "Saved");
        // The exit picture has no direction, so its icon is the same in both languages, unlike the
        // arrow checked next.
        EXPECT_EQ(f.btnSaveClose.prop("icon"), "⏻");
        EXPECT_EQ(f.btnFirst.prop("icon"), arabic ? "⏭" : "⏮");
        // Null means that the property was not set at all, which differs from an empty icon.
        EXPECT_TRUE(f.btnPlain.prop("icon").is_null());
        EXPECT_EQ(f.lblRight.prop("align"), "left") << "the start of the line in either direction";
        EXPECT_EQ(f.lblCenter.prop("align"), "center");
        EXPECT_EQ(f.FormCap.prop("cls"), "form-title");
        EXPECT_EQ(f.FormCap.prop("fontSize"), 16);
    }
}

TEST_F(SetupTest, LayoutFrameBlanksItsPanels) {
    web::TestSession ts(module());
    ts.run([] {
        auto& f = web::create<web::Form>();
        auto& frame = f.add<web::Frame>("board");
        frame.add<web::Panel>("FormCap").setCaption("Type the caption");
        frame.add<web::Panel>("pnl").setCaption("Floor 1");
        Tx60MsgHolder h;
        // Called after the captions are set, since it replaces what it finds. Each caption becomes
        // a single space, not an empty string, and that goes for a real text such as "Floor 1" as
        // much as for the placeholder.
        SetupLayoutFrame(frame, {&h});
        EXPECT_EQ(frame.find("pnl")->caption(), " ");
        EXPECT_EQ(frame.find("FormCap")->caption(), " ");
        EXPECT_EQ(frame.find("FormCap")->prop("bold"), true);
        EXPECT_TRUE(h.ISintraweb);
    });
}

TEST_F(SetupTest, ComboCodesCookiesAndTheFirstVoucher) {
    web::SessionOptions options;
    // Cookies are what the browser brings along, so they are given with the options before the
    // session starts.
    options.cookies = {{"XUserName", "sara"}};
    web::TestSession ts(module(), options);
    ts.run([] {
        web::ComboBox combo;
        combo.setItems({"1: Cash", "2: Cheque"});
        combo.setItemIndex(0);
        // The code is the part of an item before its colon, so "2" finds "2: Cheque" at index 1.
        // For the unknown "9" the result is 0 while index 1 stays selected, so the result cannot
        // be taken for the current index.
        EXPECT_EQ(SelectComboByCode(combo, "2"), 1);
        EXPECT_EQ(ComboSelectedCode(combo), "2");
        EXPECT_EQ(SelectComboByCode(combo, "9"), 0);
        EXPECT_EQ(combo.itemIndex(), 1) << "an unknown code keeps the selection";
        // With nothing selected the code is "0", not an empty text.
        combo.setItemIndex(-1);
        EXPECT_EQ(ComboSelectedCode(combo), "0");

        web::LookupCombo lookup;
        // The code ends at a colon or at a dash. The numbers 1 and 2 are the values the lookup is
        // set by and have nothing to do with the codes 12 and 7.
        lookup.setItems({{1, "12: Riyadh"}, {2, "7-Jeddah"}});
        lookup.setValue(1);
        EXPECT_EQ(LookupComboSelectedCode(lookup), "12");
        lookup.setValue(2);
        EXPECT_EQ(LookupComboSelectedCode(lookup), "7");

        EXPECT_EQ(GetCookie("XUserName", "x"), "sara");
        EXPECT_EQ(GetCookie("CurrentDBName", "Demo"), "") << "a cookie the browser did not send is empty";
        // Setting a cookie sends an instruction to the browser, which is why the test looks for it
        // among the sent operations further down.
        SetCookie("CurrentDBName", "Hotel1");
    });
    EXPECT_EQ(GetCookie("CurrentDBName", "Demo"), "Demo") << "without a session only the default is left";
    bool found = false;
    for (auto& op : ts.sent())
        if (op.value("op", std::string()) == "cookie" && op["name"] == "CurrentDBName") {
            found = true;
            // 120 hours, so the browser keeps the cookie for five days.
            EXPECT_EQ(op["hours"], 120);
        }
    EXPECT_TRUE(found);

    // The clock is fixed so that "today" is 10 March 2024 whenever the test runs. SetClock returns
    // the clock it replaces, which is put back right after the call under test.
    auto previous = SetClock([] { return EncodeDateValue(2024, 3, 10); });
    TVouchers v;
    // Filled with values unlike a new record's, so that a field the reset forgets shows up in the
    // comparison.
    v.Voucher_id = 9;
    v.Remarks = "old";
    v.Posted = true;
    InitRentRecordToday(v);
    SetClock(previous);
    // A new record with only the two dates set. Comparing whole records also covers the fields not
    // named here.
    TVouchers expected;
    expected.Voucher_date = 20240310;
    expected.Voucher_dateH = SwitchCalendarDate(20240310);
    EXPECT_EQ(v, expected);
}

TEST_F(SetupTest, FillComboFromSqlUsesTheSessionConnection) {
    testsupport::TestDatabase db("sqlite");
    db.conn().exec("CREATE TABLE PayMethods (Pay_method INTEGER, Name_a VARCHAR(50), Name_e VARCHAR(50))");
    db.conn().exec("INSERT INTO PayMethods VALUES (0, 'نقدي', 'Cash'), (1, 'شيك', 'Cheque')");
    web::TestSession ts(module());
    ts.run([&] {
        auto& m = UniMainModule();
        // The opener has to be set before Open: it makes the module's connection go to the test
        // database, where the table was created.
        m.Conn.SetOpener([&db](const auto&) { return db.openAnother(); });
        m.Conn.Open();
        web::ComboBox combo;
        // The first argument picks the name column, true for the Arabic one; each item is the
        // code, a colon and the name.
        FillComboFromSql(true, combo, "SELECT * FROM PayMethods ORDER BY Pay_method", "Pay_method", "Name_a", "Name_e");
        EXPECT_EQ(combo.items(), (std::vector<std::string>{"0: نقدي", "1: شيك"}));
        // This form takes no language and follows the session, English here. The true at the end
        // goes with the extra "0:0" line in front.
        FillComboFromSqlLang(combo, "SELECT * FROM PayMethods ORDER BY Pay_method", "Pay_method", "Name_a", "Name_e",
                             true);
        EXPECT_EQ(combo.items(), (std::vector<std::string>{"0:0", "0: Cash", "1: Cheque"}));
        // A query that fails must not end the act: the combo loses the items of the previous call,
        // and the error is shown as a single message, counted below.
        FillComboFromSql(false, combo, "SELECT * FROM NoSuchTable", "a", "b", "c");
        EXPECT_TRUE(combo.items().empty());
        m.Conn.Close();
    });
    EXPECT_EQ(ts.messages().size(), 1u) << "the failed query is shown";
}

// Edits become read-only and stay enabled, while a check box, which is not a text edit, is
// disabled as a whole. The same call with true reverses both.
TEST_F(SetupTest, SetEditsEnabledLocksEditsAndDisablesTheRest) {
    web::TestSession ts(module());
    ts.run([] {
        web::Edit edit;
        Tx11DateEdit date;
        web::CheckBox check;
        SetEditsEnabled({&edit, &date, &check}, false);
        EXPECT_EQ(edit.prop("readOnly"), true);
        EXPECT_EQ(date.prop("readOnly"), true);
        EXPECT_FALSE(check.enabled());
        SetEditsEnabled({&edit, &check}, true);
        EXPECT_EQ(edit.prop("readOnly"), false);
        EXPECT_TRUE(check.enabled());
    });
}

// ---- Typed edits ----

namespace {

// Holds unbound edits for the checks on text and two edits bound to a one-row data set for the
// checks on writing to a field. Dates are whole numbers of year, month and day, such as 20230719,
// and times are hours times 100 plus minutes, such as 1015.
class TEditsForm : public web::Form {
public:
    Tx11DateEdit& xDate = add<Tx11DateEdit>("xDate");
    Tx11TimeEdit& xTime = add<Tx11TimeEdit>("xTime");
    Tx11TimeEdit& xTime12 = add<Tx11TimeEdit>("xTime12");
    Tx11Edit& xCount = add<Tx11Edit>("xCount");
    Tx11Edit& xRate = add<Tx11Edit>("xRate");
    Tx11DateEdit& xBound = add<Tx11DateEdit>("xBound");
    Tx11TimeEdit& xBoundTime = add<Tx11TimeEdit>("xBoundTime");
    web::Button& btnSave = add<web::Button>("btnSave");
    web::DataSet rows;
    int saves = 0;

    TEditsForm() {
        xTime12.setFormat24(false);
        xCount.SetDataEntry(DeInteger);
        xRate.SetDataEntry(DeFloat).SetFixedSize(3);
        db::ColumnInfo date, time;
        date.name = "Date_in";
        time.name = "Time_in";
        date.type = time.type = db::ColumnType::Integer;
        // The row is appended and posted before the edits are bound, so that they have a record to
        // show from the start.
        rows.openEmpty({date, time});
        rows.append();
        rows.setField("Date_in", 20230719);
        rows.setField("Time_in", 1015);
        rows.post();
        xBound.bind(rows, "Date_in");
        xBoundTime.bind(rows, "Time_in");
        // Counts the clicks that got through, so a test can tell whether a refused text stopped
        // the Save.
        btnSave.onClick = [this] { ++saves; };
    }
};

// The form shown with 1-1-2024, 09:00 and 02:30 pm in its unbound edits.
TEditsForm& showEdits(web::TestSession& ts) {
    // Two runs are needed: the first shows the form, and only then can ts.form find it for the
    // second to fill.
    ts.run([] { web::create<TEditsForm>().show(); });
    auto& f = ts.form<TEditsForm>();
    ts.run([&] {
        f.xDate.setDate(20240101);
        f.xTime.setTime(900);
        f.xTime12.setTime(1430);
    });
    return f;
}

}  // namespace

TEST_F(SetupTest, TypedDateAndTimeEditsCheckWhatArrives) {
    web::TestSession ts(module());
    auto& f = showEdits(ts);

    // The rows build on each other, as one edit takes them in turn: 14451230 is set by the third
    // row and must outlast the four refused ones after it. A year such as 1445 is read as Hijri,
    // where no month has a 31st day; 29/02/2023 fails because 2023 is no leap year. The empty text
    // sets the edit to 0 and brings a box too.
    const struct {
        const char* text;
        int stored;           // what the edit holds afterwards
        const char* shown;    // the text it shows
        const char* message;  // the box, or nullptr
    } dates[] = {
        {"29/02/2024", 20240229, "29-2-2024", nullptr},
        {"5.6.2020", 20200605, "5-6-2020", nullptr},
        {"30-12-1445", 14451230, "30-12-1445", nullptr},
        {"29/02/2023", 14451230, "30-12-1445", "Invalid date value."},
        {"31-1-1445", 14451230, "30-12-1445", "Invalid Hijri date."},
        {"1-2", 14451230, "30-12-1445", "Invalid date value."},
        {"1x-2-2024", 14451230, "30-12-1445", nullptr},  // not a date character: refused quietly
        {"", 0, "", "Incorrect number."},
    };
    for (const auto& d : dates) {
        SCOPED_TRACE(d.text);
        // Empties what was sent before, so that messages() holds only the boxes of this row.
        ts.clearSent();
        ts.type(f.xDate, d.text);
        ts.fire(f.xDate, "exit");
        EXPECT_EQ(f.xDate.date(), d.stored);
        EXPECT_EQ(f.xDate.text(), d.shown);
        auto msgs = ts.messages();
        if (d.message) {
            // Stops the test if there is no box, because the next line reads the first one.
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0], d.message);
        } else {
            EXPECT_TRUE(msgs.empty());
        }
    }
    EXPECT_TRUE(f.xDate.isNull());

    // The digits after the separator are minutes, not a fraction: "7.5" is 07:05. In the 12-hour
    // edit "2:30 pm" becomes 1430 and "12.05am" becomes 5, five past midnight. Each edit keeps the
    // last value it accepted, so "24:00" leaves 2359 in one and "13:00 pm" leaves 5 in the other.
    const struct {
        Tx11TimeEdit* edit;
        const char* text;
        int stored;
        const char* shown;
        bool message;
    } times[] = {
        {&f.xTime, "7.5", 705, "07:05", false},        {&f.xTime, "23:59", 2359, "23:59", false},
        {&f.xTime, "24:00", 2359, "23:59", true},      {&f.xTime, "12:30", 1230, "12:30", false},
        {&f.xTime, "12:3a", 1230, "12:30", false},     {&f.xTime12, "2:30 pm", 1430, "02:30 pm", false},
        {&f.xTime12, "12.05am", 5, "12:05 am", false}, {&f.xTime12, "13:00 pm", 5, "12:05 am", true},
    };
    for (const auto& t : times) {
        SCOPED_TRACE(t.text);
        ts.clearSent();
        ts.type(*t.edit, t.text);
        ts.fire(*t.edit, "exit");
        EXPECT_EQ(t.edit->time(), t.stored);
        EXPECT_EQ(t.edit->text(), t.shown);
        EXPECT_EQ(ts.messages().size(), t.message ? 1u : 0u);
    }
}

// A date or time the edit cannot read ends the act that came with it, in the session's language: a Save
// does not go on with an empty time, and the edit and its field keep what they held.
TEST_F(SetupTest, TypedDateAndTimeEditsStopTheActOfATextTheyCannotRead) {
    web::TestSession ts(module());
    auto& f = showEdits(ts);
    const std::pair<const char*, const char*> number{"Incorrect number.", "الرقم غير صحيح."};
    const struct {
        web::Edit* edit;
        const char* text;
        std::pair<const char*, const char*> message;
    } cases[] = {
        {&f.xTime, "24:00", number},
        {&f.xTime, "12:60", number},
        {&f.xTime12, "13:00 pm", number},
        {&f.xBoundTime, "7", number},  // an hour without its minutes
        {&f.xBoundTime, "1:2:3", number},
        {&f.xDate, "31-02-2026", {"Invalid date value.", "قيمة التاريخ غير صحيحة."}},
        {&f.xBound, "31-1-1445", {"Invalid Hijri date.", "قيمة التاريخ الهجري غير صحيحة."}},
    };
    for (bool arabic : {false, true}) {
        // Switches the language of the running session, so one form serves both rounds. That works
        // because each case leaves the edits as they were.
        ts.run([&] { web::session().setArabic(arabic); });
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (arabic ? " (ar)" : ""));
            const std::string shown = c.edit->text();
            const int saves = f.saves;
            // The boxes are not cleared here, so the count before the act is kept and exactly one
            // more is expected.
            const auto boxes = ts.messages().size();
            // There is no exit event in between: the text arrives together with the click, and
            // refusing it has to keep the click from reaching its handler.
            ts.type(*c.edit, c.text).click(f.btnSave);
            EXPECT_EQ(f.saves, saves);
            EXPECT_EQ(c.edit->text(), shown);
            ASSERT_EQ(ts.messages().size(), boxes + 1);
            EXPECT_EQ(ts.messages().back(), arabic ? c.message.second : c.message.first);
        }
    }
    // After fourteen refused texts, seven in each language, edits and fields still hold what they
    // were given at the start.
    EXPECT_EQ(f.xTime.time(), 900);
    EXPECT_EQ(f.xTime12.time(), 1430);
    EXPECT_EQ(f.xDate.date(), 20240101);
    EXPECT_EQ(f.rows.field("Time_in").toInt(), 1015);
    EXPECT_EQ(f.rows.field("Date_in").toInt(), 20230719);

    // A text the edit reads goes with the Save.
    ts.type(f.xBoundTime, "7.5").click(f.btnSave);
    // The total is 1, so none of the refused acts above was counted, and the field already holds
    // 705 from the text typed just before the click.
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.rows.field("Time_in").toInt(), 705);
}

// Refusal takes two forms. A text with a character the edit does not take, such as "4.5" in the
// integer edit or "1e5" in the other, is dropped without a box; one made of allowed characters
// that is still no number, such as "-" or ".", brings the message. Either way the last good text
// returns.
TEST_F(SetupTest, TypedEditsRefuseWhatIsNoNumberAndWriteTheirField) {
    web::TestSession ts(module());
    ts.run([] { web::create<TEditsForm>().show(); });
    auto& f = ts.form<TEditsForm>();
    EXPECT_EQ(f.xCount.keyChars(), "-0123456789");
    EXPECT_EQ(f.xRate.width(), 309);
    EXPECT_EQ(f.xBound.text(), "19-7-2023") << "a bound edit shows its field";

    // The row of twenty nines consists of digits only and is refused for its size, so it cannot
    // wrap round to some other number.
    const struct {
        Tx11Edit* edit;
        const char* text;
        const char* kept;  // the edit's text afterwards
        bool message;
    } numbers[] = {
        {&f.xCount, "-42", "-42", false},
        {&f.xCount, "-", "-42", true},
        {&f.xCount, "99999999999999999999", "-42", true},
        {&f.xCount, "4.5", "-42", false},
        {&f.xRate, "12.75", "12.75", false},
        {&f.xRate, ".", "12.75", true},
        {&f.xRate, "1e5", "12.75", false},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.text);
        ts.clearSent();
        ts.type(*n.edit, n.text);
        ts.fire(*n.edit, "exit");
        EXPECT_EQ(n.edit->text(), n.kept);
        auto msgs = ts.messages();
        EXPECT_EQ(msgs.size(), n.message ? 1u : 0u);
        if (n.message && !msgs.empty()) {
            EXPECT_EQ(msgs[0], "Incorrect number.");
        }
    }
    EXPECT_EQ(f.xCount.AsInteger(), -42);
    EXPECT_DOUBLE_EQ(f.xRate.AsFloat(), 12.75);

    // Leaving a bound edit writes the date to the field as a number and rewrites the text in the
    // edit's own form, with dashes and no leading zeros.
    ts.type(f.xBound, "1/8/2023");
    ts.fire(f.xBound, "exit");
    EXPECT_EQ(f.rows.field("Date_in").toInt(), 20230801);
    EXPECT_EQ(f.xBound.text(), "1-8-2023");

    ts.run([&] {
        // The integer edit shows a date with slashes here although they are not among its keys:
        // those limit what is typed, not what code sets.
        f.xCount.SetAsDate(EncodeDateValue(2024, 3, 5));
        EXPECT_EQ(f.xCount.text(), "05/03/2024");
        EXPECT_EQ(f.xCount.AsDate(), EncodeDateValue(2024, 3, 5));
        f.xCount.SetAsDateTime(EncodeDateValue(2024, 3, 5) + EncodeTimeValue(14, 30));
        EXPECT_EQ(f.xCount.AsDateTime(), EncodeDateValue(2024, 3, 5) + EncodeTimeValue(14, 30));
        // A zero date means no date, so the edit is emptied, and an empty edit reads as the number
        // 0.
        f.xCount.SetAsDate(0);
        EXPECT_TRUE(f.xCount.IsEmpty());
        EXPECT_EQ(f.xCount.AsInteger(), 0);
    });
}
