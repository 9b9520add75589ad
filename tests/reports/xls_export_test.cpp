#include "reports/xls_export.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "reports/report_output.h"
#include "reports/xls_writer.h"
#include "reports_fixture.h"

using reportstest::readFile;
using reportstest::recordsetOf;

namespace {

namespace fs = std::filesystem;

// A reader of the worksheet records, independent of the writer: records in file order and the
// cells they hold.
struct XlsRecord {
    std::uint16_t type = 0;
    std::string body;
};

struct XlsCell {
    std::uint16_t type = 0;  // 0x0004 LABEL, 0x0003 NUMBER, 0x0002 INTEGER
    std::uint16_t length = 0;
    std::string attributes;
    std::string text;  // LABEL: the bytes as stored
    double number = 0;
    std::uint16_t word = 0;
};

std::uint16_t word(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s.at(at)) | static_cast<unsigned char>(s.at(at + 1))
                                                                                 << 8);
}

struct XlsFile {
    std::vector<XlsRecord> records;
    std::map<std::pair<int, int>, XlsCell> cells;  // (row, column)
    std::vector<std::pair<int, int>> order;        // cells in file order

    explicit XlsFile(const fs::path& file) {
        const std::string bytes = readFile(file);
        for (std::size_t at = 0; at < bytes.size();) {
            XlsRecord r;
            r.type = word(bytes, at);
            const std::uint16_t len = word(bytes, at + 2);
            r.body = bytes.substr(at + 4, len);
            EXPECT_EQ(r.body.size(), len) << "record cut short at " << at;
            at += 4 + len;
            records.push_back(r);
            if (r.type != 0x0002 && r.type != 0x0003 && r.type != 0x0004) continue;
            XlsCell c;
            c.type = r.type;
            c.length = len;
            c.attributes = r.body.substr(4, 3);
            if (r.type == 0x0004) {
                c.text = r.body.substr(8);
                EXPECT_EQ(static_cast<unsigned char>(r.body.at(7)), c.text.size());
            } else if (r.type == 0x0003) {
                std::memcpy(&c.number, r.body.data() + 7, 8);
            } else {
                c.word = word(r.body, 7);
            }
            const std::pair<int, int> at2{word(r.body, 0), word(r.body, 2)};
            cells[at2] = c;
            order.push_back(at2);
        }
    }
    const XlsCell* cell(int row, int col) const {
        auto it = cells.find({row, col});
        return it == cells.end() ? nullptr : &it->second;
    }
    int rowsWithCells() const {
        std::set<int> rows;
        for (auto& [rc, c] : cells) rows.insert(rc.first);
        return static_cast<int>(rows.size());
    }
};

