#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/web/testing.h"
#include "platform/web/web.h"
#include "web_test_helpers.h"

// What the server takes from a browser that may have been changed by hand: every control kind
// gets values of the wrong type, too long, out of range or not well-formed text, and must keep
// its own value, tell the browser to show it again, say why and not run the act that came with it.

namespace {

using web::Json;
using webtest::propsOf;

// A number just past what an int holds that wraps to a small one when cut to 32 bits.
constexpr std::int64_t kWraps = (std::int64_t{1} << 32) + 1;

db::Recordset stock() {
    auto col = [](const char* name, db::ColumnType type) {
        db::ColumnInfo c;
        c.name = name;
        c.type = type;
        return c;
    };
    using T = db::ColumnType;
    std::vector<db::ColumnInfo> cols{col("Code", T::VarChar), col("Qty", T::Integer),  col("Beds", T::SmallInt),
                                     col("Price", T::Money),  col("Kind", T::VarChar), col("Share", T::Float)};
    std::vector<std::vector<db::Variant>> rows{
        {"A1", 5, 1, db::Currency::fromInt(10), "Room", 0.5},
        {"B2", 6, 2, db::Currency::fromInt(20), "Suite", 1.5},
        {"C3", 7, 3, db::Currency::fromInt(30), "Room", 2.5},
    };
    return db::Recordset(std::move(cols), std::move(rows));
}

class TInputs : public web::Form {
public:
    web::Edit& edName = add<web::Edit>("edName").setMaxLength(5);
    web::Memo& mmNote = add<web::Memo>("mmNote").setMaxLength(8);
    web::NumberEdit& edRate = add<web::NumberEdit>("edRate");
    web::NumberEdit& edAmount = add<web::NumberEdit>("edAmount");
    web::NumberEdit& edBeds = add<web::NumberEdit>("edBeds");
    web::NumberEdit& edPaid = add<web::NumberEdit>("edPaid");
    web::NumberEdit& edPrice = add<web::NumberEdit>("edPrice");
    web::Edit& edPercent = add<web::Edit>("edPercent");
    web::DateEdit& edDate = add<web::DateEdit>("edDate");
    web::TimeEdit& edTime = add<web::TimeEdit>("edTime");
    web::CheckBox& chPaid = add<web::CheckBox>("chPaid");
    web::RadioGroup& rgKind = add<web::RadioGroup>("rgKind");
    web::ComboBox& cbList = add<web::ComboBox>("cbList");
    web::ComboBox& cbFree = add<web::ComboBox>("cbFree");
    web::LookupCombo& lkRoom = add<web::LookupCombo>("lkRoom");
    web::PageControl& pages = add<web::PageControl>("pages");
    web::TreeView& tree = add<web::TreeView>("tree");
    web::Grid& grid = add<web::Grid>("grid");
    web::Button& btnGo = add<web::Button>("btnGo");
    web::Timer& timer = add<web::Timer>("timer");
    web::DataSet ds;
    int runs = 0;
    int edits = 0;
    int ticks = 0;

