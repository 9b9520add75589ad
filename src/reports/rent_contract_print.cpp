/*
 * Prints the rent contract of one stay row on layout 434. PrintRep434 checks the right, hands out
 * the layout when only the design is wanted, and makes sure the stay row exists before it gathers
 * the contract. The wide query fills data set "db", to which AddConstantColumns appends the user
 * name, a voucher remark and the clock times; separate lookups give the first arrival, the bill's
 * totals and the row the guest moved from. Those become report variables, set once the layout is
 * loaded and before prepare lays out the pages.
 */
#include "reports/rent_contract_print.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/amount_words.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "platform/db/recordset.h"
#include "platform/report/errors.h"
#include "platform/report/report.h"
#include "platform/web/web.h"
#include "reports/print_helpers.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/guarded_data.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"

namespace fs = std::filesystem;

namespace {

using reports::IntOf;
using reports::kNationalitiesList;
using reports::MoneyOf;
using reports::OnlyWords;
using reports::TextOf;

constexpr const char* kScreen = "Rep_434";
// Pick lists (Lists.List_Id) that the contract query joins beside the shared nationalities list.
// They are bound as parameters, so their order in the call must follow the joins.
constexpr int kReligionsList = 2;
constexpr int kIdTypesList = 4;
constexpr int kJobsList = 7;

// Inner joins on purpose: a stay row whose guest, unit or unit type is not the hotel's prints no
// contract body. The attendants multiply the row, so the body prints once per attendant. Bills_d
// numbers its attendants within the bill (Row_id is the attendant's, not the stay row's), so every
// attendant of the bill goes with every stay period.
constexpr const char* kContractSql =
    "SELECT Bills_b.Bill_id, Bills_b.Row_id, Bills_b.Cust_id, Bills_b.Unit_id, Bills_b.Date_in, Bills_b.Date_out, "
    "Bills_b.Time_in, Bills_b.Time_out, Bills_b.Rate_type, Bills_b.Rate, Bills_b.Freq, Bills_b.Cost, "
    "Bills_b.Checked_out, Bills_b.Remark_id, Bills_b.User_id, Bills_b.Rate_Extra_day, Bills_b.Rate_Decreased_day, "
    "Bills_b.Insurance_Amount, Bills_b.Added_Tax_amount, Bills_b.Added_Tax_Perc, Bills_b.Added_Tax_amount2, "
    "Bills_b.Added_Tax_Perc2, Bills_b.Tax_Balady_amount, Bills_b.Tax_Balady_Perc, "
    "IntToDateStr(Bills_b.Date_in, @0) AS DateIn, IntToDateStr(Bills_b.Date_inH, @0) AS DateInH, "
    "IntToDateStr(Bills_b.Date_out, @0) AS Dateout, IntToDateStr(Bills_b.Date_outH, @0) AS DateoutH, "
    "RateTypes.Name_a AS RateTypesNameA, RateTypes.Name_e AS RateTypesNameE, "
    "Customers.Cust_name, Customers.Gender, IntToDateStr(Customers.Birth_Date, @0) AS Birth_Date, "
    "IntToDateStr(Customers.Birth_DateH, @0) AS Birth_DateH, IntToDateStr(Customers.ID_date, @0) AS ID_date, "
    "IntToDateStr(Customers.ID_dateH, @0) AS ID_dateH, IntToDateStr(Customers.ID_Exp_Date, @0) AS ID_Exp_Date, "
    "IntToDateStr(Customers.ID_Exp_DateH, @0) AS ID_Exp_DateH, Customers.ID_type, Customers.ID_number, "
    "Customers.ID_office, Customers.SP_name, Customers.SP_address, Customers.SP_Phone, Customers.National_id, "
    "Customers.Job_id, Customers.Religion_id, Customers.Phone_1, Customers.Phone_2, Customers.Phone_3, "
    "Customers.Address, Customers.Is_blocked, Customers.Remarks, Customers.Debits, Customers.Credits, "
    "Customers.Acc_Cust_ID, Customers.Photo, "
    "IdTypes.Name_a AS IDTypesNameA, IdTypes.Name_e AS IDTypesNameE, "
    "Nationalities.Name_a AS NationalNameA, Nationalities.Name_e AS NationalNameE, "
    "Jobs.Name_a AS JobsNameA, Jobs.Name_e AS JobsNameE, "
    "Religions.Name_a AS ReligionNameA, Religions.Name_e AS ReligionNameE, "
    "Bills_a.Credits AS BillsACredits, Bills_a.Total_Cost AS BillsATotalCost, Bills_a.InsuranceCredits, "
    "Bills_a.InsuranceDebits, Units.Rate_day, Units.Rate_Month, UnitTypes.Name_a AS UnitTypeNameA, "
    "UnitTypes.Name_e AS UnitTypeNameE, Bills_d.Attend_name "
    "FROM ((((((((((Bills_b "
    "INNER JOIN Bills_a ON Bills_a.Hotel_id = Bills_b.Hotel_id AND Bills_a.Bill_id = Bills_b.Bill_id) "
    "INNER JOIN Customers ON Customers.Hotel_id = Bills_b.Hotel_id AND Customers.Cust_id = Bills_b.Cust_id) "
    "INNER JOIN Units ON Units.Hotel_id = Bills_b.Hotel_id AND Units.Unit_id = Bills_b.Unit_id) "
    "INNER JOIN UnitTypes ON UnitTypes.Hotel_id = Units.Hotel_id AND UnitTypes.Unit_type = Units.Unit_type) "
    "LEFT JOIN RateTypes ON RateTypes.Rate_type = Bills_b.Rate_type) "
    "LEFT JOIN Lists IdTypes ON IdTypes.Hotel_id = Bills_b.Hotel_id AND IdTypes.List_Id = ? "
    "AND IdTypes.Item_Id = Customers.ID_type) "
    "LEFT JOIN Lists Nationalities ON Nationalities.Hotel_id = Bills_b.Hotel_id AND Nationalities.List_Id = ? "
    "AND Nationalities.Item_Id = Customers.National_id) "
    "LEFT JOIN Lists Jobs ON Jobs.Hotel_id = Bills_b.Hotel_id AND Jobs.List_Id = ? AND Jobs.Item_Id = "
    "Customers.Job_id) "
    "LEFT JOIN Lists Religions ON Religions.Hotel_id = Bills_b.Hotel_id AND Religions.List_Id = ? "
    "AND Religions.Item_Id = Customers.Religion_id) "
    "LEFT JOIN Bills_d ON Bills_d.Hotel_id = Bills_b.Hotel_id AND Bills_d.Bill_id = Bills_b.Bill_id) "
    "WHERE Bills_b.Hotel_id = ? AND Bills_b.Bill_id = ? AND Bills_b.Row_id = ? "
    "ORDER BY Bills_d.Row_id";

// The key of one stay row. Its parameters go in as hotel, bill, row, in that order.
constexpr const char* kRowOf = "Hotel_id = ? AND Bill_id = ? AND Row_id = ?";

// A text column's lookup: the lookup answers 0 when nothing matched, which is no text.
std::string FoundText(const db::Variant& v) {
    // Without the numeric test, a user or remark that is not found would print as "0".
    return v.isNull() || v.isNumeric() ? std::string() : v.toString();
}

// Adds text columns with the same values on every row.
void AddConstantColumns(db::Recordset& rows, const std::vector<std::pair<std::string, db::Variant>>& values,
                        const std::vector<std::pair<std::string, const char*>>& times, TUniMainModule& m) {
    // The recordset is rebuilt whole at the end, so the column list and the rows are worked on as
    // copies.
    std::vector<db::ColumnInfo> columns = rows.columns();
    if (columns.empty()) return;  // the query failed and has been shown
    auto add = [&](const std::string& name) {
        columns.emplace_back();
        columns.back().name = name;
        columns.back().type = db::ColumnType::VarChar;
    };
    // Names go in as the constants first and then the times; the row loop below must append its
    // values in the same order. With N query columns, UserName lands at index N, VoucherRemarks at
    // N+1, sTimeIN at N+2 and STimeout at N+3.
    for (const auto& v : values) add(v.first);
    for (const auto& t : times) add(t.first);
    std::vector<std::vector<db::Variant>> out = rows.rows();
    for (auto& row : out) {
        for (const auto& v : values) row.push_back(v.second);
        // The source column is looked up in the unchanged recordset. Its index also fits the
        // lengthened row, because new values are only added at the end.
        for (const auto& t : times)
            row.push_back(TimeIntToSessionText(m, IntOf(row[static_cast<std::size_t>(rows.fieldIndex(t.second))])));
    }
    rows = db::Recordset(std::move(columns), std::move(out));
}

}  // namespace

