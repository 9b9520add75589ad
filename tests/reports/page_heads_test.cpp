#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/export.h"
#include "platform/report/layout.h"
#include "platform/report/log.h"
#include "platform/report/prepared.h"
#include "platform/report/report.h"

namespace {

// Every field of every row reads the same value: rows enough to fill any layout, whatever fields it reads.
class SameValueRows : public report::DataSource {
public:
    SameValueRows(std::size_t rows, db::Variant value) : rows_(rows), value_(std::move(value)) {}
    std::size_t rowCount() const override { return rows_; }
    int fieldIndex(std::string_view) const override { return 0; }
    const db::Variant& value(std::size_t, std::size_t) const override { return value_; }

private:
    std::size_t rows_;
    db::Variant value_;
};

// The texts of a prepared page as a reader sees them, one a line.
std::string pageText(const report::PreparedPage& page) {
    std::string text;
    for (const report::TextItem* t : page.texts()) text += report::visibleText(t->text) + "\n";
    return text;
}

// The criteria a print sets: a period ending 2031-02-03, that day, the cashier, the group, the unit;
// the header data set "db1" of a bill reads 515151 (its number), [Date] is 03/02/2031.
constexpr const char* kPeriod = "2031-02-03";
constexpr const char* kPrinted = "03/02/2031";

// A shipped layout printed with `rows` rows in its list's data set ("db"; the first two tables of a bill's
// papers), its Hijri dates shown or not (ShowHijriInReport).
report::PreparedReport printed(const std::string& file, std::size_t rows, bool hijri) {
    const char* source = std::getenv("VW_SOURCE_DIR");
    if (!source) throw std::runtime_error("VW_SOURCE_DIR names the source tree whose layouts are read");
    const std::filesystem::path layouts = std::filesystem::path(source) / "files" / "Reports";
    report::Report rep(report::Layout::fromFile(layouts / (file + ".fr3")));
    const auto list = std::make_shared<SameValueRows>(rows, db::Variant(20240310));
    for (const char* ds : {"db", "db2", "db3"}) rep.setDataSet(ds, list);
    rep.setDataSet("db1", std::make_shared<SameValueRows>(1, db::Variant(515151)));
    rep.setVariable("ShowHijriInReport", hijri ? "1" : "0");
    const std::vector<std::pair<const char*, const char*>> variables = {
        {"FirmName", "فندق الواحة"}, {"FirmNamee", "Oasis Hotel"}, {"Address", "الرياض"},    {"Addresse", "Riyadh"},
        {"DateStart", "2031-01-02"}, {"DateEnd", kPeriod},         {"DateName", kPeriod},    {"DateMsg", kPeriod},
        {"DateFrom", "2031-01-02"},  {"DateTo", kPeriod},          {"UserName", "cashier7"}, {"GroupNo", "4321"},
        {"Unit_id", "909"}};
    for (const auto& [name, value] : variables) rep.setVariable(name, value);
    rep.setNow({2031, 2, 3, 9, 30, 0});
    return rep.prepare();
}

// Sixty rows: two pages at least on A4 either way.
report::PreparedReport longPrint(const std::string& file) {
    return printed(file, 60, false);
}

// Mutes the engine's notes (the same value in every field leaves some of them) while it lives.
struct QuietEngine {
    QuietEngine() {
        report::setLogger([](std::string_view) {});
    }
    ~QuietEngine() { report::setLogger({}); }
};

}  // namespace