    TInputs() {
        setFullPage(true);
        edName.setLabel("Name");
        mmNote.setLabel("Note");
        edRate.setLabel("Rate").setRange(db::Currency::fromInt(0), db::Currency::fromInt(100));
        rgKind.setItems({"a", "b", "c"});
        cbList.setItems({"A", "B"});
        cbFree.setItems({"A", "B"}).setEditable(true);
        lkRoom.setItems({{db::Variant(101), "Room 101"}, {db::Variant("S2"), "Suite 2"}});
        pages.addPage("p1", "One");
        pages.addPage("p2", "Two");
        pages.addPage("p3", "Three").setVisible(false);
        tree.addNode(&tree.addNode(nullptr, "Rooms"), "101");
        ds.open(stock());
        edBeds.setLabel("Beds").bind(ds, "Beds");
        edPaid.setLabel("Paid :").setMoney();
        edPrice.setLabel("Price").setMoney().setDecimals(2).bind(ds, "Price");
        edPercent.setLabel("Percent").setKeyFilter(web::KeyFilter::Number);
        grid.setDataSet(ds);
        grid.addColumn("Code", "Code");
        grid.addColumn("Qty", "Quantity");
        grid.addColumn("Price", "Price");
        grid.addColumn("Kind", "Kind").setItems({"Room", "Suite"});
        grid.addColumn("Share", "Share");
        grid.setEditable(true).setMultiSelect(true);
        grid.onClick = [this] { ++runs; };
        grid.onCellEdited = [this](const std::string&) { ++edits; };
        btnGo.onClick = [this] { ++runs; };
        btnGo.onMouseEnter = [this] { ++ticks; };
        timer.onTimer = [this] { ++ticks; };
    }
};

web::ModuleFactory inputsModule() {
    return [](web::WebSession&) {
        web::create<TInputs>().show();
        return std::unique_ptr<web::SessionModule>();
    };
}

std::string show(const Json& v) {
    return v.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Refused: a value of the wrong kind or outside what the control offers (NotTaken); Error: a value
// refused for what it holds. Both are put back and end the act that came with them with their box.
enum class Outcome { Taken, Refused, Error };

struct Case {
    Json typed;
    Outcome outcome;
    Json held = nullptr;       // Taken: the property afterwards
    std::string message = {};  // the text of the box, where the case names it
};

bool hasOp(const Json& answer, const Json& op) {
    for (const auto& o : answer["ops"])
        if (o == op) return true;
    return false;
}

class InputLimits : public ::testing::Test {
protected:
    web::TestSession ts{inputsModule()};
    TInputs& f = ts.form<TInputs>();

    // Types each value into the control (after reset), clicks a button and checks what the
    // control holds, what the browser is told to show, whether a box came and the handler ran. A value
    // refused for its kind goes quietly with an event that is no act (a timer's tick, a hover), which
    // runs; the page is told of a refusal that ended an act, to drop the acts it queued behind it.
    void check(web::Control& c, const std::string& key, const std::vector<Case>& cases,
               const std::function<void()>& reset = {}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(show(k.typed));
            if (reset) ts.run(reset);
            Json start = c.prop(key);
            int runs = f.runs;
            auto boxes = ts.messages().size();
            Json answer = ts.type(c, k.typed).click(f.btnGo);
            if (k.outcome == Outcome::Taken) {
                EXPECT_EQ(c.prop(key), k.held);
            } else {
                EXPECT_EQ(c.prop(key), start);
                EXPECT_EQ(propsOf(answer, c.id()).value(key, Json("not sent")), start);
            }
            EXPECT_EQ(f.runs, k.outcome == Outcome::Taken ? runs + 1 : runs);
            auto texts = ts.messages();
            if (k.outcome == Outcome::Taken) {
                EXPECT_EQ(texts.size(), boxes);
                continue;
            }
            ASSERT_EQ(texts.size(), boxes + 1);
            if (!k.message.empty()) {
                EXPECT_EQ(texts.back(), k.message);
            }
            EXPECT_TRUE(hasOp(answer, {{"op", "refused"}, {"form", f.id()}}));
            if (k.outcome == Outcome::Error) continue;
            const int ticks = f.ticks;
            for (web::Control* on : {static_cast<web::Control*>(&f.timer), static_cast<web::Control*>(&f.btnGo)}) {
                const std::string event = on == &f.btnGo ? "mouseenter" : "timer";
                answer = ts.type(c, k.typed).fire(*on, event);
                EXPECT_EQ(c.prop(key), start) << event;
                EXPECT_EQ(propsOf(answer, c.id()).value(key, Json("not sent")), start) << event;
            }
            EXPECT_EQ(f.ticks, ticks + 2) << "no act: the events go on without the value";
            EXPECT_EQ(ts.messages().size(), boxes + 1);
        }
    }
};

TEST_F(InputLimits, TextsAreWellFormedUtf8WithoutControlCharactersAndWithinTheirLength) {
    const std::string control = "The text of \"Name\" holds a control character, which is not allowed.";
    const std::string notUtf8 = "The text of \"Name\" holds bytes that are not valid UTF-8 text.";
    auto reset = [&] { f.edName.setText("old"); };
    check(f.edName, "text",
          {
              {"h\u00e9llo", Outcome::Taken, "h\u00e9llo"},  // five characters in six bytes
              // Characters are code points: five of them are ten UTF-16 units.
              {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", Outcome::Taken,
               "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"},
              {"hello!", Outcome::Error, {}, "The text of \"Name\" is longer than 5 characters."},
              {std::string("a\0b", 3), Outcome::Error, {}, control},
              {"a\tb", Outcome::Error, {}, control},
              {"a\nb", Outcome::Error, {}, control},
              {"\xC3(", Outcome::Error, {}, notUtf8},             // a cut sequence
              {"\xC0\xAF", Outcome::Error, {}, notUtf8},          // an overlong "/"
              {"\xED\xA0\x80", Outcome::Error, {}, notUtf8},      // a surrogate
              {"\xF4\x90\x80\x80", Outcome::Error, {}, notUtf8},  // beyond U+10FFFF
              {"\x80", Outcome::Error, {}, notUtf8},              // a lone continuation byte
              {42, Outcome::Refused, {}, "\"Name\" takes text: 42 was not taken."},
              {nullptr, Outcome::Refused},
          },
          reset);

    auto resetNote = [&] { f.mmNote.setText("old"); };
    check(f.mmNote, "text",
          {
              {"a\r\nb\tc", Outcome::Taken, "a\r\nb\tc"},
              {"\x1b[0m", Outcome::Error, {}, "The text of \"Note\" holds a control character, which is not allowed."},
              {"123456789", Outcome::Error, {}, "The text of \"Note\" is longer than 8 characters."},
              {Json::array({"a"}), Outcome::Refused},
          },
          resetNote);

    auto resetFree = [&] { f.cbFree.setText("A"); };
    check(f.cbFree, "text",
          {
              {"Z", Outcome::Taken, "Z"},
              {std::string("Z\0", 2), Outcome::Error, {}, "The text holds a control character, which is not allowed."},
          },
          resetFree);
}

TEST_F(InputLimits, MessagesFollowTheSessionLanguage) {
    ts.run([] { web::session().setArabic(true); });
    check(f.edName, "text",
          {{std::string("\0", 1), Outcome::Error, {}, "النص في \"Name\" يحتوي على رمز تحكم غير مسموح به."}});
    check(f.edRate, "text", {{"-1", Outcome::Error, {}, "يجب أن تكون قيمة \"Rate\" بين 0 و 100."}});
}

TEST_F(InputLimits, NumbersStayWithinTheirRangeAndWhatCurrencyHolds) {
    const std::string rate = "The value of \"Rate\" must be between 0 and 100.";
    auto reset = [&] { f.edRate.setText("50"); };
    check(f.edRate, "text",
          {
              {"100", Outcome::Taken, "100"},
              {"0.5", Outcome::Taken, "0.5"},
              {"", Outcome::Taken, ""},
              {"-0.5", Outcome::Error, {}, rate},
              {"100.0001", Outcome::Error, {}, rate},
              // Half-typed or not a plain number.
              {"-", Outcome::Refused, {}, "\"Rate\" takes a number: \"-\" was not taken."},
              {"1e2", Outcome::Refused},
              {"12a", Outcome::Refused},
              {50, Outcome::Refused, {}, "\"Rate\" takes text: 50 was not taken."},
          },
          reset);

    const std::string currency = "The value must be between -922337203685477.5808 and 922337203685477.5807.";
    check(f.edAmount, "text",
          {
              {"-922337203685477.5808", Outcome::Taken, "-922337203685477.5808"},
              {"922337203685477.5807", Outcome::Taken, "922337203685477.5807"},
              {"922337203685477.5808", Outcome::Error, {}, currency},
              {"922337203685477.99995", Outcome::Error, {}, currency},  // rounds past the top
              {"99999999999999999999", Outcome::Error, {}, currency},
          });
    EXPECT_EQ(f.edAmount.currency(), db::Currency::fromUnits(INT64_MAX));

    // Bound to a small integer field: fractions and what the type does not hold are refused
    // before the data set is touched.
    const std::string beds = "The value of \"Beds\" must be a whole number between -32768 and 32767.";
    check(f.edBeds, "text",
          {
              {"12", Outcome::Taken, "12"},
              {"40000", Outcome::Error, {}, beds},
              {"1.5", Outcome::Error, {}, beds},
          });
    EXPECT_EQ(f.ds.field("Beds").toInt(), 12);
}

// A value a box does not take says what the box takes, naming the box by its label and the value as it
// was sent; a money box's "10 SAR", "10,00" and "1e1" are no amounts, and a number sent as a JSON number
// is not what a box of typed text takes.
TEST_F(InputLimits, AValueNotTakenSaysWhatItsBoxTakes) {
    const auto numbers = [&] { f.edPaid.setText("444.00"); };
    check(f.edPaid, "text",
          {
              {"10 SAR", Outcome::Refused, {}, "\"Paid\" takes a number: \"10 SAR\" was not taken."},
              {"10,00", Outcome::Refused, {}, "\"Paid\" takes a number: \"10,00\" was not taken."},
              {"1e1", Outcome::Refused, {}, "\"Paid\" takes a number: \"1e1\" was not taken."},
              {10, Outcome::Refused, {}, "\"Paid\" takes text: 10 was not taken."},
              {10.5, Outcome::Refused, {}, "\"Paid\" takes text: 10.5 was not taken."},
          },
          numbers);
    check(f.edDate, "date",
          {{"2023-02-29", Outcome::Refused, {}, "The box takes a date: \"2023-02-29\" was not taken."}});
    check(f.edTime, "time", {{"24:00", Outcome::Refused, {}, "The box takes a time of day: \"24:00\" was not taken."}});
    check(f.chPaid, "checked", {{1, Outcome::Refused, {}, "The box takes a tick (yes or no): 1 was not taken."}});
    check(f.lkRoom, "value", {{"999", Outcome::Refused, {}, "The box takes one of its items: \"999\" was not taken."}});
    ts.run([&] { f.edName.setKeyFilter(web::KeyFilter::Digits); });
    check(f.edName, "text", {{"12a", Outcome::Refused, {}, "\"Name\" takes digits only: \"12a\" was not taken."}});
    ts.run([&] { f.edName.setKeyFilter(web::KeyFilter::None).setKeyChars("0123456789."); });
    check(f.edName, "text",
          {{"10,0", Outcome::Refused, {}, "\"Name\" takes only the characters 0123456789.: \"10,0\" was not taken."}});
    ts.run([&] { f.edName.setKeyChars("").setReadOnly(true); });
    check(f.edName, "text", {{"x", Outcome::Refused, {}, "\"Name\" is read-only: \"x\" was not taken."}});
    const std::string longer(60, 'x');
    check(f.mmNote, "text",
          {{Json::array({longer}),
            Outcome::Refused,
            {},
            "\"Note\" takes text: [\"" + std::string(38, 'x') + "\u2026 was not taken."}});

    ts.run([] { web::session().setArabic(true); });
    check(f.edPaid, "text", {{"10 SAR", Outcome::Refused, {}, "\"Paid\" يقبل رقماً: لم تُقبل القيمة \"10 SAR\"."}},
          numbers);
}

// The page sends the text of a box of numbers as it was typed, keys it does not take included: every kind
// of box and cell that takes numbers (money, a whole number, a percent, a digits box, a grid's money, whole
// and fractional cells) refuses a text that is no plain number, names itself and keeps its value, in the
// session's language; a decimal comma is never read as a hundred times the amount. The digits of an
// Arabic keyboard, and its decimal separator, are digits and a point in each of them.
TEST_F(InputLimits, EveryKindOfNumberBoxRefusesATextThatIsNoPlainNumber) {
    const char* const texts[] = {"10,00",
                                 "12,5",
                                 "1e1",
                                 "10 SAR",
                                 "0x10",
                                 "1,000.00",
                                 "\u0661\u0660\u060c\u0665",
                                 "\u0661\u0660\u066c\u0660\u0660",
                                 "12.5.1",
                                 "+-1"};
    struct Box {
        web::Control* box;
        std::function<void()> reset;
        const char *english, *arabic;  // the refusal of "@", the text sent
    };
    const Box boxes[] = {
        {&f.edPaid, [&] { f.edPaid.setText("444.00"); }, "\"Paid\" takes a number: \"@\" was not taken.",
         "\"Paid\" يقبل رقماً: لم تُقبل القيمة \"@\"."},
        {&f.edRate, [&] { f.edRate.setText("50"); }, "\"Rate\" takes a number: \"@\" was not taken.",
         "\"Rate\" يقبل رقماً: لم تُقبل القيمة \"@\"."},
        {&f.edBeds, [&] { f.edBeds.setText("1"); }, "\"Beds\" takes a number: \"@\" was not taken.",
         "\"Beds\" يقبل رقماً: لم تُقبل القيمة \"@\"."},
        {&f.edPercent, [&] { f.edPercent.setText("15"); }, "\"Percent\" takes a number: \"@\" was not taken.",
         "\"Percent\" يقبل رقماً: لم تُقبل القيمة \"@\"."},
    };
    const auto with = [](std::string sentence, const std::string& typed) {
        return sentence.replace(sentence.find('@'), 1, typed);
    };
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        ts.run([&] { web::session().setArabic(arabic); });
        for (const Box& b : boxes) {
            SCOPED_TRACE(b.box->name());
            std::vector<Case> cases;
            for (const char* t : texts)
                cases.push_back({t, Outcome::Refused, {}, with(arabic ? b.arabic : b.english, t)});
            check(*b.box, "text", cases, b.reset);
        }
        for (const char* field : {"Price", "Qty", "Share"}) {
            SCOPED_TRACE(field);
            const std::string caption = field == std::string("Qty") ? "Quantity" : field;
            for (const char* t : texts) {
                SCOPED_TRACE(t);
                const db::Variant before = f.ds.value(1, f.ds.fieldIndex(field));
                const auto shown = ts.messages().size();
                Json answer = ts.fire(f.grid, "cell", {{"row", 1}, {"field", field}, {"value", t}});
                EXPECT_EQ(f.ds.value(1, f.ds.fieldIndex(field)), before);
                ASSERT_EQ(ts.messages().size(), shown + 1);
                EXPECT_EQ(ts.messages().back(), arabic ? "قيمة \"" + caption + "\" ليست رقماً."
                                                       : "The value of \"" + caption + "\" is not a number.");
                EXPECT_TRUE(hasOp(answer, {{"op", "refused"}, {"form", f.id()}}));
            }
        }
    }