// Code page 1256 bytes back to UTF-8, through the system's converter.
std::string cp1256ToUtf8(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP1256");
    std::string in = bytes, out(bytes.size() * 4 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    EXPECT_TRUE(ok);
    out.resize(out.size() - ol);
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

db::Recordset guests() {
    auto rs = recordsetOf({"Inv_No", "Cust_Name", "Amount"}, {{101, "محمد عبدالله", *db::Currency::parse("1500.5")},
                                                              {102, "O'Neil", db::Variant()},
                                                              {103, db::Variant(), *db::Currency::parse("-20.25")}});
    return rs;
}

class XlsExportTest : public reportstest::ReportsSessionTest {
protected:
    fs::path write(db::Recordset rows, const TExportChoice& choice) {
        const fs::path file = dir.path() / "out.xls";
        fs::remove(file);
        EXPECT_TRUE(WriteXlsExport(rows, choice, file));
        return file;
    }

    std::unique_ptr<web::TestSession> loggedIn(bool arabic) {
        auto ts = openSession(arabic);
        ts->run([] { UniMainModule().LoggedIn = true; });
        return ts;
    }

    // Opens the export in a session and returns the chooser.
    TDatasetFieldSelect& open(web::TestSession& ts, db::Recordset rows, const std::string& layout = "Municipality") {
        ts.run([&] { DataSetToXLS(std::move(rows), "/somewhere/else/Invoices.xls", layout); });
        return ts.form<TDatasetFieldSelect>();
    }

    static std::vector<TExportFieldRow> shown(web::TestSession& ts, TDatasetFieldSelect& f) {
        std::vector<TExportFieldRow> rows;
        ts.run([&] { rows = f.Rows(); });
        return rows;
    }

    static std::string served(web::TestSession& ts, const std::string& url) {
        const std::string prefix = "/api/file/";
        if (url.rfind(prefix, 0) != 0) return {};
        auto f = ts.session().servedFile(url.substr(prefix.size(), url.find('/', prefix.size()) - prefix.size()));
        return f ? f->path.filename().string() : std::string();
    }
};

}  // namespace

// The three attribute bytes: first-wins alignment, borders and shading in the third byte.
TEST(XlsWriter, CellAttributeBytes) {
    using enum TAtributCell;
    struct Case {
        TSetOfAtribut set;
        std::uint8_t b0, b2;
    } cases[] = {
        {{}, 0, 0},
        {{acHidden, acLocked}, 0xC0, 0},
        {{acShaded, acBottomBorder, acTopBorder, acRightBorder, acLeftBorder}, 0, 0xF8},
        {{acRight, acCenter, acLeft}, 0, 1},
        {{acFill, acRight}, 0, 3},
        {{acFill, acCenter}, 0, 2},
        {{acFill, acShaded}, 0, 0x84},
    };
    for (const auto& c : cases) {
        const auto b = XlsCellAttributes(c.set);
        EXPECT_EQ(b.b0, c.b0);
        EXPECT_EQ(b.b1, 0);
        EXPECT_EQ(b.b2, c.b2);
    }
}

// The three-field export with headers: the fixed records first, the header row, the records from
// row 1 left to right, EOF last; numbers and money as NUMBER with their values, null as an empty
// LABEL, Arabic in code page 1256.
TEST_F(XlsExportTest, ThreeFieldsWithHeaders) {
    const fs::path file = write(guests(), {{"Inv_No", "Cust_Name", "Amount"}, {"Invoice", "الاسم", "Amount"}, true});
    XlsFile x(file);
    ASSERT_GE(x.records.size(), 4u);
    EXPECT_EQ(x.records[0].type, 0x0809);
    EXPECT_EQ(x.records[0].body, std::string("\x00\x00\x10\x00\x00\x00", 6));
    EXPECT_EQ(x.records[1].type, 0x0042);
    EXPECT_EQ(word(x.records[1].body, 0), 1256);
    EXPECT_EQ(x.records[2].type, 0x0000);
    EXPECT_EQ(x.records[2].body, std::string("\x00\x00\xFF\xFF\x00\x00\x64\x00", 8));
    EXPECT_EQ(x.records.back().type, 0x000A);
    EXPECT_TRUE(x.records.back().body.empty());
    ASSERT_EQ(x.order.size(), 12u);
    for (std::size_t i = 0; i < x.order.size(); ++i)
        EXPECT_EQ(x.order[i], (std::pair<int, int>{static_cast<int>(i / 3), static_cast<int>(i % 3)}));

    EXPECT_EQ(x.cell(0, 0)->text, "Invoice");
    EXPECT_EQ(cp1256ToUtf8(x.cell(0, 1)->text), "الاسم");
    EXPECT_EQ(x.cell(1, 0)->type, 0x0003);
    EXPECT_EQ(x.cell(1, 0)->length, 15);
    EXPECT_EQ(x.cell(1, 0)->number, 101);
    EXPECT_EQ(cp1256ToUtf8(x.cell(1, 1)->text), "محمد عبدالله");
    EXPECT_EQ(x.cell(1, 1)->text.size(), std::string("محمد عبدالله").size() / 2 + 1);  // one byte a letter
    // Money is a number with its amount, not an empty text.
    EXPECT_EQ(x.cell(1, 2)->type, 0x0003);
    EXPECT_EQ(x.cell(1, 2)->number, 1500.5);
    EXPECT_EQ(x.cell(3, 2)->number, -20.25);
    for (auto [r, c] : {std::pair{2, 2}, std::pair{3, 1}}) {
        EXPECT_EQ(x.cell(r, c)->type, 0x0004);
        EXPECT_EQ(x.cell(r, c)->length, 8);
    }
    for (auto& [rc, cell] : x.cells) EXPECT_EQ(cell.attributes, std::string(3, '\0'));
}

// Chosen columns in the chosen order; without headers row 0 stays empty. A name the data lacks is
// an error before any file is made, and no chosen column writes nothing.
TEST_F(XlsExportTest, ChosenColumnsIgnoreHeadersAndErrors) {
    XlsFile x(write(guests(), {{"Amount", "Inv_No"}, {"A", "I"}, false}));
    EXPECT_EQ(x.cell(0, 0), nullptr);
    EXPECT_EQ(x.order.front(), (std::pair<int, int>{1, 0}));
    EXPECT_EQ(x.cell(1, 0)->number, 1500.5);
    EXPECT_EQ(x.cell(3, 1)->number, 103);
    EXPECT_EQ(x.cells.size(), 6u);

    auto rows = guests();
    const fs::path file = dir.path() / "none.xls";
    EXPECT_FALSE(WriteXlsExport(rows, {}, file));
    EXPECT_THROW(WriteXlsExport(rows, {{"Inv_No", "Gone"}, {"a", "b"}, true}, file), web::UserError);
    EXPECT_FALSE(fs::exists(file));
    fs::create_directories(file);  // a folder in the file's place: the open fails
    EXPECT_THROW(WriteXlsExport(rows, {{"Inv_No"}, {"a"}, true}, file), web::UserError);
}

// The limits: the column limit follows a wide data set, the rows stop at 65535.
TEST_F(XlsExportTest, ColumnAndRowLimits) {
    struct Case {
        int fields, records;
        std::uint16_t maxCols;
        int lastRow;
    } cases[] = {{3, 2, 100, 2}, {100, 1, 100, 1}, {150, 1, 151, 1}, {1, 70000, 100, 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fields) + " fields, " + std::to_string(c.records) + " records");
        std::vector<std::string> names;
        for (int i = 0; i < c.fields; ++i) names.push_back("F" + std::to_string(i));
        std::vector<std::vector<db::Variant>> data(static_cast<std::size_t>(c.records));
        for (int r = 0; r < c.records; ++r)
            for (int i = 0; i < c.fields; ++i) data[static_cast<std::size_t>(r)].emplace_back(r + 1);
        XlsFile x(write(recordsetOf(names, data), {{names.back()}, {"H"}, true}));
        EXPECT_EQ(word(x.records[2].body, 2), 65535);
        EXPECT_EQ(word(x.records[2].body, 6), c.maxCols);
        EXPECT_EQ(x.rowsWithCells(), c.lastRow + 1);
        EXPECT_EQ(x.cell(c.lastRow, 0)->number, c.lastRow);
        EXPECT_EQ(x.cell(c.lastRow + 1, 0), nullptr);
    }
}