// A list, book or statement that runs past its first page carries on every page what tells a loose page
// apart: the hotel, the report's title and its criteria (the period, the day, the user, the group, the bill).
// Each layout is printed by longPrint.
TEST(PrintedPages, EveryPageOfALongReportCarriesTheHotelTheTitleAndTheCriteria) {
    const char* period = kPeriod;
    const char* printed = kPrinted;
    struct Case {
        const char* layout;  // the Arabic layout; the English one adds "_e" unless named
        const char *titleE, *titleA, *criteria;
        const char* english = nullptr;
    } cases[] = {
        // The report catalogue's lists, the municipality's list: the period under the title.
        {"Account_Analysis", "Account analysis", "تحليل الأرصدة", period},
        {"Blocked_customers", "Blocked guests", "النزلاء المحظور التعامل معهم", period},
        {"Card_Types", "Card types", "بطاقات الائتمان", period},
        {"Creditors_list", "Creditors", "النزلاء الدائنون", period},
        {"Current_customers", "Current guests", "النزلاء المقيمون حاليا", period},
        {"Customers_list", "Customers list", "قائمة النزلاء", period},
        {"Daily_income", "Daily income", "الدخل اليومي", period},
        {"Daily_rent_transactions", "Daily rent transactions", "حركات التأجير اليومية", period},
        {"Daily_rental", "Daily - weekly - monthly rental", "مستحقات التأجير - يومي - أسبوعي - شهري", period},
        {"Daily_room_report", "Daily room report", "تقرير اليومية", period},
        {"Debitors_CheckedOut_list", "Debtors who have left", "النزلاء المدينون المغادرون", period},
        {"Debitors_NotCheckedOut_list", "Debtors in the house", "النزلاء المدينون المقيمون", period},
        {"Extended_units_today", "Units due for extension today", "وحدات شارفت على التمديد", period},
        {"Free_units", "Free units", "الوحدات الخالية", period},
        {"Id_types", "ID types", "أنواع بطاقات الهوية", period},
        {"Insurance_cost", "Insurance cost report", "تقرير الخصومات التأمينية", period},
        {"Insurance_dues_types", "Insurance dues types", "أنواع خصومات التأمين", period},
        {"Jobs", "Jobs", "الوظائف", period},
        {"Leaving_customers", "Leaving guests", "النزلاء المغادرون", period},
        {"ListInvs3", "Municipality invoices list", "قائمة فواتير البلدية", period},
        {"Money_transactions", "Money transactions", "تقرير الحركات المالية", period},
        {"Nationalities", "Nationalities", "الجنسيات", period},
        {"Phone_calls", "Phone calls", "فواتير المكالمات الهاتفية", period},
        {"Recent_customers", "New guests of the day", "نزلاء اليوم الجدد", period},
        {"Rented_units", "Rented units", "الوحدات المؤجرة", period},
        {"Reservations_list", "Reservations list", "كشف بالحجوزات", period},
        {"Security_report", "Security report", "التقرير الأمني", period},
        {"Services", "Services", "الخدمات", period},
        {"Services_report", "Services report", "تقرير الخدمات", period},
        {"TaxBlad_transactions", "Occupancy tax", "تقرير رسم الإشغال", period},
        {"Tax_Tourism_transactions", "Tourism fee", "ضريبة السياحة", period},
        {"Tax_transactions", "Tax report", "تقرير الضرائب", period},
        {"Transfer_vouchers", "Transfer vouchers report", "تقرير التحويلات المالية", period},
        {"Units_debits", "Units debits", "المستحقات المتبقية على الوحدات", period},
        {"Units_list", "Units list", "قائمة الوحدات", period},
        {"Units_transfer_list", "Units transfer list", "قائمة التحويل بين الغرف", period},
        {"Unrented_units", "Unrented units", "الوحدات غير المؤجرة", period},
        {"Vouchers_type", "Voucher types", "أنواع السندات", period},
        // The other lists and books.
        {"ListInvs2", "Stay invoices", "فواتير الإقامة", period},
        {"461", "Bill Insurance Dues", "مستحقات تأمينية لفاتورة", ""},
        {"414", "Reservations list", "سجلات الحجوزات", printed},
        {"433", "Phone calls", "المكالمات الهاتفية", printed},
        {"Checkout_units_today", "Units due out", "الوحدات التى ستغادر اليوم", printed},
        {"432", "Vouchers list", "كشف السندات", "cashier7"},
        {"407", "Cash book", "يومية الصندوق", period},
        {"442", "Cash Insurance book", "يومية صندوق التأمين", period},
        {"457", "Transfer vouchers between users", "التحويلات المالية بين المستخدمين", period},
        {"459", "Insurance transfers between users", "تقرير التحويلات المالية للتأمين بين المستخدمين", period},
        {"470", "Group reservations", "سجلات حجوزات المجموعة", "4321"},
        {"471", "Group rent invoice", "فاتورة تأجير جماعي", "4321"},
        {"472", "All hotels group reservations", "كل الفنادق - سجلات حجوزات المجموعة", "4321"},
        {"UserLog", "User Log", "سجل مستخدم", "cashier7", "eUserLog"},
        // A bill's papers: the invoices and the insurance statement.
        {"403", "TAX INVOICE", "فاتورة ضريبية", "515151"},
        {"467", "TAX INVOICE", "فاتورة ضريبية", "515151"},
        {"445", "INSURANCE STATEMENT", "كشف التأمين", "515151"},
    };

    QuietEngine quiet;
    for (const Case& c : cases)
        for (bool arabic : {false, true}) {
            const std::string file = arabic ? c.layout : c.english ? c.english : std::string(c.layout) + "_e";
            SCOPED_TRACE(file);
            // The prepared pages are what the PDF draws; their texts are read here rather than from pdftotext,
            // which writes an Arabic ligature's letters and a date inside Arabic text in reverse order.
            const report::PreparedReport printout = longPrint(file);
            if (printout.pages.size() < 2) {
                ADD_FAILURE() << "one page only";
                continue;
            }
            const std::string second = pageText(printout.pages[1]);
            for (const char* wanted :
                 {arabic ? "فندق الواحة" : "Oasis Hotel", arabic ? c.titleA : c.titleE, c.criteria})
                EXPECT_NE(second.find(wanted), std::string::npos) << wanted << "\n" << second;
        }
}