    // An Arabic keyboard's digits: sent as typed (a page changed by hand), each kind takes them as the digits.
    const std::string twelveAndAHalf = "\u0661\u0662\u066b\u0665", twelve = "\u0661\u0662";
    for (const auto& [field, typed] :
         {std::pair{"Price", twelveAndAHalf}, std::pair{"Qty", twelve}, std::pair{"Share", twelveAndAHalf}}) {
        SCOPED_TRACE(field);
        const auto shown = ts.messages().size();
        ts.fire(f.grid, "cell", {{"row", 1}, {"field", field}, {"value", typed}});
        EXPECT_EQ(ts.messages().size(), shown);
        EXPECT_EQ(f.ds.value(1, f.ds.fieldIndex(field)).toString(), field == std::string("Qty") ? "12" : "12.5");
    }
    check(f.edPaid, "text", {{twelveAndAHalf, Outcome::Taken, "12.5"}});
    check(f.edBeds, "text", {{twelve, Outcome::Taken, "12"}});
    check(f.edPercent, "text", {{twelveAndAHalf, Outcome::Taken, "12.5"}});
}

// A money box keeps amounts to the halala. An amount finer than that is refused where it is typed, with
// a message in the session's language, and never taken, bound or not: the box keeps its value, and the
// page, told that the box holds a refused amount but not told to show the stored one, keeps what was
// typed for the clerk to correct. An amount the box takes ends the refusal.
TEST_F(InputLimits, AMoneyBoxRefusesAnAmountFinerThanAHalala) {
    struct Money {
        const char* typed;
        bool taken;
    };
    const Money cases[] = {{"50", true},       {"12.5", true},      {"12.50", true},   {"12.500", true},
                           {"-3.25", true},    {"0.005", false},    {"0.0050", false}, {"12.345", false},
                           {"12.3456", false}, {"12.34501", false}, {"-0.001", false}};
    const auto refusal = [](const std::string& typed) {
        return "\"Paid\" takes at most two decimals (halalas): " + typed + " cannot be kept. Correct the amount.";
    };
    for (const Money& c : cases) {
        SCOPED_TRACE(c.typed);
        ts.run([&] { f.edPaid.setText("0"); });
        const int runs = f.runs;
        const auto boxes = ts.messages().size();
        ts.type(f.edPaid, c.typed).fire(f.edPaid, "change");
        // The page sends a refused amount again with the next act on the form, which is refused too.
        if (!c.taken) ts.type(f.edPaid, c.typed);
        Json answer = ts.click(f.btnGo);
        EXPECT_EQ(f.runs, c.taken ? runs + 1 : runs);
        if (c.taken) {
            EXPECT_EQ(f.edPaid.text(), c.typed);
            EXPECT_FALSE(f.edPaid.refused());
            EXPECT_EQ(ts.messages().size(), boxes);
            continue;
        }
        EXPECT_EQ(f.edPaid.text(), "0") << "never taken";
        EXPECT_EQ(f.edPaid.currency(), db::Currency());
        EXPECT_TRUE(f.edPaid.refused());
        ASSERT_EQ(ts.messages().size(), boxes + 2) << "the change and the act each refused";
        EXPECT_EQ(ts.messages().back(), refusal(c.typed));
        EXPECT_FALSE(propsOf(answer, f.edPaid.id()).contains("text")) << "the page keeps what was typed";
        EXPECT_EQ(propsOf(answer, f.edPaid.id()).value("refused", Json()), true);
        // Corrected, the amount is taken and the page told the refusal is over.
        answer = ts.type(f.edPaid, "50").click(f.btnGo);
        EXPECT_EQ(f.runs, runs + 1);
        EXPECT_EQ(f.edPaid.currency(), db::Currency::fromInt(50));
        EXPECT_FALSE(f.edPaid.refused());
        EXPECT_TRUE(propsOf(answer, f.edPaid.id()).contains("refused"));
    }

    // Bound: the field is never written nor the data set put into edit; the stored amount shown again
    // (another field of the row changed) keeps what was typed, another amount the code puts there
    // replaces it.
    ts.type(f.edPrice, "10.125").fire(f.edPrice, "change");
    EXPECT_EQ(ts.messages().back(),
              "\"Price\" takes at most two decimals (halalas): 10.125 cannot be kept. Correct the amount.");
    EXPECT_EQ(f.ds.field("Price").toCurrency(), db::Currency::fromInt(10));
    EXPECT_FALSE(f.ds.editing());
    ts.type(f.edBeds, "4").fire(f.edBeds, "change");
    EXPECT_EQ(f.edPrice.text(), "10.00");
    EXPECT_TRUE(f.edPrice.refused());
    Json answer = ts.run([&] { f.edPrice.setValue(db::Currency::fromInt(12)); });
    EXPECT_FALSE(f.edPrice.refused());
    EXPECT_EQ(propsOf(answer, f.edPrice.id()).value("text", Json()), "12.00");
    ts.type(f.edPrice, "10.12").fire(f.edPrice, "change");
    EXPECT_EQ(f.ds.field("Price").toCurrency(), *db::Currency::parse("10.12"));

    ts.run([] { web::session().setArabic(true); });
    ts.type(f.edPaid, "1.001").fire(f.edPaid, "change");
    EXPECT_EQ(ts.messages().back(), "\"Paid\" يقبل منزلتين عشريتين على الأكثر (هللات): لا يمكن حفظ 1.001. صحّح المبلغ.");
}