// RowId counts the bill's stay rows from 1: row 1 gives the first arrival, and any later row also
// prints the move from the row before it.
void PrintRep434(int RowId, bool Design, std::int64_t BillId) {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kScreen, kActionOpen)) {
        ShowMsg(PickLangText(kNoPermissionText, "ليس لديك الصلاحية لعمل هذه الوظيفة"));
        return;
    }
    // A layout needs no bill, so this comes before BillId and RowId are looked at. The right to
    // open the report is already checked, so it covers the design too.
    if (Design) {
        OfferReportLayout("434");
        return;
    }
    const int hotel = m.CurrentHotelID;
    const bool arabic = m.IsRTL;
    // One Variant holds the bill number for the query and the lookups alike, so they all address
    // the same bill.
    const db::Variant bill(db::Currency::fromInt(BillId));
    // A contract without its stay row would print blank lines under the firm's name.
    if (MainDCount(m, "Bills_b", kRowOf, {hotel, bill, RowId}) == 0) {
        ShowMsg(
            PickLangText("The bill or its stay period was not found.", "لم يتم العثور على الفاتورة أو فترة الإقامة."));
        return;
    }

    // The values follow the question marks in the text: the four pick lists of the joins, then the
    // hotel, bill and row of the WHERE clause. Moving a join in the SQL means moving its value
    // here.
    std::optional<db::Recordset> found =
        OpenMainRecordset(m, ApplySqlPlaceholders(m, kContractSql),
                          {kIdTypesList, kNationalitiesList, kJobsList, kReligionsList, hotel, bill, RowId});
    // A failed query leaves a recordset without columns. AddConstantColumns then returns at once,
    // and the print goes on with the variables alone.
    db::Recordset contract = found ? std::move(*found) : db::Recordset();
    const std::string userName =
        FoundText(MainDLookup(m, "secUsers", "User_name", "Hotel_id = ? AND User_id = ?", {hotel, m.UserInfo.User_id}));
    // The search covers the vouchers of the whole bill, not of this stay row. Null and blank
    // remarks are filtered out, so that a voucher without a remark cannot hide one that has it.
    const std::string voucherRemarks =
        FoundText(MainDLookup(m, "Vouchers", "Remarks",
                              "Hotel_id = ? AND Bill_id = ? AND Remarks IS NOT NULL AND Remarks <> ''", {hotel, bill}));
    AddConstantColumns(contract, {{"UserName", userName}, {"VoucherRemarks", voucherRemarks}},
                       {{"sTimeIN", "Time_in"}, {"STimeout", "Time_out"}}, m);

    // The first arrival of the bill, and the printed row's own moments and figures.
    const int firstDate = IntOf(MainDLookup(m, "Bills_b", "Date_in", kRowOf, {hotel, bill, 1}));
    const int firstTime = IntOf(MainDLookup(m, "Bills_b", "Time_in", kRowOf, {hotel, bill, 1}));
    const db::Params thisRow = {hotel, bill, RowId};
    // These figures have lookups of their own instead of being read from the contract rows, which
    // are absent when an inner join finds no guest, unit or unit type.
    const int dateIn = IntOf(MainDLookup(m, "Bills_b", "Date_in", kRowOf, thisRow));
    const int dateOut = IntOf(MainDLookup(m, "Bills_b", "Date_out", kRowOf, thisRow));
    const int timeOut = IntOf(MainDLookup(m, "Bills_b", "Time_out", kRowOf, thisRow));
    const db::Currency rate = MoneyOf(MainDLookup(m, "Bills_b", "Rate", kRowOf, thisRow));
    const char* ofBill = "Hotel_id = ? AND Bill_id = ?";
    // Credits and total cost belong to the bill as a whole, so the contracts of all its stay rows
    // show the same two amounts.
    const db::Currency credits = MoneyOf(MainDLookup(m, "Bills_a", "Credits", ofBill, {hotel, bill}));
    const db::Currency totalCost = MoneyOf(MainDLookup(m, "Bills_a", "Total_Cost", ofBill, {hotel, bill}));

    // The row before this one: the unit the guest moved from. A missing lookup shows as "0".
    std::string fromUnit, toUnit, typeA, typeE;
    db::Currency lastCost;
    int lastDateOut = 0;
    // Row 1 has no row before it and leaves these values empty or 0. For RowId 3 the previous row
    // is 2: its unit, cost and date out are read, and toUnit is the unit of row 3.
    if (RowId >= 2) {
        const db::Params previous = {hotel, bill, RowId - 1};
        fromUnit = TextOf(MainDLookup(m, "Bills_b", "Unit_id", kRowOf, previous));
        lastCost = MoneyOf(MainDLookup(m, "Bills_b", "Cost", kRowOf, previous));
        lastDateOut = IntOf(MainDLookup(m, "Bills_b", "Date_out", kRowOf, previous));
        // The type name takes two steps, from the unit to its type number and from there to the
        // names. A type that is not found becomes 0 and goes on to the name lookups as such.
        const int type = IntOf(MainDLookup(m, "Units", "Unit_type", "Hotel_id = ? AND Unit_id = ?", {hotel, fromUnit}));
        const char* ofType = "Hotel_id = ? AND Unit_type = ?";
        typeA = TextOf(MainDLookup(m, "UnitTypes", "Name_a", ofType, {hotel, type}));
        typeE = TextOf(MainDLookup(m, "UnitTypes", "Name_e", ofType, {hotel, type}));
        toUnit = TextOf(MainDLookup(m, "Bills_b", "Unit_id", kRowOf, thisRow));
    }

    report::Report rep;
    rep.setDataSet("db", contract);
    if (!LoadReport(rep, "434", {}, arabic ? rlmArabic : rlmEnglish)) return;  // the loader has said why

    int hourIn = 0, minuteIn = 0, hourOut = 0, minuteOut = 0;
    // The arrival time is that of the bill's first row, while the departure time is that of the
    // printed row. For a guest who has moved, the two come from different rows.
    SplitTimeInt(firstTime, hourIn, minuteIn);
    SplitTimeInt(timeOut, hourOut, minuteOut);
    rep.setVariable("DayNameIN", std::string(DayNameOfDateInt(firstDate, arabic)));
    rep.setVariable("DayNameOut", std::string(DayNameOfDateInt(dateOut, arabic)));
    rep.setVariable("CommingDateIN", firstDate);
    rep.setVariable("CommingTimeIN", TimeIntToSessionText(m, firstTime));
    rep.setVariable("HourIN", hourIn);
    rep.setVariable("MinuteIN", minuteIn);
    rep.setVariable("HourOUT", hourOut);
    rep.setVariable("MinuteOUT", minuteOut);
    rep.setVariable("FromUnit", fromUnit);
    rep.setVariable("ToUnit", toUnit);
    rep.setVariable("UnitTypeNameA", typeA);
    rep.setVariable("UnitTypeNameE", typeE);
    rep.setVariable("LastRentCost", lastCost);
    rep.setVariable("LastRentDateOut", lastDateOut);
    // Both dates count from the printed row's own arrival, not from the bill's first one as
    // DayNameIN does. A row that begins on 10 March gives 11 March and 10 April, even if the guest
    // first came in February.
    rep.setVariable("_IncDay", DateIntToDashText(IncDaysDateInt(dateIn, 1), arabic));
    rep.setVariable("_IncMonth", DateIntToDashText(IncMonthsDateInt(dateIn, 1), arabic));
    // The credits are put into words even when they are zero. The rate and the total cost below
    // stay blank unless they are above zero.
    rep.setVariable("_Words", OnlyWords(credits, arabic));
    rep.setVariable("_RateCostWords", rate > db::Currency() ? OnlyWords(rate, arabic) : std::string());
    rep.setVariable("_RentTotalCostWords", totalCost > db::Currency() ? OnlyWords(totalCost, arabic) : std::string());
    rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
    // The pages are laid out here from the data set and the variables, so a variable set after
    // this call would not reach the paper.
    DataFrTools().MyFrxShow(rep.prepare());
}
