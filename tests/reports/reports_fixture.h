#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/db/recordset.h"
#include "platform/report/log.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "support/test_db.h"

namespace reportstest {

// The engine's notes while a test prints: a field a layout (or a print's own hook) reads that the
// report's data set lacks, or a data set it names that the print does not give, fails the test, as
// the printed page would show nothing there; the engine's other notes stay quiet.
inline void failOnMissingFields() {
    report::setLogger([](std::string_view line) {
        if (line.find(" has no field ") != std::string_view::npos ||
            line.find(" is not bound") != std::string_view::npos)
            ADD_FAILURE() << "report: " << line;
    });
}

// Every test of a program that prints with these helpers starts so; a test may set a logger of its own.
class MissingFieldsFail : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { failOnMissingFields(); }
};
inline const bool kMissingFieldsFail = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new MissingFieldsFail);
    return true;
}();

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Copies the shipped layouts (files/Reports of VW_SOURCE_DIR, when set) into a Reports folder.
inline void copyShippedLayouts(const std::filesystem::path& reports) {
    std::filesystem::create_directories(reports);
    if (const char* source = std::getenv("VW_SOURCE_DIR"))
        for (auto& f : std::filesystem::directory_iterator(std::filesystem::path(source) / "files" / "Reports"))
            std::filesystem::copy_file(f.path(), reports / f.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
}

// The text of the first PDF in folder by pdftotext with the option given, "" when there is none.
inline std::string pdfTextIn(const std::filesystem::path& folder, const char* option) {
    for (auto& f : std::filesystem::directory_iterator(folder)) {
        if (f.path().extension() != ".pdf") continue;
        const std::string txt = f.path().string() + option + ".txt";
        if (std::system(("pdftotext " + std::string(option) + " -enc UTF-8 '" + f.path().string() + "' '" + txt + "'")
                            .c_str()) != 0)
            return "(pdftotext failed)";
        return readFile(txt);
    }
    return {};
}

// The text (pdftotext -layout) of the PDF that print leaves in folder, "" when it leaves none; the PDFs
// already there are removed first.
inline std::string printedPdfText(const std::filesystem::path& folder, const std::function<void()>& print) {
    for (auto& f : std::filesystem::directory_iterator(folder))
        if (f.path().extension() == ".pdf") std::filesystem::remove(f.path());
    print();
    return pdfTextIn(folder, "-layout");
}

// The text of the PDF a print left in folder in the order it was drawn (pdftotext -raw), so that a
// caption wrapped over two lines keeps its words together; "" when there is none.
inline std::string drawnPdfText(const std::filesystem::path& folder) {
    return pdfTextIn(folder, "-raw");
}

// The PDF's text without blanks, line breaks and direction marks: pdftotext splits Arabic words at
// their joins and wraps right-to-left runs in embedding marks.
inline std::string squeeze(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') continue;
        if (c == 0xE2 && i + 2 < s.size()) {  // U+200E/F, U+202A-E, U+2066-9
            const unsigned char b = static_cast<unsigned char>(s[i + 1]), d = static_cast<unsigned char>(s[i + 2]);
            if ((b == 0x80 && (d == 0x8E || d == 0x8F || (d >= 0xAA && d <= 0xAE))) ||
                (b == 0x81 && d >= 0xA6 && d <= 0xA9)) {
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

inline void expectHas(const std::string& text, const std::vector<std::string>& wanted) {
    for (const std::string& w : wanted) EXPECT_NE(text.find(squeeze(w)), std::string::npos) << w << "\n" << text;
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A server start folder with a files folder whose "Reports/" holds the shipped layouts, and
// sessions of a chosen language with a logged-in cashier of a firm.
class ReportsSessionTest : public ::testing::Test {
protected:
    ReportsSessionTest() {
        previous_ = GetProgramPaths();
        SetServerStartFolder(dir.str());
        reports = dir.path() / "files" / "Reports";
        std::filesystem::create_directories(reports);
        const char* source = std::getenv("VW_SOURCE_DIR");
        if (source)
            for (auto& f : std::filesystem::directory_iterator(std::filesystem::path(source) / "files" / "Reports"))
                std::filesystem::copy_file(f.path(), reports / f.path().filename());
        firm.FirmName = "فندق الواحة";
        firm.FirmNameE = "Oasis Hotel";
        firm.Address = "الرياض، شارع الملك فهد";
        firm.AddressE = "King Fahd Road, Riyadh";
        firm.Phone = "011 456 7890";
        firm.Fax = "011 456 7891";
        failOnMissingFields();
    }
    ~ReportsSessionTest() override {
        report::setLogger({});
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }

    // A session in the language; userId 0 is a session before login.
    std::unique_ptr<web::TestSession> openSession(bool arabic, int userId = 1) {
        IniFile(dir.str() + "/VireltanWeb.ini").WriteBool("Lang", "RTL", arabic);
        TFirmInfo f = firm;
        return std::make_unique<web::TestSession>([f, userId](web::WebSession& s) {
            auto m = std::make_unique<TUniMainModule>(s);
            m->UserInfo.User_id = userId;
            m->UserInfo.User_name = "cashier1";
            m->SetupData.FirmInfo = f;
            return m;
        });
    }

    testsupport::TempDir dir;
    std::filesystem::path reports;
    TFirmInfo firm;
    ProgramPaths previous_;
};

inline db::Recordset recordsetOf(const std::vector<std::string>& names, std::vector<std::vector<db::Variant>> rows) {
    std::vector<db::ColumnInfo> columns;
    for (const auto& n : names) {
        columns.emplace_back();
        columns.back().name = n;
    }
    return db::Recordset(std::move(columns), std::move(rows));
}

// One row of named values.
inline db::Recordset rowOf(const std::vector<std::pair<std::string, db::Variant>>& fields) {
    std::vector<std::string> names;
    std::vector<db::Variant> values;
    for (const auto& [name, value] : fields) {
        names.push_back(name);
        values.push_back(value);
    }
    return recordsetOf(names, {values});
}

// One collection voucher as the receipt's query gives it: the Vouchers row, the date texts of the
// session's language, the customer, the cashier, the card names, the time text and the unit.
inline db::Recordset voucherRecord(bool arabic) {
    using db::Currency;
    return rowOf({
        {"Voucher_type", 0},
        {"Voucher_id", 1234},
        {"Voucher_date", 20240310},
        {"Voucher_dateH", 14450829},
        {"Voucher_time", 930},
        {"Cust_id", 7},
        {"Bill_id", 55},
        {"Debits", Currency()},
        {"Credits", *Currency::parse("1500.50")},
        {"Pay_method", 0},
        {"Check_date", 0},
        {"Check_dateH", 0},
        {"Card_type", 0},
        {"User_id", 1},
        {"Deleted", 0},
        {"Posted", 0},
        {"Bank_id", 0},
        {"Is_Transfer", 0},
        {"Is_insTransfer", 0},
        {"ExpenseType", 0},
        {"Check_id", ""},
        {"Check_bank", ""},
        {"Checkdate", ""},
        {"CheckdateH", ""},
        {"CreditCardNameA", ""},
        {"CreditCardNameE", ""},
        {"User_name", "cashier1"},
        {"Vouchertime", "09:30"},
        {"Unit_Id", "101"},
        {"UnitTypeNameA", "غرفة مفردة"},
        {"UnitTypeNameE", "Single room"},
        {"Remarks", arabic ? "دفعة إيجار الوحدة 101" : "Rent payment, unit 101"},
        {"Voucherdate", arabic ? "2024-03-10" : "10-03-2024"},
        {"VoucherdateH", arabic ? "1445-08-29" : "29-08-1445"},
        {"Cust_name", arabic ? "محمد عبدالله" : "Mohammed Abdullah"},
    });
}

// Money transactions of two days as the catalogue's query gives them.
inline db::Recordset moneyTransactions(bool arabic) {
    using db::Currency;
    const char* d1 = arabic ? "2024-03-10" : "10-03-2024";
    const char* d2 = arabic ? "2024-03-11" : "11-03-2024";
    auto money = [](const char* text) { return db::Variant(*Currency::parse(text)); };
    // clang-format off
    return recordsetOf(
        {"Voucher_date", "Voucher_id", "VoucherTypeNameA", "VoucherTypeNameE", "Cust_Name", "UnitID", "PayMethod_a",
         "PayMethod_e", "Remarks", "Debits", "Credits", "User_id", "User_name"},
        {{d1, 1, "سند قبض", "Collecting slip", "محمد عبدالله", "101", "نقدي", "Cash", "دفعة إيجار", money("0"), money("1500.50"), 2, "cashier2"},
         {d1, 2, "سند صرف", "Outlay slip", "Sara Ali", "102", "نقدي", "Cash", "Refund", money("200"), money("0"), 2, "cashier2"},
         {d2, 3, "سند قبض", "Collecting slip", "O'Neil [VIP]", "103", "بطاقة", "Credit card", "Deposit", money("0"), money("750"), 3, "cashier3"}});
    // clang-format on
}

}  // namespace reportstest