// A money box shows what it holds with both decimals, whatever decimals it was given: a group payment
// of 333.33 in a box of no decimals read 333, and was saved again as 333.
TEST_F(InputLimits, AMoneyBoxShowsItsAmountWithItsTwoDecimals) {
    const std::pair<const char*, const char*> amounts[] = {
        {"333.33", "333.33"}, {"150.5", "150.50"}, {"103020", "103020.00"}, {"-3.2", "-3.20"}, {"12.3456", "12.35"}};
    for (int decimals : {-1, 0, 4}) {
        SCOPED_TRACE(decimals);
        if (decimals >= 0) ts.run([&] { f.edPaid.setDecimals(decimals); });
        for (const auto& [amount, shown] : amounts) {
            ts.run([&] { f.edPaid.setValue(*db::Currency::parse(amount)); });
            EXPECT_EQ(f.edPaid.text(), shown) << amount;
        }
        ts.run([&] { f.edPaid.setValue(333.33); });
        EXPECT_EQ(f.edPaid.text(), "333.33");
    }
    // A box of another number keeps the decimals it was given.
    ts.run([&] { f.edRate.setDecimals(0).setValue(*db::Currency::parse("12.5")); });
    EXPECT_EQ(f.edRate.text(), "13");
}

// A box holds the amount the code gave it, not the text it shows for it: a rate of four decimals in a
// money box comes back whole until another amount is typed, and a bound box writes no shown text over
// its field. An amount typed over with the one shown is no edit; a text the code puts there is the value.
TEST_F(InputLimits, ABoxGivesBackTheAmountItWasGivenUntilAnotherIsTyped) {
    const auto money = [](const char* text) { return *db::Currency::parse(text); };
    const db::Currency rate = money("130.4348");
    ts.run([&] { f.edPaid.setValue(rate); });
    EXPECT_EQ(f.edPaid.text(), "130.43");
    EXPECT_EQ(f.edPaid.currency(), rate);
    EXPECT_DOUBLE_EQ(f.edPaid.value(), 130.4348);
    ts.type(f.edPaid, "130.430").fire(f.edPaid, "change");
    EXPECT_EQ(f.edPaid.currency(), rate) << "the amount shown, typed again";
    ts.type(f.edPaid, "130.44").fire(f.edPaid, "change");
    ts.type(f.edPaid, "130.43").fire(f.edPaid, "change");
    EXPECT_EQ(f.edPaid.currency(), money("130.43")) << "another amount typed, then the shown one";
    ts.run([&] { f.edPaid.setValue(rate).setText("7"); });
    EXPECT_EQ(f.edPaid.currency(), money("7"));

    // Bound: the field keeps its amount through a retyped shown text, and takes one typed.
    ts.run([&] {
        f.ds.edit();
        f.ds.setField("Price", rate);
        f.ds.post();
    });
    EXPECT_EQ(f.edPrice.text(), "130.43");
    EXPECT_EQ(f.edPrice.currency(), rate);
    ts.type(f.edPrice, "130.43").fire(f.edPrice, "change");
    EXPECT_EQ(f.ds.field("Price").toCurrency(), rate);
    ts.type(f.edPrice, "131").fire(f.edPrice, "change");
    EXPECT_EQ(f.ds.field("Price").toCurrency(), money("131"));
    ts.run([&] { f.ds.cancel(); });

    // Shown through a conversion (a rate shown as its price): the box shows and takes the other amount,
    // follows its field, and writes the field's own amount for what is typed.
    ts.run([&] {
        const db::Currency rise = money("1.15");
        f.edPrice.showFieldAs([rise](db::Currency v) { return (v * rise).roundHalfAway(2); },
                              [rise](db::Currency v) { return (v / rise).roundHalfAway(4); });
    });
    EXPECT_EQ(f.edPrice.currency(), money("150"));
    EXPECT_EQ(f.edPrice.text(), "150.00");
    ts.type(f.edPrice, "150").fire(f.edPrice, "change");
    EXPECT_EQ(f.ds.field("Price").toCurrency(), rate) << "the price shown, typed again";
    ts.type(f.edPrice, "250").fire(f.edPrice, "change");
    EXPECT_EQ(f.ds.field("Price").toCurrency(), money("217.3913"));
    EXPECT_EQ(f.edPrice.currency(), money("250"));
    ts.run([&] { f.ds.setField("Price", money("100")); });
    EXPECT_EQ(f.edPrice.text(), "115.00") << "the box follows its field";
}

