#pragma once

// What the tests of a stay's priced rows (services, damages) share: hotel 1 with guest 5, the form
// opened on the test's bill with a callback that counts its calls, rows added through the buttons,
// and the refusals of a user who may only open the form.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../shell/master_fixture.h"
#include "board/rent_services.h"

namespace boardtest {

template <class Form>
class RentRowsTest : public mastertest::MasterFormTest {
protected:
    RentRowsTest() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
    }

    // Opens the form through its opener, handing it the counting callback.
    void open(const std::function<void(TRentRowsChanged)>& opener) {
        ts().run([&] { opener([this](const db::Variant&) { ++changes; }); });
        f = shown<Form>();
    }

    // Adds a row through the form's buttons, fill setting its fields; the last message (a refusal)
    // or "".
    std::string addRow(const std::function<void()>& fill) {
        ts().clearSent();
        ts().click(f->btnAdd);
        fill();
        ts().click(f->btnSave);
        return lastMessage();
    }

    // With the right to open only, Add, Edit and Delete are each refused with the usual text and
    // leave no edit and no question open; the caller checks that nothing was written.
    void expectChangesRefused(const char* screen) {
        permissions({mastertest::rights(screen, true, false, false, false)});
        ts().clearSent();
        ts().click(f->btnAdd);
        EXPECT_EQ(lastMessage(), mastertest::kNoRight);
        EXPECT_FALSE(f->ds.editing());
        ts().clearSent();
        ts().run([&] { f->ds.edit(); });
        EXPECT_EQ(lastMessage(), mastertest::kNoRight);
        EXPECT_FALSE(f->ds.editing());
        ts().clearSent();
        ts().click(f->btnDel);
        EXPECT_EQ(lastMessage(), mastertest::kNoRight);
        EXPECT_TRUE(ts().openDialog().is_null());
    }

    int changes = 0;
    Form* f = nullptr;
};

}  // namespace boardtest
