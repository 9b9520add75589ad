#include "reports/group_prints.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "foundation/business_days.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/report/errors.h"
#include "platform/report/report.h"
#include "platform/web/web.h"
#include "reports/invoice_prints.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/bill_figures.h"
#include "session/group_dues.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/row_writer.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"

namespace fs = std::filesystem;
using db::Currency;

namespace {

constexpr const char* kGroupResKey = "Rep_470";
constexpr const char* kChainResKey = "Rep_472";
constexpr const char* kGroupRentKey = "Rep_471";

// One statement per table ("{T}" is Reservations or BackupReservations). The names of the guest and
// the unit are joined on the row's own hotel, the user on the hotel that wrote the row; none of them
// filters: a reservation whose booking user was removed is still a unit the group holds.
const std::string kReservedUnitsSql =
    "SELECT {T}.Trans_id AS Trans_id, {T}.Trans_date, {T}.Trans_dateH, {T}.Trans_time, {T}.Main_Trans_id, "
    "{T}.Main_Trans_Row AS Main_Trans_Row, "
    "{T}.Hotel_id AS Hotel_ID, {T}.RequiredCapacity, {T}.Cust_id, {T}.Unit_id AS Unit_id, {T}.Date_in, {T}.Date_inH, "
    "{T}.Date_out, {T}.Date_outH, {T}.Rate_type, {T}.Rate, {T}.Freq, {T}.Credits, {T}.Voucher_id, "
    "{T}.Rate_Extra_day, {T}.Rate_Decreased_day, {T}.User_id, {T}.Deleted, {B} AS FromBackup, "
    "Customers.Cust_name, RateTypes.Name_a AS RateTypeNameA, RateTypes.Name_e AS RateTypeNameE, " +
    WriterName("secUsers", ReservationWriterHotel("{T}"), "{T}.Hotel_id") +
    " AS User_name, "
    "Units.Unit_type AS Unit_type, UnitTypes.Name_a AS UnitTypesA, UnitTypes.Name_e AS UnitTypesE, Hotels.Hotel_name, "
    "IntToDateStr({T}.Trans_date, @0) AS Transdate, IntToDateStr({T}.Trans_dateH, @0) AS TransdateH, "
    "IntToDateStr({T}.Date_in, @0) AS DateIn, IntToDateStr({T}.Date_inH, @0) AS DateInH, "
    "IntToDateStr({T}.Date_out, @0) AS Dateout, IntToDateStr({T}.Date_outH, @0) AS DateoutH "
    "FROM {T} "
    "LEFT JOIN Customers ON Customers.Hotel_id = {T}.Hotel_id AND Customers.Cust_id = {T}.Cust_id "
    "LEFT JOIN RateTypes ON RateTypes.Rate_type = {T}.Rate_type "
    "LEFT JOIN secUsers ON " +
    ReservationWriterOn("{T}", "secUsers") +
    " "
    "LEFT JOIN Units ON Units.Hotel_id = {T}.Hotel_id AND Units.Unit_id = {T}.Unit_id "
    "LEFT JOIN UnitTypes ON UnitTypes.Hotel_id = Units.Hotel_id AND UnitTypes.Unit_type = Units.Unit_type "
    "LEFT JOIN Hotels ON Hotels.Hotel_id = {T}.Hotel_id "
    "WHERE {T}.Deleted = 0 AND ";

// Inner order by bill and row, so that a bill's discount lands on its first row; the print then
// sorts the lines by unit type and unit.
constexpr std::string_view kGroupRentLinesSql =
    "SELECT Bills_b.Bill_id, Bills_b.Row_id, Bills_b.Cust_id, Bills_b.Unit_id, Bills_b.Date_in, Bills_b.Time_in, "
    "Bills_b.Date_out, Bills_b.Time_out, Bills_b.RentedCapacity, Bills_b.Rate_type, Bills_b.Rate, Bills_b.Freq, "
    "Bills_b.Cost, Bills_b.Checked_out, Bills_b.Remark_id, Bills_b.User_id, Bills_b.Rate_Extra_day, "
    "Bills_b.Rate_Decreased_day, Bills_b.Main_Bill_id, Bills_b.Main_Row_id, Bills_b.Att_Units_Id, "
    "Bills_b.MainSu_Units_Id, Bills_a.Special_disc, Bills_a.Total_Cost, Bills_a.Credits, Bills_a.Remarks, "
    "Bills_a.InsuranceCredits, Bills_a.InsuranceDebits, Bills_a.Added_Tax_amount, Bills_a.Added_Tax_Perc, "
    "Bills_a.Tax_Balady_amount, Bills_a.Tax_Balady_Perc, Customers.Cust_name, Units.Unit_type, "
    "UnitTypes.Name_a AS UnitTypeNameA, UnitTypes.Name_e AS UnitTypeNameE, RateTypes.Name_a AS RateTypeNameA, "
    "RateTypes.Name_e AS rateTypeNameE, LRemarks.Name_a AS RemakrsA, LRemarks.Name_e AS RemarksE, "
    "IntToDateStr(Bills_a.Bill_date, @0) AS Bill_date, IntToDateStr(Bills_a.Bill_dateH, @0) AS Bill_dateH, "
    "IntToDateStr(Bills_b.Date_in, @0) AS DateIn, IntToDateStr(Bills_b.Date_inH, @0) AS DateInH, "
    "IntToDateStr(Bills_b.Date_out, @0) AS Dateout, IntToDateStr(Bills_b.Date_outH, @0) AS DateoutH "
    "FROM Bills_b "
    "LEFT JOIN Units ON Units.Hotel_id = Bills_b.Hotel_id AND Units.Unit_id = Bills_b.Unit_id "
    "LEFT JOIN UnitTypes ON UnitTypes.Hotel_id = Units.Hotel_id AND UnitTypes.Unit_type = Units.Unit_type "
    "LEFT JOIN RateTypes ON RateTypes.Rate_type = Bills_b.Rate_type "
    "LEFT JOIN LRemarks ON LRemarks.Remark_id = Bills_b.Remark_id "
    "LEFT JOIN Bills_a ON Bills_a.Hotel_id = Bills_b.Hotel_id AND Bills_a.Bill_id = Bills_b.Bill_id "
    "LEFT JOIN Customers ON Customers.Hotel_id = Bills_b.Hotel_id AND Customers.Cust_id = Bills_b.Cust_id "
    "WHERE Bills_b.Hotel_id = ? AND Bills_b.Main_Bill_id = ? ORDER BY Bills_b.Bill_id, Bills_b.Row_id";

std::string reservedUnitsOf(std::string_view table, std::string_view backupFlag, std::string_view keyTerm) {
    std::string sql = ReplaceText(kReservedUnitsSql, "{T}", table, rfReplaceAll);
    sql = ReplaceText(sql, "{B}", backupFlag, rfReplaceAll);
    return sql + ReplaceText(keyTerm, "{T}", table, rfReplaceAll);
}

// Appends columns, each row's values given by valueOf.
template <typename Fn>
db::Recordset withColumns(const db::Recordset& rows,
                          std::initializer_list<std::pair<const char*, db::ColumnType>> added, Fn valuesOf) {
    std::vector<db::ColumnInfo> columns = rows.columns();
    for (const auto& [name, type] : added) {
        columns.emplace_back();
        columns.back().name = name;
        columns.back().type = type;
    }
    std::vector<std::vector<db::Variant>> out = rows.rows();
    for (std::size_t r = 0; r < out.size(); ++r) {
        std::vector<db::Variant> extra = valuesOf(r);
        out[r].insert(out[r].end(), extra.begin(), extra.end());
    }
    return db::Recordset(std::move(columns), std::move(out));
}

const db::Variant& cell(const db::Recordset& rows, std::size_t r, std::string_view field) {
    return rows.value(r, static_cast<std::size_t>(rows.fieldIndex(field)));
}

void printReservedUnits(const char* layout, Currency key, bool chain) {
    TUniMainModule& m = UniMainModule();
    std::optional<db::Recordset> rows = GroupReservationPrintData(key, chain);
    if (!rows) return;
    report::Report rep;
    rep.setDataSet("db", std::move(*rows));
    if (!LoadReport(rep, layout)) return;  // the loader has shown its message
    rep.setVariable("GroupNo", key);
    rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
    DataFrTools().MyFrxShow(rep.prepare());
}

// A group whose every bill is checked out: the figures its check-outs wrote, summed over its bills,
// with the percents of its last stay row, as the dues take them. None while a bill of it is open.
std::optional<TGroupDues> closedGroupDues(TUniMainModule& m, int hotel, Currency group) {
    db::Connection* c = m.Conn.Connection();
    if (!c) return std::nullopt;
    const db::Recordset bills = c->query(
        "SELECT COUNT(*), SUM(CASE WHEN COALESCE(Checked_out, 0) = 0 THEN 1 ELSE 0 END), SUM(Total_Cost), "
        "SUM(Credits), SUM(Added_Tax_amount), SUM(Added_Tax_amount2), SUM(Tax_Balady_amount), SUM(Special_disc) "
        "FROM Bills_a WHERE Hotel_id = ? AND Main_Bill_id = ? AND COALESCE(Deleted, 0) = 0",
        {hotel, group});
    if (bills.empty() || FieldAsIntSafe(bills.value(0, 0)) == 0 || FieldAsIntSafe(bills.value(0, 1)) != 0)
        return std::nullopt;
    const auto sum = [&bills](std::size_t col) { return FieldAsCurrSafe(bills.value(0, col)); };
    const Currency stays = FieldAsCurrSafe(
        c->scalar("SELECT SUM(Cost) FROM Bills_b WHERE Hotel_id = ? AND Main_Bill_id = ?", {hotel, group}));
    const Currency services = FieldAsCurrSafe(c->scalar(
        "SELECT SUM(Qty * Cost) FROM Bills_c WHERE Hotel_id = ? AND Bill_id IN (SELECT Bill_id FROM Bills_a WHERE "
        "Hotel_id = ? AND Main_Bill_id = ? AND COALESCE(Deleted, 0) = 0)",
        {hotel, hotel, group}));
    const db::Recordset last = c->query(
        "SELECT Added_Tax_Perc, Added_Tax_Perc2, Tax_Balady_Perc FROM Bills_b WHERE Hotel_id = ? AND Main_Bill_id = ? "
        "ORDER BY Bill_id DESC, Row_id DESC LIMIT 1",
        {hotel, group});
    TGroupDues d;
    // What the bills' discounts took off before their taxes, as the bills hold them.
    d.Discounts =
        StoredDiscountBase(HotelPricing(m, *c, hotel).Bill, sum(7), stays, services, sum(4) + sum(5) + sum(6), sum(2));
    d.TotalAfterTaxes = sum(2);
    d.Credits = sum(3);
    d.Dues = d.TotalAfterTaxes - d.Credits;
    d.VAT = sum(4);
    d.VAT2 = sum(5);
    d.BaladyTax = sum(6);
    d.Services = d.Services2 = services;
    d.RentCost = stays;
    d.NetBeforeTaxes = d.NetBeforeTaxes2 = stays + services - d.Discounts;
    if (!last.empty()) {
        d.VATPerc = FieldAsCurrSafe(last.value(0, 0));
        d.VAT2Perc = FieldAsCurrSafe(last.value(0, 1));
        d.BaladyPerc = FieldAsCurrSafe(last.value(0, 2));
    }
    return d;
}

// The figures of the group's foot, from its dues; the balance says on which side it lies. A closed
// group prints what its bills hold and writes nothing; an open one is priced up to now, which brings
// an open bill whose stored figures no longer fit up to date.
std::vector<std::pair<std::string, db::Variant>> groupFigures(TUniMainModule& m, Currency group) {
    const int hotel = m.CurrentHotelID;
    TGroupDues dues;
    if (std::optional<TGroupDues> closed = closedGroupDues(m, hotel, group))
        dues = *closed;
    else
        CalcGroupDues(m, hotel, m.CurrentUserID(), group, Currency(), 0, 0, false, dues);
    const Currency discounts = dues.Discounts;
    // The total is the rounded one the dues were taken from, so that total − credits is the balance.
    const Currency balance = dues.Dues;
    const bool owes = balance > Currency();
    const bool owed = balance < Currency();
    return {
        {"GroupNo", group},
        {"RentCost", dues.TotalAfterTaxes},
        {"RentCostNotaxT", dues.NetBeforeTaxes},
        {"RentCostNotax", dues.NetBeforeTaxes + discounts - dues.Services},
        {"ServicesCost", dues.Services},
        {"Discounts", discounts},
        {"Tax_Balady_amount", dues.BaladyTax},
        {"Tax_Balady_Perc", dues.BaladyPerc},
        {"AddedTaxamount", dues.VAT},
        {"Added_Tax_Perc", dues.VATPerc},
        {"AddedTaxamount2", dues.VAT2},
        {"Added_Tax_Perc2", dues.VAT2Perc},
        {"RentDue", balance},
        {"TotalCredits", dues.Credits},
        {"Balance", owed ? Currency() - balance : balance},
        {"BalanceLblA", owes   ? "عليه"
                        : owed ? "له"
                               : "مسدد"},
        {"BalanceLblE", owes   ? "Due from the group"
                        : owed ? "Due to the group"
                               : "Settled"},
        {"ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0"},
    };
}

}  // namespace