// An edit holds the value the code showed shortened in it (a percent of 15.5 shown whole) until another
// text is typed; the text shown typed again, in either language's digits, is no edit; a text the code
// puts there holds nothing.
TEST_F(InputLimits, AnEditHoldsTheValueItShowsUntilAnotherTextIsTyped) {
    const db::Currency percent = *db::Currency::parse("15.5");
    ts.run([&] { f.edName.setKeyFilter(web::KeyFilter::Digits).showValue(percent, "15"); });
    EXPECT_EQ(f.edName.text(), "15");
    ts.type(f.edName, "١٥").fire(f.edName, "change");
    EXPECT_EQ(f.edName.text(), "15");
    ASSERT_TRUE(f.edName.held()) << "the text shown, typed again";
    EXPECT_EQ(f.edName.held()->toCurrency(), percent);
    ts.type(f.edName, "16").fire(f.edName, "change");
    ts.type(f.edName, "15").fire(f.edName, "change");
    EXPECT_FALSE(f.edName.held()) << "another text typed, then the shown one";
    ts.run([&] { f.edName.showValue(percent, "15").setText("15"); });
    EXPECT_FALSE(f.edName.held());
}

TEST_F(InputLimits, DatesMustExistAndTimesLieWithinTheDay) {
    auto resetDate = [&] { f.edDate.setDate(20240101); };
    check(f.edDate, "date",
          {
              {"2024-02-29", Outcome::Taken, 20240229},
              {99991231, Outcome::Taken, 99991231},
              {"", Outcome::Taken, 0},
              {"2023-02-29", Outcome::Refused},
              {"2024-13-01", Outcome::Refused},
              {"20240-01-01", Outcome::Refused},
              {20240230, Outcome::Refused},
              {100000101, Outcome::Refused},  // a fifth digit of the year
              {kWraps + 20240101, Outcome::Refused},
              {2.0240101e7, Outcome::Refused},
              {true, Outcome::Refused},
              {std::string("2024-01-01\0", 11),
               Outcome::Error,
               {},
               "The text holds a control character, which is not allowed."},
          },
          resetDate);

    auto resetTime = [&] { f.edTime.setTime(1200); };
    check(f.edTime, "time",
          {
              {"23:59", Outcome::Taken, 2359},
              {"09:05:30", Outcome::Taken, 905},
              {"905", Outcome::Taken, 905},
              {"", Outcome::Taken, -1},
              {0, Outcome::Taken, 0},
              // A 12-hour clock's mark, as the session writes it or a clerk types it.
              {"08:30p", Outcome::Taken, 2030},
              {"8:30 PM", Outcome::Taken, 2030},
              {"12:05a", Outcome::Taken, 5},
              {"12:05\u0645", Outcome::Taken, 1205},
              {"07:15\u0635", Outcome::Taken, 715},
              {"13:00p", Outcome::Refused},
              {"08:30x", Outcome::Refused},
              {"24:00", Outcome::Refused},
              {"12:60", Outcome::Refused},
              {"12:30:60", Outcome::Refused},
              {"1:405", Outcome::Refused},
              {"12:5", Outcome::Refused},
              {2400, Outcome::Refused},
              {1260, Outcome::Refused},
              {-2, Outcome::Refused},
              {kWraps + 1200, Outcome::Refused},
          },
          resetTime);
}

