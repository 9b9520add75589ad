/*
 * Asks the user for a number, an amount, a text or a date range, and checks which answers are
 * taken and which are refused. One form, `TUniFormAskFor`, serves the first three questions, and
 * its result is read by the callback from `remember`. A refused answer shows a message and leaves
 * the window open, so a test must answer again or cancel before it goes on. The range form keeps
 * its dates as numbers such as 20240701 and gets new ones from the calendar window.
 */
#include "shell/question_forms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/web/testing.h"
#include "session/session_test_fixture.h"
#include "shell/calendar_picker.h"

namespace {

// The English message for a blank answer. The Arabic one is spelled out in the test that switches
// the language.
constexpr const char* kEnterData = "Please enter specified data or press [Cancel] button.";

// A session with a logged-in user on 1 July 2024.
class QuestionTest : public ::testing::Test, public sessiontest::SessionHost {
protected:
    QuestionTest() : SessionHost(sessiontest::moment(2024, 7, 1, 9, 5)) { m().UserInfo.User_id = 2; }

    // Stores the answer in all three readings, whatever the question was, so one callback serves
    // each kind of question. It writes to the fixture and runs on OK and Cancel alike.
    TAskForCallback remember() {
        return [this](TUniFormAskFor& f, int r) {
            result = r;
            text = f.Text();
            integer = f.IntegerValue();
            amount = f.AmountValue();
        };
    }
    // Types the answer and presses OK; the message shown, empty when the form closed.
    std::string answer(TUniFormAskFor& f, const std::string& typed) {
        // Messages pile up over the session, so the count before the click tells a new refusal
        // from an older one.
        const std::size_t before = ts().messages().size();
        ts().type(f.F1, typed);
        ts().click(f.btnOk);
        const auto all = ts().messages();
        return all.size() > before ? all.back() : std::string();
    }