// Texts: the 255-byte cut (never inside a character), the empty text, a character the code page
// lacks, Arabic that decodes back to what was typed.
TEST_F(XlsExportTest, TextsInCodePage1256) {
    const std::string arabic = "فندق الواحة – غرفة ١٠١ é";
    struct Case {
        std::string text;
        std::uint16_t length;
        std::string decoded;
    } cases[] = {
        {repeat("x", 300), 263, repeat("x", 255)},
        {"", 8, ""},
        {arabic, static_cast<std::uint16_t>(8 + 24), "فندق الواحة – غرفة ??? é"},
        {repeat("ب", 300), 263, repeat("ب", 255)},
        {"a\xFF"
         "b 中 😀",
         15, "a?b ? ?"},
    };
    std::vector<std::vector<db::Variant>> data;
    for (const auto& c : cases) data.push_back({c.text});
    XlsFile x(write(recordsetOf({"T"}, data), {{"T"}, {"T"}, false}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const XlsCell* cell = x.cell(static_cast<int>(i) + 1, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->length, cases[i].length);
        EXPECT_EQ(cp1256ToUtf8(cell->text), cases[i].decoded);
    }
}

// The chooser from end to end: the data's fields first; a column hidden, a header renamed and the
// order changed give a file with those columns as a download, "Process Done",
// and the choice kept for the next opening; "Reset Fields" forgets it.
TEST_F(XlsExportTest, ChooserKeepsTheChoiceAndExports) {
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        const fs::path layout = reports / "Municipality.Xml";
        fs::remove(layout);
        auto ts = loggedIn(arabic);
        auto* f = &open(*ts, guests());
        auto rows = shown(*ts, *f);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[1].Sequence, 2);
        EXPECT_EQ(rows[1].Expresion, "Cust_Name");
        EXPECT_EQ(rows[1].Expresion2, "Cust_Name");
        EXPECT_TRUE(rows[1].Output);

        // Hide Inv_No (row 0, by the Enter key), rename Amount, put Amount first.
        ts->fire(f->DBGrid, "click", {{"row", 0}});
        ts->fire(f->DBGrid, "key", {{"key", "Enter"}});
        ts->fire(f->DBGrid, "cell", {{"row", 2}, {"field", "Expresion2"}, {"value", "المبلغ"}});
        ts->fire(f->DBGrid, "cell", {{"row", 2}, {"field", "Sequence"}, {"value", "0"}});
        rows = shown(*ts, *f);
        EXPECT_EQ(rows[0].Expresion, "Amount");
        EXPECT_FALSE(rows[1].Output);
        ts->click(f->btnOk);

        const fs::path file = ts->session().folder() / "Invoices.xls";
        XlsFile x(file);
        EXPECT_EQ(cp1256ToUtf8(x.cell(0, 0)->text), "المبلغ");
        EXPECT_EQ(x.cell(0, 1)->text, "Cust_Name");
        EXPECT_EQ(x.cell(1, 0)->number, 1500.5);
        EXPECT_EQ(x.cell(0, 2), nullptr);
        EXPECT_EQ(ts->messages(), std::vector<std::string>{arabic ? "تمت العملية" : "Process Done"});
        EXPECT_THROW(ts->form<TFastReportShow>(), std::out_of_range);  // an empty frame, were it shown
        int downloads = 0;
        for (const auto& op : ts->sent())
            if (op.value("op", "") == "download") downloads += served(*ts, op.value("url", "")) == "Invoices.xls";
        EXPECT_EQ(downloads, 1);
        ASSERT_TRUE(fs::exists(layout));

        // The next opening shows the kept rows in their order; "Ignore Headers" ticked and Ok.
        f = &open(*ts, guests());
        rows = shown(*ts, *f);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].Expresion, "Amount");
        EXPECT_EQ(rows[0].Expresion2, "المبلغ");
        EXPECT_EQ(rows[1].Expresion, "Inv_No");
        EXPECT_FALSE(rows[1].Output);
        EXPECT_FALSE(f->CbCheckAll.checked());
        ts->type(f->cbIgnoreHeader, true).click(f->btnOk);
        EXPECT_EQ(XlsFile(file).cell(0, 0), nullptr);

        // "Reset Fields" deletes the kept choice and exports nothing; the next opening lists the
        // data's fields again.
        fs::remove(file);
        f = &open(*ts, guests());
        EXPECT_TRUE(f->cbIgnoreHeader.checked());
        ts->click(f->x11SpeedButton1);
        EXPECT_FALSE(fs::exists(layout));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_THROW(ts->form<TDatasetFieldSelect>(), std::out_of_range);
        f = &open(*ts, guests());
        rows = shown(*ts, *f);
        EXPECT_EQ(rows[0].Expresion, "Inv_No");
        EXPECT_TRUE(rows[0].Output);
        EXPECT_FALSE(f->cbIgnoreHeader.checked());
        ts->click(f->btnCancel);
        EXPECT_FALSE(fs::exists(file));
    }
}

