/*
 * Drives the banks form with simulated clicks, typing and dialog answers, then reads the Banks
 * table back to see what was really stored. Tests that need existing banks insert them before
 * open(), so that the form loads them. The rights can be changed while the form is open, and the
 * next click is judged by the new ones. Refusals are read from the last message, questions from
 * the open dialog.
 */
#include "shell/banks_list.h"

#include <gtest/gtest.h>

#include "master_fixture.h"

using mastertest::kInUse;
using mastertest::kNoRight;
using mastertest::rights;

namespace {

class BanksListTest : public mastertest::MasterFormTest {
protected:
    // Returns null when no banks form is showing, which is how a refused opening is recognised.
    TBanksList* open() {
        ts().run([] { OpenBanksList(); });
        return shown<TBanksList>();
    }
    // Reads the stored row, not the form's copy. The field is pasted in as a column name, so pass
    // only literals.
    db::Variant bankField(const std::string& field, int bank) {
        return scalar("SELECT " + field + " FROM Banks WHERE Hotel_id = 1 AND Bank_id = ?", {bank});
    }
};

}  // namespace

// One name is enough, in either language, and saving copies it to the other: "Gulf Bank" typed as
// English also lands in name_a, and the second bank's Arabic name in name_e.
TEST_P(BanksListTest, BanksAreAddedWithTheNextNumberAsCodeAndKeepTheirCodesApart) {
    TBanksList* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnAdd);
    EXPECT_EQ(f->xBankCode.text(), "1");
    EXPECT_TRUE(f->chActive.checked());
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Please enter bank name.");
    ts().type(f->xNameE, "  ").type(f->xNameA, "").click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Please enter bank name.") << "blanks are no name";
    ts().type(f->xNameE, "Gulf Bank").type(f->xPhone1, "0114").type(f->xAddress, "King Road").click(f->btnSave);
    EXPECT_FALSE(f->dsBanks.editing()) << lastMessage();
    EXPECT_EQ(bankField("name_a", 1).toString(), "Gulf Bank");
    EXPECT_EQ(bankField("Bank_Code", 1).toString(), "1");
    EXPECT_EQ(bankField("Address", 1).toString(), "King Road");
    EXPECT_EQ(bankField("Is_active", 1).toInt(), 1);

    ts().click(f->btnAdd);
    EXPECT_EQ(f->xBankCode.text(), "2");
    ts().type(f->xBankCode, "1").type(f->xNameA, "بنك").click(f->btnSave);
    EXPECT_EQ(lastMessage(), "This bank code is already used by another bank.");
    EXPECT_TRUE(f->dsBanks.editing()) << "the typed bank stays";
    // Only the code is typed again; the name is still there from the refused save.
    ts().type(f->xBankCode, "GB-2").click(f->btnSave);
    EXPECT_EQ(bankField("Bank_Code", 2).toString(), "GB-2");
    EXPECT_EQ(bankField("name_e", 2).toString(), "بنك");
}

TEST_P(BanksListTest, ABankVouchersNameStaysAndTheOthersGoAfterTheQuestion) {
    exec(
        "INSERT INTO Banks (Hotel_id, Bank_id, Bank_Code, name_a, name_e) VALUES (1, 1, '1', 'A', 'A'), "
        "(1, 2, '2', 'B', 'B')");
    exec("INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Bank_id) VALUES (1, 1, 1, 1)");
    // Same bank number as the second bank, but in hotel 2, so it must not block the delete below.
    exec("INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Bank_id) VALUES (2, 1, 1, 2)");
    TBanksList* f = open();
    ASSERT_NE(f, nullptr);
    // The form opens on its first row, bank 1, which a voucher of this hotel uses.
    ts().click(f->btnDelete);
    EXPECT_EQ(lastMessage(), kInUse);
    // Rows count from 0, so this selects bank 2.
    ts().fire(f->grdBanks, "click", {{"row", 1}});
    // The last flag withholds deleting; the others stay granted.
    permissions({rights("Banks_List", true, true, true, false)});
    ts().click(f->btnDelete);
    EXPECT_EQ(lastMessage(), kNoRight);
    // An empty list lifts the limit: the same click now gets as far as the question.
    permissions({});
    ts().click(f->btnDelete);
    EXPECT_EQ(ts().openDialog()["text"], "Delete this record");
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Banks WHERE Hotel_id = 1"), 1) << "another hotel's voucher does not count";
}

TEST_P(BanksListTest, TheAccountButtonAsksForTheLinkToAccountsFirstAndRightsGuardChanges) {
    exec("INSERT INTO Banks (Hotel_id, Bank_id, Bank_Code, name_a, name_e) VALUES (1, 1, '1', 'A', 'A')");
    TBanksList* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnAccount);
    EXPECT_EQ(lastMessage(), "Please check [link to accounts] options");
    EXPECT_FALSE(f->dsBanks.editing());

    permissions({rights("Banks_List", true, false, false)});
    ts().click(f->btnAdd);
    EXPECT_EQ(lastMessage(), kNoRight);
    // Changing an existing bank is refused at saving, and the null Contact below shows that
    // nothing was written.
    ts().type(f->xContact, "Ali").click(f->btnSave);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_TRUE(bankField("Contact", 1).isNull());
    permissions({rights("Banks_List", false)});
    // The form is closed first, or open() could find the old one and hide the refusal.
    ts().closeForm(*f);
    EXPECT_EQ(open(), nullptr);
}

TEST_P(BanksListTest, TypingStartsTheEditAndAChangedBankIsNeverLeftWithoutAQuestion) {
    exec(
        "INSERT INTO Banks (Hotel_id, Bank_id, Bank_Code, name_a, name_e) VALUES (1, 1, '1', 'A', 'A'), "
        "(1, 2, '2', 'B', 'B')");
    TBanksList* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->btnSave.enabled());
    // The browser reports the first keystroke: Save and Cancel are there while the user types.
    ts().fire(f->xNameE, "edit");
    EXPECT_TRUE(f->btnSave.enabled());
    EXPECT_TRUE(f->btnCancel.enabled());
    EXPECT_FALSE(f->btnAdd.enabled());
    EXPECT_FALSE(f->btnDelete.enabled());

    // Moving to another row with an unsaved change asks first. No drops the change and still makes
    // the move, so bank 2 becomes current and bank 1 keeps its name.
    ts().type(f->xNameE, "Changed").fire(f->grdBanks, "click", {{"row", 1}});
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrNo);
    EXPECT_EQ(f->dsBanks.field("Bank_id").toInt(), 2);
    EXPECT_EQ(bankField("name_e", 1).toString(), "A");

    // Leaving by Exit asks as well; Yes saves the change to bank 2 and then closes the form.
    ts().type(f->xNameE, "Changed").click(f->btnExit);
    ts().answer(web::mrYes);
    EXPECT_EQ(bankField("name_e", 2).toString(), "Changed");
    EXPECT_EQ(shown<TBanksList>(), nullptr);
}

VW_INSTANTIATE_ENGINES(BanksListTest);
