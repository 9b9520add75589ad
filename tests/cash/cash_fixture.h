#pragma once

// Hotel 1 of a company database of its own, a session logged in as user 2 with every right, and
// the rows a payment needs: customer 5, bill 10 of 250 with nothing paid, a bank and a card type.
// The receipt prints are recorded instead of printed.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "cash/voucher_form.h"
#include "foundation/safe_readers.h"
#include "session/change_journal.h"
#include "shell/master_fixture.h"
#include "support/print_slots.h"

namespace cashtest {

using sessiontest::money;

class CashTest : public mastertest::MasterFormTest {
protected:
    CashTest() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
            "VALUES (1, 10, 20240701, 14460125, 5, 250, 0)");
        exec("INSERT INTO Banks (Hotel_id, Bank_id, Bank_Code, name_a, name_e) VALUES (1, 1, '1', 'Gulf', 'Gulf')");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 6, 1, 'Visa', 'Visa')");
        SetVoucherPrinter([this](int type, int id, bool design) {
            prints.push_back(std::to_string(type) + ":" + std::to_string(id) + (design ? ":design" : ""));
        });
    }
    ~CashTest() override { SetVoucherPrinter({}); }

    db::Currency billCredits(int bill = 10) {
        return scalar("SELECT Credits FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ?", {bill}).toCurrency();
    }
    long long vouchers() { return count("SELECT COUNT(*) FROM Vouchers"); }
    // The month's movements of the customer's and the hotel's cash ledgers, as "debits/credits".
    std::string custLedger() {
        return ledger("SELECT Trans_debits, Trans_credits FROM Cust_ledger WHERE Hotel_id = 1 AND Cust_id = 5");
    }
    std::string cashLedger() {
        return ledger("SELECT Trans_debits, Trans_credits FROM Cash_ledger WHERE Hotel_id = 1");
    }

    std::string journal() { return sessiontest::fileText(HotelLogFileName(m().FilesPath)); }

    // Shipped layouts in the session's files folder (from VW_SOURCE_DIR, when set), for a print to load.
    void copyLayouts(std::initializer_list<const char*> names) { printtest::copyLayouts(m().FilesPath, names); }

    // Closes a form over typed values that a save refused: "Save changes?" is answered No.
    void closeDropping(web::Control& close) {
        ts().click(close);
        EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
        ts().answer(web::mrNo);
    }
    // Picks a value as the browser does: a control that listens for its change reports it at once,
    // any other control's value waits for the next event.
    void pick(web::Control& c, const std::string& value) {
        ts().type(c, value);
        const web::Json& on = c.prop("on");
        if (on.is_array() && std::find(on.begin(), on.end(), "change") != on.end()) ts().fire(c, "change");
    }
    // Picks each pay method in turn and checks, before any save, which of the cheque and card boxes
    // take input ("number bank dates card", 1 for open).
    void expectPaymentBoxesFollow(web::LookupCombo& method, const TPaymentInputs& p) {
        auto open = [](const web::Control& c) { return c.enabled() && c.prop("readOnly") != true ? "1" : "0"; };
        for (auto [code, boxes] : {std::pair{"1", "1 1 1 0"}, {"2", "1 0 0 1"}, {"0", "0 0 0 0"}, {"2", "1 0 0 1"}}) {
            SCOPED_TRACE(std::string("pay method ") + code);
            pick(method, code);
            EXPECT_EQ(std::string(open(p.xCheck_id)) + " " + open(p.cmdb_Bank) + " " + open(p.btn_Check_date) + " " +
                          open(p.cmdb_Cardtype),
                      boxes);
        }
    }

    // Runs a print and answers the text of the PDF it showed, without blanks, line breaks and the
    // direction marks around right-to-left runs; empty when nothing was shown.
    std::string printedText(const std::function<void()>& print) {
        namespace fs = std::filesystem;
        const fs::path folder = ts().session().folder();
        for (auto& f : fs::directory_iterator(folder))
            if (f.path().extension() == ".pdf") fs::remove(f.path());
        ts().run(print);
        for (auto& f : fs::directory_iterator(folder)) {
            if (f.path().extension() != ".pdf") continue;
            const std::string txt = f.path().string() + ".txt";
            if (std::system(("pdftotext -enc UTF-8 -raw '" + f.path().string() + "' '" + txt + "'").c_str()) != 0)
                return "(pdftotext failed)";
            std::string text = sessiontest::fileText(txt);
            for (const char* mark : {" ", "\n", "\u200e", "\u200f", "\u202a", "\u202b", "\u202c", "\u202d", "\u202e"})
                for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                    text.erase(at, std::string(mark).size());
            return text;
        }
        return {};
    }

    std::vector<std::string> prints;

private:
    std::string ledger(const std::string& sql) {
        db::Recordset rs = conn().query(sql);
        if (rs.empty()) return "none";
        return rs.field(std::size_t{0}).toCurrency().toString() + "/" +
               rs.field(std::size_t{1}).toCurrency().toString();
    }
};

// A save of a voucher form with some of its values changed, and the message that refuses it.
struct SaveCase {
    const char* name;
    std::vector<std::pair<std::string, db::Variant>> values;
    const char* refusal;  // nullptr: saved
};

}  // namespace cashtest