std::optional<db::Recordset> GroupReservationPrintData(Currency Key, bool Chain) {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    // The chain print reads every hotel of the chain key; each row keeps its own hotel.
    const char* keyTerm = Chain ? "{T}.Unique_Trans_ID = ?" : "{T}.Hotel_id = ? AND {T}.Main_Trans_id = ?";
    db::Params params;
    for (int table = 0; table < 2; ++table) {
        if (!Chain) params.emplace_back(hotel);
        params.emplace_back(Key);
    }
    const std::string sql = reservedUnitsOf("Reservations", "0", keyTerm) + " UNION ALL " +
                            reservedUnitsOf("BackupReservations", "1", keyTerm) +
                            " ORDER BY Hotel_ID, Unit_type, Main_Trans_Row, Unit_id, Trans_id";
    std::optional<db::Recordset> rows = OpenMainRecordset(m, ApplySqlPlaceholders(m, sql), params);
    if (!rows) return rows;
    return withColumns(
        *rows, {{"Transtime", db::ColumnType::VarChar}, {"ActualCredits", db::ColumnType::Money}}, [&](std::size_t r) {
            return std::vector<db::Variant>{TimeIntToSessionText(m, FieldAsIntSafe(cell(*rows, r, "Trans_time"))),
                                            CalcReservationVoucherCredits(m, FieldAsIntSafe(cell(*rows, r, "Hotel_ID")),
                                                                          FieldAsCurrSafe(cell(*rows, r, "Trans_id")))};
        });
}

