/*
 * Checks the lists of numbered English and Arabic texts: adding, replacing, deleting, looking up,
 * and saving to a file. WithSink takes the user's place: a test queues answers to confirmations in
 * its sink and reads the boxes shown, the latest at the back. Failures that raise web::AbortEvent
 * are mostly checked together with the box text, since callers depend on both.
 */
#include "foundation/msg_holder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "box_double.h"
#include "foundation/bi_strings.h"
#include "foundation_test_helpers.h"
#include "platform/web/user_error.h"
#include "support/test_db.h"

namespace {

using foundationtest::slurp;

// Numbers come out in stored order, so comparing them checks the sorting too.
std::vector<std::int32_t> ids(const TxBiStrings& s) {
    std::vector<std::int32_t> out;
    for (auto& i : s.Items()) out.push_back(i.ID);
    return out;
}

}  // namespace

TEST(TxBiStrings, StaysSortedAndFollowsTheReplaceAction) {
    WithSink user;
    TxBiStrings list;
    list.Add(5, "five", "خمسة", RaNothing);
    list.Add(2, "two", "اثنان", RaNothing);
    list.Add(9, "nine", "تسعة", RaNothing);
    EXPECT_EQ(ids(list), (std::vector<std::int32_t>{2, 5, 9}));
    // The next number is one above the highest, 9 + 1, and does not fill gaps such as 3.
    EXPECT_EQ(list.NewID(), 10);
    EXPECT_EQ(list.GetItem(5), "five");  // the server's own direction gives English

    struct Case {
        TxBiStrReplaceActions action;
        std::deque<bool> answers;
        std::string textOf2;
        std::vector<std::int32_t> ids;
    } cases[] =
        {
            {RaNothing, {}, "new", {2, 5, 9}},     {RaAbort, {}, "two", {2, 5, 9}},
            {RaConfirm, {true}, "new", {2, 5, 9}}, {RaConfirm, {false}, "two", {2, 5, 9}},
            {RaNewID, {}, "new", {5, 9, 10}},  // the item at 2 moves to the next free number
        };
    // Each case works on a fresh copy, so a replacement cannot reach the next case and the
    // original list stays intact for the checks after the loop.
    for (const Case& c : cases) {
        TxBiStrings copy;
        copy.Assign(list);
        user.sink.answers = c.answers;
        copy.Add(2, "new", "جديد", c.action);
        EXPECT_EQ(ids(copy), c.ids) << c.action;
        // After RaNewID the entry sits last, at index 2, under number 10 with the new text, and
        // "two" is gone. In the other cases number 2 is still first, at index 0.
        EXPECT_EQ(copy.Items()[c.action == RaNewID ? 2 : 0].StrEnglish, c.textOf2) << c.action;
    }
    EXPECT_THROW(list.Add(2, "x", "x", RaError), web::AbortEvent);
    EXPECT_EQ(user.sink.boxes.back().text, "TxBiStrings.Add\r\nItem ID already exists.");

    EXPECT_THROW(list.Delete(7), web::AbortEvent);
    EXPECT_EQ(user.sink.boxes.back().text, "Item (7) does not exist.");
    EXPECT_THROW(list.GetItem(7), web::AbortEvent);
    EXPECT_EQ(user.sink.boxes.back().text, "The item (7) does not exist.");
    // GetBilingualItem takes a position, not a number: with three items 3 is just past the end,
    // and position 0 holds item 2.
    EXPECT_THROW(list.GetBilingualItem(3), web::AbortEvent);
    EXPECT_EQ(list.GetBilingualItem(0).StrArabic, "اثنان");

    // Entries given as data: a repeated number keeps its first texts.
    TxBiStrings data{{1, "first", "أول"}, {1, "second", "ثان"}};
    ASSERT_EQ(data.Count(), 1);
    EXPECT_EQ(data.GetItem(1), "first");
    data.Delete(1);
    EXPECT_EQ(data.Count(), 0);
    EXPECT_EQ(data.NewID(), 1);
}

TEST(Tx11Strings, LinesOfAScript) {
    WithSink user;
    Tx11Strings script("strNewTables", "CREATE TABLE A (X INTEGER);\r\nCREATE TABLE B (Y INTEGER);");
    ASSERT_EQ(script.Strings.size(), 2u);
    EXPECT_EQ(script.GetString(1), "CREATE TABLE B (Y INTEGER);");
    // Two lines allow indexes 0 and 1, so these are the nearest bad values on either side. The
    // name given to the constructor opens the message.
    for (int bad : {-1, 2}) {
        EXPECT_THROW(script.GetString(bad), web::AbortEvent);
        EXPECT_EQ(user.sink.boxes.back().text, "strNewTables.GetString: Index out of range.");
    }
    Tx11BiDiStrings bidi(TxBiStrings{{3, "Sent", "أرسلت"}});
    EXPECT_EQ(bidi.GetBiMsg(3), "Sent");
}