// The group lists put their column heads in the unit type's group header (and the chain's hotel in a group header
// above it): a group that runs on to a new page shows them again there, so that a continued page's rows have
// their heads. Sixty rows of one unit type run over two pages at least; the last page may hold the summary
// alone, after the group has ended. VW_KEEP_REPORTS names a folder to keep the PDFs in, to look at them.
TEST(PrintedPages, AGroupListsColumnHeadsRunOnToEveryPageOfItsGroup) {
    struct Case {
        const char* file;
        std::vector<const char*> heads;  // texts of the group headers, the column heads among them
    } cases[] = {
        {"470", {"م", "النزيل", "ملاحظة", "نوع الوحدة: 20240310"}},
        {"470_e", {"#", "Guest", "Note", "Unit type: 20240310"}},
        {"472", {"الفندق: 20240310 (20240310)", "م", "النزيل", "ملاحظة", "نوع الوحدة: 20240310"}},
        {"472_e", {"Hotel: 20240310 (20240310)", "#", "Guest", "Note", "Unit type: 20240310"}},
        {"471", {"الوحدة", "النزيل", "ملاحظات", "نوع الوحدة: 20240310"}},
        {"471_e", {"Unit", "Guest", "Remarks", "Unit type: 20240310"}},
    };
    QuietEngine quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const report::PreparedReport printout = longPrint(c.file);
        if (const char* keep = std::getenv("VW_KEEP_REPORTS"))
            report::exportPdf(printout, std::filesystem::path(keep) / (std::string(c.file) + ".pdf"));
        const std::size_t pages = printout.pages.size();
        ASSERT_GE(pages, 2u);
        for (std::size_t p = 0; p < pages; ++p)
            for (const char* head : c.heads) {
                int seen = 0;
                for (const report::TextItem* t : printout.pages[p].texts())
                    seen += report::visibleText(t->text) == head;
                if (p + 1 < pages)
                    EXPECT_EQ(seen, 1) << "page " << p + 1 << ": " << head << "\n" << pageText(printout.pages[p]);
                else
                    EXPECT_LE(seen, 1) << "last page: " << head << "\n" << pageText(printout.pages[p]);
            }
    }
}