TEST_F(InputLimits, ATimeBoxWritesTheTimeAsTheSessionWritesTimes) {
    ts.run([&] {
        web::session().setDisplayFormats({{}, [](int hhmm) { return std::to_string(hhmm) + "!"; }});
        f.edTime.setTime(2030);
    });
    EXPECT_EQ(f.edTime.prop("shown"), "2030!");
    EXPECT_EQ(f.edTime.time(), 2030);
    // Midnight and an empty box are left to the box's own "hh:mm".
    ts.run([&] { f.edTime.setTime(0); });
    EXPECT_EQ(f.edTime.prop("shown"), "");
}

TEST_F(InputLimits, PicksNameOnlyWhatIsOffered) {
    check(f.chPaid, "checked", {{true, Outcome::Taken, true}, {1, Outcome::Refused}, {"1", Outcome::Refused}},
          [&] { f.chPaid.setChecked(false); });

    check(f.rgKind, "index",
          {
              {2, Outcome::Taken, 2},
              {-1, Outcome::Taken, -1},
              {3, Outcome::Refused},
              {-2, Outcome::Refused},
              {"1", Outcome::Refused},
              {1.0, Outcome::Refused},
              {kWraps, Outcome::Refused},
          },
          [&] { f.rgKind.setItemIndex(0); });

    check(f.cbList, "text",
          {
              {1, Outcome::Taken, "B"},
              {"B", Outcome::Taken, "B"},
              {"Z", Outcome::Refused},
              {2, Outcome::Refused},
              {kWraps, Outcome::Refused},
              {true, Outcome::Refused},
          },
          [&] { f.cbList.setItemIndex(0); });

    check(f.lkRoom, "value",
          {
              {"S2", Outcome::Taken, "S2"},
              {nullptr, Outcome::Taken, nullptr},
              {"999", Outcome::Refused},
              {101, Outcome::Refused},
          },
          [&] { f.lkRoom.setValue(101); });

    check(f.pages, "active",
          {
              {1, Outcome::Taken, 1},
              {2, Outcome::Refused},  // hidden
              {3, Outcome::Refused},
              {"1", Outcome::Refused},
              {kWraps, Outcome::Refused},
          },
          [&] { f.pages.setActivePage(0); });

    auto child = f.tree.nodes()[0]->children[0]->id;
    check(f.tree, "selected",
          {
              {child, Outcome::Taken, child},
              {nullptr, Outcome::Taken, nullptr},
              {99, Outcome::Refused},
              {-1, Outcome::Refused},
              {std::to_string(child), Outcome::Refused},
          },
          [&] { f.tree.select(f.tree.nodes()[0].get()); });
}

