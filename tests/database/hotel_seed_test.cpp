/*
 * Checks what InitHotelData writes for a hotel: two linked user rows, the pick-list names and
 * their items. Each case gets a new database for its engine parameter, and SetUp creates the
 * company schema before anything is seeded. The seed helper encodes the three texts as letter
 * pairs and hands back the error text; count and lists then read the tables to show what was
 * really stored.
 */
#include "database/hotel_seed.h"

#include <gtest/gtest.h>

#include "database/password_hash.h"
#include "database/schema.h"
#include "foundation/letter_pair.h"
#include "support/test_db.h"

namespace {

class HotelSeedTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { createCompanySchema(db.conn()); }
    // An empty result means no error, not that rows were written: blank texts also give one, so
    // callers check the tables as well.
    std::string seed(int hotel, const std::string& group, const std::string& userName, const std::string& password) {
        return InitHotelData(conn, hotel, EncodeLetterPairs(group), EncodeLetterPairs(userName),
                             EncodeLetterPairs(password));
    }
    int count(const char* table, int hotel) { return conn.DCount(table, "Hotel_id = ?", {hotel}); }
    // Every row of the hotel's pick lists, in key order, as one text per row.
    std::vector<std::string> lists(int hotel) {
        std::vector<std::string> out;
        // Hotel_id is left out of the columns so that the lists of two hotels can compare equal,
        // and the ORDER BY makes that comparison independent of storage order.
        db::Recordset rs = db.conn().query(
            "SELECT List_Id, Item_Id, Name_a, Name_e, Can_Edit, Can_Del, SCTH_ID FROM Lists WHERE Hotel_id = ? "
            "ORDER BY List_Id, Item_Id",
            {hotel});
        for (auto& row : rs.rows()) {
            std::string line;
            // A bar follows the last column too, so expected texts end in one, as in
            // "1|7|يوليو|Jul|0|1|610|".
            for (auto& v : row) line += v.toString() + "|";
            out.push_back(line);
        }
        return out;
    }

    // Must stay above conn, which is built from db.conn(); members are initialized in declaration
    // order.
    testsupport::TestDatabase db{GetParam()};
    Tx11AdoConnection conn{db.conn()};
};

}  // namespace

TEST_P(HotelSeedTest, NewHotelGetsItsAdministratorsAndPickLists) {
    // The apostrophe would end a quoted SQL literal early if the name were pasted into a statement
    // unescaped.
    ASSERT_EQ(seed(3, "Admins", "O'Neil", "s3cret"), "");

    db::Recordset users = db.conn().query("SELECT * FROM secUsers WHERE Hotel_id = 3 ORDER BY User_id");
    ASSERT_EQ(users.recordCount(), 2u);
    EXPECT_EQ(users.field("User_name").toString(), "Admins");
    EXPECT_EQ(users.field("Parent_id").toInt(), 0);
    EXPECT_EQ(users.field("Features").toInt(), 4095);
    users.next();
    EXPECT_EQ(users.field("User_name").toString(), "O'Neil");
    // The parent is the group row, whose User_id is 1, while the group itself has parent 0.
    EXPECT_EQ(users.field("Parent_id").toInt(), 1);
    const std::string stored = users.field("User_pass").toString();
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_TRUE(VerifyUserPassword(stored, "s3cret").ok);

    EXPECT_EQ(count("List_Names", 3), 11);
    // The total agrees with the table below: 12+4+183+9+125+2+5+3+4+1+0 = 348. List 11 has a name
    // but no items.
    EXPECT_EQ(count("Lists", 3), 348);
    struct ListCount {
        int list;
        int items;
    } perList[] = {{1, 12}, {2, 4}, {3, 183}, {4, 9}, {5, 125}, {6, 2}, {7, 5}, {8, 3}, {9, 4}, {10, 1}, {11, 0}};
    for (auto& c : perList)
        EXPECT_EQ(conn.DCount("Lists", "Hotel_id = 3 AND List_Id = ?", {c.list}), c.items) << "list " << c.list;

    // Items as the front office and the tourism platform know them, blanks and codes included.
    const std::vector<std::string> rows = lists(3);
    for (const char* expected :
         {"1|2|فبراير| Feb|0|1|-1|", "1|7|يوليو|Jul|0|1|610|", "3|1|كندا|Canada|1|1|610|",
          "3|966|السعودية|Saudi Arabia|1|1|113|", "3|18094|الولايات المتحدة|United States|1|1|601|",
          "5|3|ميني بار|Minibar|1|1|1|", "5|132|خدمة مرشد سياحي|Tour Guide Services|1|1|24|",
          "8|0|غير محدد| No Gender Found|0|1|0|", "10|1|حصم1|حصم1|1|1|0|"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), expected), rows.end()) << expected;
    EXPECT_EQ(conn.DLookup("List_Names", "Can_Add", "Hotel_id = 3 AND List_Id = 1").toInt(), 0);
}

TEST_P(HotelSeedTest, SecondHotelLeavesTheFirstUntouchedAndReseedingFails) {
    ASSERT_EQ(seed(1, "Administrators المديرين", "Admin", "947"), "");
    const std::vector<std::string> first = lists(1);
    // The stored form is kept, not the clear password, so even a rewrite of the same password in
    // another form would show.
    const std::string firstPass = conn.DLookup("secUsers", "User_pass", "Hotel_id = 1 AND User_id = 2").toString();

    ASSERT_EQ(seed(2, "Managers", "Admin", "other"), "");
    EXPECT_EQ(lists(2), first);  // the same lists, under their own hotel
    EXPECT_EQ(lists(1), first);
    EXPECT_EQ(conn.DLookup("secUsers", "User_pass", "Hotel_id = 1 AND User_id = 2").toString(), firstPass);
    EXPECT_EQ(conn.DLookup("secUsers", "User_name", "Hotel_id = 1 AND User_id = 1").toString(),
              "Administrators المديرين");

    // A hotel seeded twice fails on its users and gets no second set of anything.
    EXPECT_NE(seed(1, "Again", "Again", "x"), "");
    EXPECT_EQ(count("secUsers", 1), 2);
    EXPECT_EQ(lists(1), first);
}

TEST_P(HotelSeedTest, BlankTextsWriteNothing) {
    // Only the first entry names std::tuple; its deduced type then converts the other two braced
    // lists. Hotel 4 can be reused in each pass because nothing is written for it.
    for (auto [group, name, password] : {std::tuple{" ", "Admin", "947"}, {"G", "", "947"}, {"G", "Admin", "  "}}) {
        EXPECT_EQ(seed(4, group, name, password), "");
        EXPECT_EQ(count("secUsers", 4), 0);
        EXPECT_EQ(count("Lists", 4), 0);
    }
}

VW_INSTANTIATE_ENGINES(HotelSeedTest);