    std::optional<int> result;
    std::string text;
    int integer = -1;
    db::Currency amount;
};

// Both bounds are themselves accepted: 1 and 10 pass, 0 and 11 do not. For amounts the fraction
// counts, so 1000.5 and -0.01 are outside 0 to 1000.
TEST_F(QuestionTest, IntegerAndAmountAnswersMustLieWithinTheBounds) {
    const std::string outside110 = "Incorrect number. Please enter number between 1 and 10.";
    const std::string outside01000 = "Incorrect number. Please enter number between 0 and 1000.";
    const struct {
        bool amountMode;
        const char* typed;
        std::string message;  // empty: accepted
    } cases[] = {
        {false, "0", outside110},
        {false, "11", outside110},
        {false, "1", ""},
        {false, "10", ""},
        {true, "1000", ""},
        {true, "1000.5", outside01000},
        {true, "-0.01", outside01000},
        {true, "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared so that the result of the case before cannot pass for this one.
        result.reset();
        run([&] {
            if (c.amountMode)
                AskForAmount(remember(), "Amount", "Amount :", db::Currency::fromInt(250), 0, 1000);
            else
                AskForInteger(remember(), "Nights", "Nights :", 5, 1, 10);
        });
        TUniFormAskFor& f = ts().form<TUniFormAskFor>();
        EXPECT_EQ(f.F1.text(), c.amountMode ? "250" : "5") << "the value it starts with";
        EXPECT_EQ(answer(f, c.typed), c.message);
        if (!c.message.empty()) {
            EXPECT_TRUE(f.showing());
            // The refused window is still open and would be in the way of the next case. Cancel
            // closes it and reports `mrCancel`.
            ts().click(f.btnCancel);
            EXPECT_EQ(result, web::mrCancel);
        } else {
            EXPECT_EQ(result, web::mrOk);
            // The text comes back as typed, beside the number read from it.
            EXPECT_EQ(text, c.typed);
            if (c.amountMode) {
                EXPECT_EQ(amount, *db::Currency::parse(c.typed));
            } else {
                EXPECT_EQ(integer, std::stoi(c.typed));
            }
        }
    }
}

TEST_F(QuestionTest, AnAnswerThatIsNoNumberCountsAsZero) {
    run([&] { AskForInteger(remember(), "Nights", "Nights :", 5, 1, 10); });
    TUniFormAskFor& f = ts().form<TUniFormAskFor>();
    // The browser lets only number keys through; a value set otherwise still meets the check.
    run([&] {
        // "abc" reads as 0, which lies below the lower bound of 1, so the usual range message
        // appears.
        f.F1.setText("abc");
        try {
            // The handler is called directly, so whatever it throws is swallowed here. The message
            // and the open window are what the test goes by.
            f.btnOkClick();
        } catch (...) {
        }
    });
    EXPECT_EQ(ts().messages().back(), "Incorrect number. Please enter number between 1 and 10.");
    EXPECT_TRUE(f.showing());
}

TEST_F(QuestionTest, ABlankTextIsRefusedInTheSessionsLanguage) {
    run([&] { AskForText(remember(), "Admin Password", "Admin Password", ""); });
    TUniFormAskFor& f = ts().form<TUniFormAskFor>();
    EXPECT_EQ(f.caption(), "Admin Password");
    EXPECT_EQ(f.Prompt_1.caption(), "Admin Password");
    // Blanks alone count as no answer, and the window stays open for the next one.
    EXPECT_EQ(answer(f, "   "), kEnterData);
    EXPECT_TRUE(f.showing());
    EXPECT_EQ(answer(f, "QAX"), "");
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(text, "QAX");

    // The window before has closed on OK. The language is switched before the next one opens, and
    // its refusal is then in Arabic.
    m().IsRTL = true;
    run([&] { AskForText(remember(), "x", "y", ""); });
    EXPECT_EQ(answer(ts().form<TUniFormAskFor>(), ""), "من فضلك أدخل البيانات المطلوبة أو إضغط مفتاح [إهمال].");
}

TEST_F(QuestionTest, DateRangeStartsTodayAndTakesTheCalendarsDates) {
    std::optional<int> r;
    int from = -1, to = -1;
    const auto ask = [&] {
        run([&] {
            AskForDateRange([&](TAskForRangeF& f, int res) {
                r = res;
                from = f.DateFrom;
                to = f.DateTo;
            });
        });
        return &ts().form<TAskForRangeF>();
    };
    TAskForRangeF* f = ask();
    EXPECT_EQ(f->xDateFrom.text(), "01-07-2024");
    ts().click(f->btnOk);
    EXPECT_EQ(r, web::mrOk);
    // The date is a number made of year, month and day: 1 July 2024 is 20240701.
    EXPECT_EQ(from, 20240701);
    EXPECT_EQ(to, 20240701);

    f = ask();
    ts().click(f->BtnDateTo);
    TTUniFormCalendar& cal = ts().form<TTUniFormCalendar>();
    // This button moves the calendar one month on, from 20240701 to 20240801. The form takes the
    // date when the calendar's OK is clicked.
    ts().click(cal.UniButton2);
    ts().click(cal.btnOk);
    EXPECT_EQ(f->DateTo, 20240801);
    EXPECT_EQ(f->xDateTo.text(), "01-08-2024");
    // A start after the end is the caller's to judge.
    ts().click(f->btnDateFrom);
    // This button moves it one year on, from 20240701 to 20250701, which puts the start after the
    // end. The form still closes with both dates as chosen.
    ts().click(ts().form<TTUniFormCalendar>().UniButton4);
    ts().click(ts().form<TTUniFormCalendar>().btnOk);
    ts().click(f->btnOk);
    EXPECT_EQ(from, 20250701);
    EXPECT_EQ(to, 20240801);

    m().IsRTL = true;
    f = ask();
    // An Arabic session shows the year first; the English one above starts with the day.
    EXPECT_EQ(f->xDateFrom.text(), "2024-07-01");
    ts().click(f->btnCancel);
    EXPECT_EQ(r, web::mrCancel);
}

}  // namespace