// "Check all" off: no file, no message. A kept choice naming a field the data no longer has drops
// it and offers the new field unticked. A layout name with folder parts is refused.
TEST_F(XlsExportTest, NothingTickedStaleLayoutAndBadName) {
    auto ts = loggedIn(false);
    auto* f = &open(*ts, guests());
    ts->type(f->CbCheckAll, false);
    ts->fire(f->CbCheckAll, "change");
    ts->click(f->btnOk);
    EXPECT_TRUE(ts->messages().empty());
    EXPECT_FALSE(fs::exists(ts->session().folder() / "Invoices.xls"));

    reportstest::writeFile(reports / "Municipality.Xml",
                           "<ExportFields><Field Sequence=\"2\" Output=\"1\" Expresion=\"Amount\" Expresion2=\"Sum\"/>"
                           "<Field Sequence=\"1\" Output=\"1\" Expresion=\"Old_Col\" Expresion2=\"x\"/>"
                           "</ExportFields>");
    f = &open(*ts, recordsetOf({"Amount", "New_Col"}, {{1, "n"}}));
    auto rows = shown(*ts, *f);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Expresion2, "Sum");
    EXPECT_EQ(rows[1].Expresion, "New_Col");
    EXPECT_FALSE(rows[1].Output);
    ts->click(f->btnCancel);

    ts->run([&] { DataSetToXLS(guests(), "a.xls", "../Municipality"); });
    ASSERT_EQ(ts->messages().size(), 1u);
    EXPECT_NE(ts->messages()[0].find("is not a plain file name"), std::string::npos);
    EXPECT_THROW(ts->form<TDatasetFieldSelect>(), std::out_of_range);
}