// The rental dues report heads each adjustment column as its formula names it ("... + debit adj. -
// collected - credit adj."): the credits of the adjustments are the credit column, in both languages.
TEST(PrintedPages, TheRentalDuesAdjustmentsAreHeadedAsTheirFormulaNamesThem) {
    const char* source = std::getenv("VW_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::regex left(R"re(Left="([^"]*)")re"), heading(R"re(Text="([^"\[]*)")re");
    struct Case {
        const char* file;
        const char *credit, *debit;
    } cases[] = {{"Daily_rental", "تسوية دائنة", "تسوية مدينة"}, {"Daily_rental_e", "Credit adj.", "Debit adj."}};
    for (const Case& c : cases) {
        std::ifstream in(std::filesystem::path(source) / "files" / "Reports" / (std::string(c.file) + ".fr3"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // The heading standing above the column of a field.
        const auto headOf = [&](const std::string& field) {
            std::smatch m;
            std::string at;
            for (const std::string& line : lines)
                if (line.find("[db.&quot;" + field + "&quot;]") != std::string::npos ||
                    line.find("[db.\"" + field + "\"]") != std::string::npos)
                    if (std::regex_search(line, m, left)) at = m[1];
            for (const std::string& line : lines)
                if (!at.empty() && line.find("Left=\"" + at + "\"") != std::string::npos &&
                    std::regex_search(line, m, heading))
                    return std::string(m[1]);
            return std::string();
        };
        EXPECT_EQ(headOf("SumOfTasweya_Plus"), c.credit) << c.file;
        EXPECT_EQ(headOf("SumOfTaswya_Neg"), c.debit) << c.file;
    }
}

// A paper that prints the Hijri date in a row of its own by the Gregorian one (the receipts and payment
// vouchers, the invoices, the rent contract, the insurance statement) prints that row's label only with its
// value: without the setting ShowHijriInReport, its default, the Gregorian date stands alone and no label names
// a date that is left out; with it the label stands beside the Hijri date. Both languages. VW_KEEP_REPORTS names a
// folder to keep the PDFs in, to look at them.
TEST(PrintedPages, AHijriDatesLabelIsPrintedOnlyWithItsValue) {
    const char* layouts[] = {"402-1", "402-2", "402-3", "402_2-1", "402_2-2", "402_2-3", "403", "406",
                             "410-1", "410-2", "411",   "412",     "413",     "434",     "440", "441",
                             "443-1", "443-2", "444-1", "444-2",   "445",     "465",     "467", "468"};
    // The text printed in the cell that adjoins the label on its row, on either side ("" for none).
    const auto valueBeside = [](const report::PreparedPage& page, const report::TextItem& label) {
        for (const report::TextItem* t : page.texts())
            if (t != &label && std::abs(t->rect.top - label.rect.top) < 1 &&
                (std::abs(t->rect.left - label.rect.right()) < 1 || std::abs(t->rect.right() - label.rect.left) < 1))
                return report::visibleText(t->text);
        return std::string();
    };
    QuietEngine quiet;
    for (const char* layout : layouts)
        for (bool arabic : {false, true})
            for (bool hijri : {false, true}) {
                const std::string file = arabic ? layout : std::string(layout) + "_e";
                SCOPED_TRACE(file + (hijri ? ", Hijri dates shown" : ", Hijri dates not shown"));
                const report::PreparedReport printout = printed(file, 1, hijri);
                if (const char* keep = std::getenv("VW_KEEP_REPORTS"))
                    report::exportPdf(printout,
                                      std::filesystem::path(keep) / (file + (hijri ? "-hijri" : "") + ".pdf"));
                ASSERT_FALSE(printout.pages.empty());
                const report::PreparedPage& page = printout.pages.front();
                int labels = 0;
                for (const report::TextItem* t : page.texts()) {
                    if (report::visibleText(t->text) != (arabic ? "التاريخ الهجري" : "Hijri date")) continue;
                    ++labels;
                    EXPECT_FALSE(valueBeside(page, *t).empty()) << "a label with no date beside it\n" << pageText(page);
                }
                EXPECT_EQ(labels, hijri ? 1 : 0) << pageText(page);
            }
}