TEST_F(InputLimits, GridTicksOnlyRowsItHas) {
    check(f.grid, "selected", {{Json::array({2, 0}), Outcome::Taken, Json::array({0, 2})}, {0, Outcome::Refused}});

    // Rows that do not exist are dropped, the browser is shown the ticks the server keeps and the act
    // does not run on fewer rows than were ticked.
    const int runs = f.runs;
    Json answer = ts.type(f.grid, Json::array({0, 7, -1, "1", kWraps})).click(f.btnGo);
    EXPECT_EQ(f.grid.selectedRows(), std::vector<std::size_t>{0});
    EXPECT_EQ(propsOf(answer, f.grid.id()).value("selected", Json()), Json::array({0}));
    EXPECT_EQ(f.runs, runs);
    EXPECT_EQ(ts.messages().back(),
              "The rows ticked are not all in the list: [0,7,-1,\"1\",4294967297] was not taken.");
}

// A click or double click the clerk kept from moving off a modified row (Cancel of "Save changes?") does
// not run on that row in place of the one it named; No moves and runs it there.
TEST_F(InputLimits, AGridActRunsOnlyOnTheRowItNames) {
    ts.run([&] { f.grid.onDblClick = [this] { ++f.runs; }; });
    for (const char* event : {"click", "dblclick"}) {
        for (int answer : {web::mrCancel, web::mrNo}) {
            SCOPED_TRACE(std::string(event) + " answered " + std::to_string(answer));
            ts.run([&] { f.ds.moveTo(0); });
            ts.type(f.edBeds, "4").fire(f.edBeds, "change");
            const int runs = f.runs;
            ts.fire(f.grid, event, {{"row", 2}});
            ASSERT_EQ(ts.openDialog().value("text", ""), "Save changes?");
            ts.answer(answer);
            EXPECT_EQ(f.ds.recNo(), answer == web::mrNo ? 2u : 0u);
            EXPECT_EQ(f.runs, answer == web::mrNo ? runs + 1 : runs);
            ts.run([&] { f.ds.cancel(); });
        }
    }
}