std::optional<TGroupRentInvoice> GroupRentInvoiceData(std::int64_t MainBillId) {
    if (MainBillId == 0) return std::nullopt;
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    const Currency group = Currency::fromInt(MainBillId);
    TGroupRentInvoice out;
    // The dues first: they bring an open bill whose stored figures no longer fit up to date, so that
    // its lines print the same costs as the group's totals.
    out.Variables = groupFigures(m, group);
    std::optional<db::Recordset> rows =
        OpenMainRecordset(m, ApplySqlPlaceholders(m, kGroupRentLinesSql), {hotel, group});
    if (!rows) return std::nullopt;
    // A bill's discount is printed once, on its first line, as it comes off beside the lines' costs:
    // before its taxes.
    const auto discCol = static_cast<std::size_t>(rows->fieldIndex("Special_disc"));
    const auto billCol = static_cast<std::size_t>(rows->fieldIndex("Bill_id"));
    for (std::size_t r = rows->recordCount(); r-- > 1;)
        if (FieldAsCurrSafe(rows->value(r - 1, billCol)) == FieldAsCurrSafe(rows->value(r, billCol)))
            rows->value(r, discCol) = Currency();
    if (m.SetupData.RoomCost_include_taxs)
        for (std::size_t r = 0; r < rows->recordCount(); ++r)
            if (!FieldAsCurrSafe(rows->value(r, discCol)).isZero()) try {
                    rows->value(r, discCol) =
                        BillFiguresAtClosing(m, hotel, FieldAsCurrSafe(rows->value(r, billCol)), {}).Bill.DiscBase;
                } catch (const std::exception& e) {
                    // The line keeps the discount as its bill holds it, near enough.
                    m.KeepError("GroupRentInvoice", e.what());
                }
    db::Connection* c = m.Conn.Connection();
    // Each line's days beyond or short of its booking as its bill charges them, the final invoice's rule.
    std::vector<Currency> bills;
    for (std::size_t r = 0; r < rows->recordCount(); ++r)
        if (bills.empty() || bills.back() != FieldAsCurrSafe(rows->value(r, billCol)))
            bills.push_back(FieldAsCurrSafe(rows->value(r, billCol)));
    const TBillsStayDays charged =
        c ? BillsChargedStayDays(*c, hotel, bills, DaySettingsOf(m.SetupData)) : TBillsStayDays();
    std::string incDecLbl = "ت يوم اضافى";
    out.Lines = withColumns(*rows,
                            {{"Timein", db::ColumnType::VarChar},
                             {"Timeout", db::ColumnType::VarChar},
                             {"RemarkNoteA", db::ColumnType::VarChar},
                             {"RemarkNoteE", db::ColumnType::VarChar},
                             {"DayCost", db::ColumnType::Money},
                             {"TotalCost_c", db::ColumnType::Money},
                             {"LineTotal", db::ColumnType::Money}},
                            [&](std::size_t r) {
                                auto i = [&](const char* f) { return FieldAsIntSafe(cell(*rows, r, f)); };
                                auto money = [&](const char* f) { return FieldAsCurrSafe(cell(*rows, r, f)); };
                                const Currency bill = money("Bill_id");
                                const auto days = charged.find({bill, i("Row_id")});
                                const int dayDiff = days == charged.end() ? 0 : days->second.ExtraDays;
                                const TStayRowNote note =
                                    StayRowNote(i("Remark_id"), dayDiff, FieldAsStrSafe(cell(*rows, r, "RemakrsA")),
                                                FieldAsStrSafe(cell(*rows, r, "RemarksE")), money("Rate_Extra_day"),
                                                money("Rate_Decreased_day"));
                                // A change of room has no day rate; every other line says whether days were added or
                                // taken off.
                                const db::Variant dayCost = note.DayCost.isNumeric() ? note.DayCost : db::Variant();
                                if (!dayCost.isNull()) incDecLbl = note.Short ? "ت يوم خصم" : "ت يوم اضافى";
                                const Currency services = c ? StayServices(*c, hotel, bill, i("Date_in"), i("Time_in"),
                                                                           i("Date_out"), i("Time_out"))
                                                            : Currency();
                                return std::vector<db::Variant>{TimeIntToSessionText(m, i("Time_in")),
                                                                TimeIntToSessionText(m, i("Time_out")),
                                                                note.NoteA,
                                                                note.NoteE,
                                                                dayCost,
                                                                services,
                                                                money("Cost") + services - money("Special_disc")};
                            });
    // A guest who changed room is one unit of the group, counted with his persons on the room he holds
    // now: his bill's last row.
    out.Lines = withColumns(
        out.Lines, {{"UnitCount", db::ColumnType::Integer}, {"PersonCount", db::ColumnType::Integer}},
        [&](std::size_t r) {
            const bool current = r + 1 == rows->recordCount() || FieldAsCurrSafe(rows->value(r + 1, billCol)) !=
                                                                     FieldAsCurrSafe(rows->value(r, billCol));
            return std::vector<db::Variant>{current ? 1 : 0,
                                            current ? FieldAsIntSafe(cell(*rows, r, "RentedCapacity")) : 0};
        });
    std::vector<std::vector<db::Variant>>& lines = out.Lines.rows();
    const auto typeCol = static_cast<std::size_t>(out.Lines.fieldIndex("Unit_type"));
    const auto unitCol = static_cast<std::size_t>(out.Lines.fieldIndex("Unit_id"));
    std::stable_sort(lines.begin(), lines.end(), [&](const auto& a, const auto& b) {
        const int ta = FieldAsIntSafe(a[typeCol]), tb = FieldAsIntSafe(b[typeCol]);
        if (ta != tb) return ta < tb;
        return FieldAsStrSafe(a[unitCol]) < FieldAsStrSafe(b[unitCol]);
    });
    out.Variables.emplace_back("IncDecDaysLbl", incDecLbl);
    return out;
}

