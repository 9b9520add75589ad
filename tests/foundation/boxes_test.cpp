/*
 * Checks the message boxes and the two log writers by calling them and reading what they leave
 * behind. A WithSink in each test catches the boxes of that thread, so a test calls a box function
 * and then inspects the recorded request. Questions take their replies from the sink's answers
 * queue, which has to be filled before the question is asked. The last test swaps paths, the trace
 * switch and the daily log writer, and puts each back after use.
 */
#include "foundation/boxes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "box_double.h"
#include "foundation/paths.h"
#include "foundation/trace_log.h"
#include "platform/web/user_error.h"
#include "support/test_db.h"

TEST(T11Boxes, ErrorsQuestionsAndTheSilentAbort) {
    WithSink user;
    ShowError("operation ABORTED");  // the text of a silent abort is never shown
    EXPECT_TRUE(user.sink.boxes.empty());

    ShowError("Date is not valid.", "edtDateIn");
    ASSERT_EQ(user.sink.boxes.size(), 1u);
    EXPECT_EQ(user.sink.boxes[0].caption, "Error");
    EXPECT_EQ(user.sink.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(user.sink.boxes[0].focusControl, "edtDateIn");

    // The box is recorded first and the exception follows, so the user has seen the text by the
    // time the operation is given up.
    EXPECT_THROW(ShowErrorAbort("Stop here."), web::AbortEvent);
    EXPECT_EQ(user.sink.boxes.back().text, "Stop here.");

    // Replies are taken from the front: Sure gets true and SelectYes gets false. Each is the
    // opposite of the default passed in, which shows that the reply decides the result.
    user.sink.answers = {true, false};
    EXPECT_TRUE(Sure("Delete the voucher?", false));
    EXPECT_EQ(user.sink.boxes.back().text, "Delete the voucher? Are you sure?");
    EXPECT_EQ(user.sink.boxes.back().caption, "Alert");
    EXPECT_FALSE(user.sink.boxes.back().defaultYes);
    EXPECT_FALSE(SelectYes("Print the invoice?", true));
    EXPECT_EQ(user.sink.boxes.back().text, "Print the invoice?");
    EXPECT_TRUE(user.sink.boxes.back().defaultYes);
}

TEST(T60Boxes, LanguageFollowsTheText) {
    WithSink user;
    T60ErrorBox("Room 12 is busy.");
    T60ErrorBox("الغرفة 12 مشغولة");
    ASSERT_EQ(user.sink.boxes.size(), 2u);
    EXPECT_EQ(user.sink.boxes[0].caption, " Error ");
    EXPECT_FALSE(user.sink.boxes[0].rightToLeft);
    EXPECT_EQ(user.sink.boxes[1].caption, " خطأ ");
    EXPECT_TRUE(user.sink.boxes[1].rightToLeft);

    user.sink.answers = {true};
    EXPECT_TRUE(T60Confirm("حذف السجل", false));
    EXPECT_EQ(user.sink.boxes.back().text, "حذف السجل\r\nهل أنت متأكد ؟");
    EXPECT_EQ(user.sink.boxes.back().caption, " تنبيه ");
    // The queue is empty again, so the sink falls back to the default. Only the text and caption
    // matter here: this question gets no "are you sure" ending.
    T60ConfirmText("Replace?", true);
    EXPECT_EQ(user.sink.boxes.back().text, "Replace?");
    EXPECT_EQ(user.sink.boxes.back().caption, " Alert ");

    EXPECT_THROW(T60PickLangAbort("No rooms.", "لا توجد غرف.", true), web::AbortEvent);
    EXPECT_EQ(user.sink.boxes.back().text, "لا توجد غرف.");
}

TEST(Boxes, SinkIsPerThreadAndQuestionsWithoutAUserAreNo) {
    WithSink user;
    // Starts as true so that the false checked below can only come from the call to Sure. That
    // call passes true as its default, yet without a sink the result is still no.
    bool answered = true;
    std::thread other([&] {
        EXPECT_EQ(CurrentMessageSink(), nullptr);
        answered = Sure("Anyone there?", true);
        ShowError("Nobody sees this box.");
    });
    // The join has to come before answered is read, because the other thread writes it.
    other.join();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(user.sink.boxes.empty());
    {
        // A nested scope takes over the thread's boxes. When it ends, the outer sink is current
        // again.
        RecordingSink inner;
        ScopedMessageSink scope(inner);
        ShowError("inner");
        EXPECT_EQ(inner.boxes.size(), 1u);
    }
    EXPECT_EQ(CurrentMessageSink(), &user.sink);
}

TEST(TraceLog, AppendsLinesAndTheSwitchWritesBoxTexts) {
    testsupport::TempDir dir;
    ProgramPaths saved = GetProgramPaths();
    SetSessionPaths(dir.str());
    TraceLogWrite("ERROR: Conn.OpenSettingsTable\r\nno such table");
    WithSink user;
    // The switch is on for one box only, so "traced" reaches the file and "not traced" does not.
    // The direct TraceLogWrite above came before the switch was turned on.
    T11TraceEnabled = true;
    ShowError("traced");
    T11TraceEnabled = false;
    ShowError("not traced");
    std::ifstream in(dir.str() + "/VireltanWeb.LOG");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "ERROR: Conn.OpenSettingsTable\r\nno such table\nShowError: traced\n");

    SetSessionPaths(dir.str() + "/missing-folder");
    EXPECT_THROW(TraceLogWrite("x"), std::system_error);
    SetProgramPaths(saved);

    std::vector<std::string> lines;
    // The writer holds a reference to lines, so the previous writer must be back in place before
    // lines goes out of scope.
    DailyLogWriter previous = SetThreadDailyLogWriter([&](const std::string& l) { lines.push_back(l); });
    FoundationDailyLog("DCount: failed");
    SetThreadDailyLogWriter(previous);
    EXPECT_EQ(lines, std::vector<std::string>{"DCount: failed"});
}
