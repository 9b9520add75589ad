/*
 * Enters damage rows against a bill's insurance deposit and checks that the bill's InsuranceDebits
 * stays equal to the sum of quantity times cost. Rows are filled through the form's data set and
 * saved with its buttons, then both tables are read back. The cases cover the refusals, the
 * question asked once the deductions pass the deposit, a bill update that fails, and missing
 * rights.
 */
#include "board/rent_damages.h"

#include <gtest/gtest.h>

#include "refusing_connection.h"
#include "rent_rows_fixture.h"

using db::Currency;
using sessiontest::money;

namespace {

// Hotel 1, guest 5 with bill 1 of 1 July 2024 and an insurance deposit of 100; cost type 1 (broken
// glass) in the hotel's list of insurance discounts.
class RentDamagesTest : public boardtest::RentRowsTest<TRentDamages> {
protected:
    // The bill and the cost type are stored before the form opens on them.
    RentDamagesTest() {
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 10, 1, 'كسر', 'Broken glass')");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, InsuranceCredits, "
            "InsuranceDebits) VALUES (1, 1, 20240701, 0, 5, 100, 0)");
        open([](TRentRowsChanged changed) { OpenRentDamages(std::move(changed), Currency::fromInt(1)); });
    }

    Currency debits() { return scalar("SELECT InsuranceDebits FROM Bills_a WHERE Bill_id = 1").toCurrency(); }
    long long damages() { return count("SELECT COUNT(*) FROM Damages"); }

    // The defaults make a valid row of 1 × 10, so a case need name no more than the fields it
    // changes.
    struct Row {
        int costType = 1;
        int date = 20240701;
        const char* qty = "1";
        const char* cost = "10";
        const char* arabic = "";
        const char* english = "";
    };
    // Writes into the current row, which must already be in edit: through addRow, the Add button
    // or ds.edit().
    void fill(const Row& r) {
        ts().run([&] {
            f->ds.setField("InsuranceCostID", r.costType);
            f->ds.setField("Damage_date", r.date);
            f->ds.setField("Qty", money(r.qty));
            f->ds.setField("Cost", money(r.cost));
            f->ds.setField("DamageDescription_a", r.arabic);
            f->ds.setField("DamageDescription_e", r.english);
        });
    }
    // Gives the refusal's words, or "" when the row was saved.
    std::string add(const Row& r) {
        return addRow([&] { fill(r); });
    }
    std::string question() { return ts().openDialog().is_null() ? "" : ts().openDialog()["text"].get<std::string>(); }
};

TEST_P(RentDamagesTest, RowsAreCheckedInTheirOrder) {
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* name;
        Row row;
        const char* refusal;
    } cases[] = {
        {"no cost type", {0, 20240701, "1", "10"}, "Incorrect Insurance Cost Type."},
        {"a cost type of no list", {7, 20240701, "1", "10"}, "Incorrect Insurance Cost Type."},
        {"a day before the rent", {1, 20240630, "1", "10"}, "Illegal date."},
        {"no quantity", {1, 20240701, "0", "10"}, "Incorrect quantity."},
        {"a negative price", {1, 20240701, "1", "-5"}, "Incorrect cost."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(add(c.row), c.refusal);
        EXPECT_TRUE(f->ds.editing());
        // A refused row stays in edit, so it is cancelled before the next case adds its own.
        ts().click(f->btnCancel);
    }
    EXPECT_EQ(damages(), 0);
    EXPECT_EQ(changes, 0);

    // One description serves for both languages.
    ASSERT_EQ(add({1, 20240701, "1", "0", "", "Mirror"}), "");
    // A cost of 0 is accepted, unlike a quantity of 0. The ids 1 and 2 read below show that the
    // refused rows used up no numbers.
    ASSERT_EQ(add({1, 20240701, "1", "0", "مرآة", ""}), "");
    EXPECT_EQ(scalar("SELECT DamageDescription_a FROM Damages WHERE Damage_id = 1").toString(), "Mirror");
    EXPECT_EQ(scalar("SELECT DamageDescription_e FROM Damages WHERE Damage_id = 2").toString(), "مرآة");
}

TEST_P(RentDamagesTest, TheDeductionsFollowTheRowsAndAskBeforePassingTheDeposit) {
    // Up to the deposit nothing is asked.
    EXPECT_EQ(add({1, 20240701, "2", "50"}), "");
    EXPECT_EQ(question(), "");
    // 2 × 50 equals the deposit of 100 exactly, and reaching it is not passing it.
    EXPECT_EQ(debits(), Currency::fromInt(100));
    EXPECT_EQ(f->InsBalance.caption(), "");

    // One unit more asks; No leaves the row unsaved, Yes saves it.
    ts().click(f->btnAdd);
    fill({1, 20240701, "1", "1"});
    ts().click(f->btnSave);
    EXPECT_EQ(question(), "The Insurance Cost Will Exceed the Customer Insurance Credit.");
    ts().answer(web::mrNo);
    EXPECT_TRUE(f->ds.editing());
    EXPECT_EQ(damages(), 1);
    // The row is still in edit after No, so it is saved again without retyping.
    ts().click(f->btnSave);
    ts().answer(web::mrYes);
    EXPECT_FALSE(f->ds.editing());
    EXPECT_EQ(debits(), Currency::fromInt(101));
    // Deductions of 101 against a deposit of 100 leave the guest owing 1.
    EXPECT_EQ(f->InsBalance.caption(), "1.00 Debitor");

    // An edited row counts once: 1 × 50 + 1 stays within the deposit.
    ts().run([&] { ASSERT_TRUE(f->ds.locate("Damage_id", 1)); });
    ts().run([&] { f->ds.edit(); });
    // The new total is 50 + 1 = 51. Were the row's old 100 still counted, it would be 151 and the
    // question would appear.
    fill({1, 20240701, "1", "50"});
    ts().clearSent();
    ts().click(f->btnSave);
    EXPECT_TRUE(ts().openDialog().is_null());
    EXPECT_EQ(debits(), Currency::fromInt(51));

    // Deleting the rows brings the deductions back to 0.
    for (int i = 0; i < 2; ++i) {
        ts().click(f->btnDel);
        ASSERT_EQ(question(), "Delete this record");
        ts().answer(web::mrYes);
    }
    EXPECT_EQ(damages(), 0);
    EXPECT_EQ(debits(), Currency());
    // Two additions, one edit and two deletions; the save answered with No does not count.
    EXPECT_EQ(changes, 5);
}

TEST_P(RentDamagesTest, ADeductionWhoseBillCannotBeWrittenIsNotKept) {
    // Refuses the statement that writes the deductions to the bill, recognised by this piece of
    // its text, which must match the SQL exactly. The damage row must then not remain either, or
    // the table and the bill would disagree.
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(inner), "InsuranceDebits = ?");
    });
    // rfind from position 0 tests the beginning of the message, leaving its ending free.
    EXPECT_EQ(add({1, 20240701, "1", "10"}).rfind("The deduction was not saved", 0), 0u);
    EXPECT_TRUE(f->ds.editing());
    EXPECT_EQ(damages(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_P(RentDamagesTest, ActionsWithoutTheirRightAreRefused) {
    // The default row puts 10 on the bill, and that figure must survive the refused changes.
    ASSERT_EQ(add({}), "");
    expectChangesRefused("Rent_Damages");
    EXPECT_EQ(damages(), 1);
    EXPECT_EQ(debits(), Currency::fromInt(10));
}

}  // namespace

VW_INSTANTIATE_ENGINES(RentDamagesTest);