TEST_F(InputLimits, GridEventsNameRowsAndCellsItHas) {
    // A row the grid does not have (the list shortened on the server since the page drew it) is not
    // taken: the act does not land on the current row, the cursor stays and the rows are shown again.
    ts.run([&] { f.grid.onDblClick = [this] { ++f.runs; }; });
    struct Click {
        Json row;
        std::size_t at;  // the cursor afterwards
        std::string refusal = {};
    };
    const Click clicks[] = {
        {1, 1},
        {"2", 1, "The row is not in the list: \"2\" was not taken."},
        {3, 1, "The row is not in the list: 3 was not taken."},
        {kWraps, 1, "The row is not in the list: 4294967297 was not taken."},
        {-1, 1},
        {0, 0},
    };
    for (const char* event : {"click", "dblclick"}) {
        ts.run([&] { f.ds.moveTo(0); });
        for (const auto& c : clicks) {
            SCOPED_TRACE(std::string(event) + " " + show(c.row));
            const int runs = f.runs;
            const auto boxes = ts.messages().size();
            Json answer = ts.fire(f.grid, event, {{"row", c.row}});
            EXPECT_EQ(f.ds.recNo(), c.at);
            EXPECT_EQ(f.runs, c.refusal.empty() ? runs + 1 : runs);
            if (c.refusal.empty()) {
                EXPECT_EQ(ts.messages().size(), boxes);
                continue;
            }
            EXPECT_EQ(propsOf(answer, f.grid.id()).value("row", Json()), c.at);
            EXPECT_TRUE(propsOf(answer, f.grid.id()).contains("rows"));
            ASSERT_EQ(ts.messages().size(), boxes + 1);
            EXPECT_EQ(ts.messages().back(), c.refusal);
            EXPECT_TRUE(hasOp(answer, {{"op", "refused"}, {"form", f.id()}}));
        }
    }
    {
        // A heading the grid does not have sorts nothing, and says so.
        const auto boxes = ts.messages().size();
        Json answer = ts.fire(f.grid, "sort", {{"field", "Nope"}});
        EXPECT_EQ(f.ds.sortField(), "");
        ASSERT_EQ(ts.messages().size(), boxes + 1);
        EXPECT_EQ(ts.messages().back(), "The column is not in the list: \"Nope\" was not taken.");
        EXPECT_TRUE(hasOp(answer, {{"op", "refused"}, {"form", f.id()}}));
    }

    struct CellEdit {
        Json args;
        Outcome outcome;
        std::string message = {};
    };
    const std::string quantity = "The value of \"Quantity\" must be a whole number between -2147483648 and 2147483647.";
    const CellEdit edits[] = {
        {{{"row", 1}, {"field", "Qty"}, {"value", "8"}}, Outcome::Taken},
        {{{"row", 1}, {"field", "Kind"}, {"value", "Room"}}, Outcome::Taken},
        // Without a row that exists the edit must not land on the current one.
        {{{"row", 9}, {"field", "Qty"}, {"value", "1"}},
         Outcome::Refused,
         "The row is not in the list: 9 was not taken."},
        {{{"field", "Qty"}, {"value", "1"}}, Outcome::Refused, "The row is not in the list: null was not taken."},
        {{{"row", 1}, {"field", "Qty"}, {"value", 1}}, Outcome::Refused, "\"Quantity\" takes text: 1 was not taken."},
        {{{"row", 1}, {"field", "Nope"}, {"value", "1"}},
         Outcome::Refused,
         "The column is not in the list: \"Nope\" was not taken."},
        {{{"row", 1}, {"field", "Kind"}, {"value", "Hall"}},
         Outcome::Refused,
         "\"Kind\" takes one of its items: \"Hall\" was not taken."},
        {{{"row", 1}, {"field", "Kind"}, {"value", ""}},
         Outcome::Refused,
         "\"Kind\" takes one of its items: \"\" was not taken."},
        {{{"row", 1}, {"field", "Kind"}, {"value", Json::array({"Room"})}},
         Outcome::Refused,
         "\"Kind\" takes one of its items: [\"Room\"] was not taken."},
        {{{"row", 1}, {"field", "Qty"}, {"value", "1.5"}}, Outcome::Error, quantity},
        {{{"row", 1}, {"field", "Qty"}, {"value", "3000000000"}}, Outcome::Error, quantity},
        {{{"row", 1}, {"field", "Price"}, {"value", "abc"}}, Outcome::Error, "The value of \"Price\" is not a number."},
        {{{"row", 1}, {"field", "Price"}, {"value", "922337203685478"}},
         Outcome::Error,
         "The value of \"Price\" must be between -922337203685477.5808 and 922337203685477.5807."},
        // A money cell keeps its amount to the halala as a money box does.
        {{{"row", 1}, {"field", "Price"}, {"value", "250.010"}}, Outcome::Taken},
        {{{"row", 1}, {"field", "Price"}, {"value", "250.005"}},
         Outcome::Error,
         "\"Price\" takes at most two decimals (halalas): 250.005 cannot be kept. Correct the amount."},
        {{{"row", 1}, {"field", "Code"}, {"value", std::string("B\0", 2)}},
         Outcome::Error,
         "The text of \"Code\" holds a control character, which is not allowed."},
        // A value the row's save refuses is not taken either.
        {{{"row", 1}, {"field", "Qty"}, {"value", "13"}}, Outcome::Error, "No row holds 13."},
    };
    ts.run([&] {
        f.ds.onApply = [](web::DataSet& ds, web::UpdateKind) {
            if (ds.field("Qty").toInt() == 13) throw web::UserError("No row holds 13.", "لا يحمل صف 13.");
        };
    });
    for (const auto& e : edits) {
        SCOPED_TRACE(show(e.args));
        ts.run([&] { f.ds.moveTo(0); });
        auto before = f.ds.value(1, 1), current = f.ds.value(0, 1);
        int edited = f.edits;
        auto boxes = ts.messages().size();
        Json answer = ts.fire(f.grid, "cell", e.args);
        EXPECT_EQ(f.ds.state(), web::DataState::Browse);
        EXPECT_EQ(f.ds.value(0, 1), current);
        EXPECT_EQ(f.edits, edited + (e.outcome == Outcome::Taken ? 1 : 0));
        auto texts = ts.messages();
        if (e.outcome == Outcome::Taken) {
            EXPECT_EQ(texts.size(), boxes);
            continue;
        }
        EXPECT_EQ(f.ds.value(1, 1), before);
        EXPECT_TRUE(propsOf(answer, f.grid.id()).contains("rows"));  // the typed text goes away
        EXPECT_TRUE(hasOp(answer, {{"op", "refused"}, {"form", f.id()}}));
        ASSERT_EQ(texts.size(), boxes + 1);
        EXPECT_EQ(texts.back(), e.message);
    }
    EXPECT_EQ(f.ds.value(1, 1).toInt(), 8);
    EXPECT_EQ(f.ds.value(1, 4).toString(), "Room");
    EXPECT_EQ(f.ds.value(1, 3).toCurrency(), *db::Currency::parse("250.01"));
    ts.run([] { web::session().setArabic(true); });
    ts.fire(f.grid, "cell", {{"row", 1}, {"field", "Price"}, {"value", "1.001"}});
    EXPECT_EQ(ts.messages().back(),
              "\"Price\" يقبل منزلتين عشريتين على الأكثر (هللات): لا يمكن حفظ 1.001. صحّح المبلغ.");
    EXPECT_EQ(f.ds.value(1, 3).toCurrency(), *db::Currency::parse("250.01"));
    ts.fire(f.grid, "cell", {{"row", 1}, {"field", "Kind"}, {"value", "Hall"}});
    EXPECT_EQ(ts.messages().back(), "\"Kind\" يقبل أحد عناصر قائمته: لم تُقبل القيمة \"Hall\".");
    ts.fire(f.grid, "dblclick", {{"row", 3}});
    EXPECT_EQ(ts.messages().back(), "الصف ليس في القائمة: لم تُقبل القيمة 3.");
}

}  // namespace