void PrintRep470(Currency MainTransId) {
    if (!UniMainModule().CheckPermission(kGroupResKey, kActionOpen)) return;
    printReservedUnits("470", MainTransId, false);
}

void PrintRep472(Currency UniqueTransId) {
    if (!UniMainModule().CheckPermission(kChainResKey, kActionOpen)) return;
    printReservedUnits("472", UniqueTransId, true);
}

void PrintRep471(bool Design, std::int64_t MainBillId) {
    if (MainBillId == 0) return;
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kGroupRentKey, kActionOpen)) {
        ShowMsg(PickLangText("You have no permission to print the group invoice.",
                             "ليس لديك صلاحية طباعة فاتورة المجموعة."));
        return;
    }
    if (Design) {
        // The designer runs on the user's machine: it gets a copy of the layout of the session's language.
        bool found = true;
        const fs::path layout = ChooseReportFile(fs::path(m.FilesPath) / "Reports", "471", rlmSession, m.IsRTL, found);
        if (layout.empty() || !fs::exists(layout)) {
            ShowMsg(PickLangText(report::LoadError::kEnglish, report::LoadError::kArabic) + " 471");
            return;
        }
        web::WebSession& s = web::session();
        fs::copy_file(layout, s.folder() / layout.filename(), fs::copy_options::overwrite_existing);
        s.download(s.folder() / layout.filename(), layout.filename().string());
        return;
    }
    std::optional<TGroupRentInvoice> invoice = GroupRentInvoiceData(MainBillId);
    if (!invoice) return;
    report::Report rep;
    rep.setDataSet("db", std::move(invoice->Lines));
    if (!LoadReport(rep, "471")) return;  // the loader has shown its message
    for (auto& [name, value] : invoice->Variables) rep.setVariable(name, std::move(value));
    DataFrTools().MyFrxShow(rep.prepare());
}