TEST(Tx60MsgHolder, LanguageAndLookups) {
    WithSink user;
    Tx60MsgHolder holder("MsgHolder1", "TAskNum",
                         {{3, "three", "ثلاثة"},
                          {1, "Incorrect number. Please enter number between @1 and @2.", "رقم خاطئ"},
                          {2, "two", "اثنان"},
                          {1, "duplicate", "مكرر"}});
    // The entries arrive as 3, 1, 2, 1; the second 1 is dropped and its first text stays.
    ASSERT_EQ(holder.Count(), 3);
    EXPECT_EQ(holder.GetItemRec(0).Item_id, 1);  // sorted by number
    EXPECT_EQ(holder.GetItemRec(0).Name_e, "Incorrect number. Please enter number between @1 and @2.");

    EXPECT_EQ(holder.GetItem(2), "two");  // not in web mode: the server's own direction
    // In web mode GetItem follows IsArabic, while GetStrE and GetStrA return their own language
    // regardless of it.
    holder.ISintraweb = true;
    holder.IsArabic = true;
    EXPECT_EQ(holder.GetItem(2), "اثنان");
    EXPECT_EQ(holder.GetStrE(2), "two");
    EXPECT_EQ(holder.GetStrA(3), "ثلاثة");

    struct Failure {
        std::function<void()> call;
        std::string message;
    } failures[] = {
        {[&] { holder.GetItem(8); }, "MsgHolder1.GetItem\r\nItem ID (8) not found."},
        {[&] { holder.GetStrE(8); }, "TAskNum.MsgHolder1.GetStrE\r\nItem ID (8) not found."},
        {[&] { holder.GetStrA(8); }, "TAskNum.MsgHolder1.GetStrA\r\nItem ID (8) not found."},
        {[&] { holder.GetItemRec(3); }, "MsgHolder1.GetItemRec\r\nIndex (3) out of range."},
        {[&] { holder.Replace(-1, {}); }, "MsgHolder1.Replace\r\nIndex (-1) out of range."},
    };
    for (const Failure& f : failures) {
        EXPECT_THROW(f.call(), web::AbortEvent) << f.message;
        EXPECT_EQ(user.sink.boxes.back().text, f.message);
    }
    EXPECT_EQ(holder.Count(), 3);

    // A repeated number asks before replacing, in place.
    user.sink.answers = {false, true};
    holder.Add(2, "TWO", "٢");
    EXPECT_EQ(holder.GetStrE(2), "two");
    EXPECT_EQ(user.sink.boxes.back().text, "Item number 2 already exists. Do you want to replace ?");
    holder.Add(2, "TWO", "٢");
    // Position 1, between numbers 1 and 3, shows that the replacement did not move the item.
    EXPECT_EQ(holder.GetIndex(2), 1);
    EXPECT_EQ(holder.GetStrE(2), "TWO");

    // An unknown number is ignored here, whereas TxBiStrings::Delete raises an abort for one.
    holder.Delete(42);
    EXPECT_EQ(holder.Count(), 3);
    holder.Delete(1);
    // Delete goes by number; with item 1 gone, item 2 moves from position 1 to 0.
    EXPECT_EQ(holder.GetIndex(2), 0);
    Tx60MsgHolder copy;
    copy.Assign(holder);
    EXPECT_EQ(copy.Count(), 2);
    // Assign replaces the old contents, so an empty source empties the target.
    copy.Assign(Tx60MsgHolder());
    EXPECT_EQ(copy.Count(), 0);
}

TEST(Tx60MsgHolder, TextFileSaveAndLoad) {
    WithSink user;
    testsupport::TempDir dir;
    const std::string path = dir.str() + "/messages.txt";
    Tx60MsgHolder holder("MsgHolder1", "", {{1, "b", "a"}, {2, "d", "c"}});
    holder.SaveToFile(path);
    // The file holds the item count, then for each item its number, the Arabic text and the
    // English text, each text closed by an end mark. The constructor takes English first, so {1,
    // "b", "a"} is saved as 1, a, b.
    EXPECT_EQ(slurp(path), "2\r\n1\r\na\r\n{$END$}\r\nb\r\n{$END$}\r\n2\r\nc\r\n{$END$}\r\nd\r\n{$END$}\r\n");

    Tx60MsgHolder loaded("MsgHolder2");
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetStrA(2), "c");
    EXPECT_EQ(loaded.GetStrE(2), "d");

    // A line break inside a text does not survive; Base64 keeps every text whole.
    Tx60MsgHolder multi("M", "", {{5, "line one\r\nline two", "سطر\nثان"}});
    multi.SaveToFile(path);
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.GetStrE(5), "line oneline two");
    EXPECT_EQ(loaded.GetStrA(5), "سطرثان");
    // The flag is set on both holders, as one encodes on saving and the other decodes on loading.
    multi.Encrypt = loaded.Encrypt = true;
    multi.SaveToFile(path);
    EXPECT_EQ(slurp(path).find("line"), std::string::npos);
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.GetStrE(5), "line one\r\nline two");
    EXPECT_EQ(loaded.GetStrA(5), "سطر\nثان");

    Tx60MsgHolder().SaveToFile(path);
    // An empty holder writes no count line at all, and such a file must load as zero items.
    EXPECT_EQ(slurp(path), "");
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Count(), 0);

    // A broken file keeps what was read before the fault and says what went wrong.
    std::ofstream(path, std::ios::binary) << "3\r\n1\r\nA\r\n{$END$}\r\nE\r\n{$END$}\r\nxx\r\n";
    // The broken file is plain text, so decoding has to be off again.
    loaded.Encrypt = false;
    loaded.LoadFromFile(path);
    // The count line promises 3, but the second item's number is "xx", so only the first item is
    // kept. This fault shows a box without raising, unlike the missing file below.
    EXPECT_EQ(loaded.Count(), 1);
    EXPECT_EQ(user.sink.boxes.back().text, "MsgHolder2.LoadFromFile\r\n'xx' is not a valid integer value");

    EXPECT_THROW(loaded.LoadFromFile(dir.str() + "/missing.txt"), web::AbortEvent);
    EXPECT_EQ(user.sink.boxes.back().text, "MsgHolder2.LoadFromFile\r\nFile not found.");
}
