#include "reports/invoice_prints.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/amount_words.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/einvoice_qr.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/db/recordset.h"
#include "platform/report/report.h"
#include "platform/web/web.h"
#include "reports/print_helpers.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/bill_figures.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/row_writer.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "session/stay_cost.h"
#include "session/telephone_charges.h"

namespace fs = std::filesystem;

namespace {

using reports::IntOf;
using reports::kDamageCostsList;
using reports::kNationalitiesList;
using reports::MaskCardNumbers;
using reports::MoneyOf;
using reports::OnlyWords;
using reports::Opened;
using reports::TextOf;

constexpr int kServicesList = 5;
constexpr int kRemarkRoomChanged = 3;

// IntToDateStr is a stored routine of the server database and a registered function of the file
// database; "@0" becomes the session's date order. The customer's hotel sits in the join so that a
// bill whose guest row is missing still prints its figures.
constexpr const char* kHeaderSql =
    "SELECT Bills_a.Bill_id, IntToDateStr(Bills_a.Bill_date, @0) AS Bill_date, "
    "IntToDateStr(Bills_a.Bill_dateH, @0) AS Bill_dateH, Bills_a.Cust_id, Bills_a.Checked_out, "
    "Bills_a.Special_disc, Bills_a.Total_Cost, Bills_a.Credits, Bills_a.User_id, Bills_a.InsuranceCredits, "
    "Bills_a.InsuranceDebits, Bills_a.Added_Tax_amount, Bills_a.Added_Tax_amount2, Bills_a.Added_Tax_Perc, "
    "Bills_a.Added_Tax_Perc2, Bills_a.Tax_Balady_amount, Bills_a.Tax_Balady_Perc, Bills_a.Remarks, "
    "Customers.Cust_name FROM Bills_a "
    "LEFT JOIN Customers ON Customers.Hotel_id = Bills_a.Hotel_id AND Customers.Cust_id = Bills_a.Cust_id "
    "WHERE Bills_a.Hotel_id = ? AND Bills_a.Bill_id = ?";

// The final invoice names the guest's VAT number and nationality (pick list 3) as well.
constexpr const char* kFinalHeaderSql =
    "SELECT Bills_a.Bill_id, IntToDateStr(Bills_a.Bill_date, @0) AS Bill_date, "
    "IntToDateStr(Bills_a.Bill_dateH, @0) AS Bill_dateH, Bills_a.Cust_id, Bills_a.Checked_out, "
    "Bills_a.Special_disc, Bills_a.Total_Cost, Bills_a.Credits, Bills_a.User_id, Bills_a.InsuranceCredits, "
    "Bills_a.InsuranceDebits, Bills_a.Added_Tax_amount, Bills_a.Added_Tax_amount2, Bills_a.Added_Tax_Perc, "
    "Bills_a.Added_Tax_Perc2, Bills_a.Tax_Balady_amount, Bills_a.Tax_Balady_Perc, Bills_a.Remarks, "
    "Customers.Cust_name, Customers.VAT_NO, Nationalities.Name_a AS NationalNameA, "
    "Nationalities.Name_e AS NationalNameE FROM (Bills_a "
    "LEFT JOIN Customers ON Customers.Hotel_id = Bills_a.Hotel_id AND Customers.Cust_id = Bills_a.Cust_id) "
    "LEFT JOIN Lists Nationalities ON Nationalities.Hotel_id = ? AND Nationalities.List_Id = ? "
    "AND Nationalities.Item_Id = Customers.National_id "
    "WHERE Bills_a.Hotel_id = ? AND Bills_a.Bill_id = ?";

// Inner joins on purpose: a stay row whose unit or unit type is not the hotel's is left out.
constexpr const char* kStayRowsSql =
    "SELECT Bills_b.Bill_id, Bills_b.Row_id, Bills_b.Unit_id, Bills_b.Date_in, Bills_b.Time_in, Bills_b.Date_out, "
    "Bills_b.Time_out, Bills_b.Rate_type, Bills_b.Rate, Bills_b.Freq, Bills_b.Cost, Bills_b.Checked_out, "
    "Bills_b.Remark_id, Bills_b.Rate_Extra_day, Bills_b.Rate_Decreased_day, Bills_b.Added_Tax_amount, "
    "Bills_b.Added_Tax_amount2, Bills_b.Tax_Balady_amount, Bills_b.Calc_First_Day, Bills_b.Calc_First_Day_Amount, "
    "Bills_b.Calc_last_Day, Bills_b.Calc_Last_Day_Amount, Bills_b.Att_Units_Id, Bills_b.MainSu_Units_Id, "
    "IntToDateStr(Bills_b.Date_in, @0) AS DateIn, IntToDateStr(Bills_b.Date_inH, @0) AS DateInH, "
    "IntToDateStr(Bills_b.Date_out, @0) AS Dateout, IntToDateStr(Bills_b.Date_outH, @0) AS DateoutH, "
    "UnitTypes.Name_a AS UnitTypeNameA, UnitTypes.Name_e AS UnitTypeNameE, RateTypes.Name_a AS RateTypeNameA, "
    "RateTypes.Name_e AS rateTypeNameE, LRemarks.Name_a AS RemakrsA, LRemarks.Name_e AS RemarksE "
    "FROM (((Bills_b "
    "INNER JOIN Units ON Units.Hotel_id = Bills_b.Hotel_id AND Units.Unit_id = Bills_b.Unit_id) "
    "INNER JOIN UnitTypes ON UnitTypes.Hotel_id = Units.Hotel_id AND UnitTypes.Unit_type = Units.Unit_type) "
    "LEFT JOIN RateTypes ON RateTypes.Rate_type = Bills_b.Rate_type) "
    "LEFT JOIN LRemarks ON LRemarks.Remark_id = Bills_b.Remark_id "
    "WHERE Bills_b.Hotel_id = ? AND Bills_b.Bill_id = ? ORDER BY Bills_b.Row_id ";

constexpr const char* kInvoiceServicesSql =
    "SELECT Bills_c.Bill_id, Bills_c.Row_id, Bills_c.Service_id, Bills_c.Service_date, Bills_c.Service_dateH, "
    "Bills_c.Service_time, IntToDateStr(Bills_c.Service_date, @0) AS servicedate, "
    "IntToDateStr(Bills_c.Service_dateH, @0) AS servicedateH, Bills_c.Qty, Bills_c.Cost, "
    "Bills_c.Qty * Bills_c.Cost AS NetCost, Services.Name_a AS ServiceNameA, Services.Name_e AS ServiceNameE "
    "FROM Bills_c LEFT JOIN Lists Services ON Services.Hotel_id = Bills_c.Hotel_id AND Services.List_Id = ? "
    "AND Services.Item_Id = Bills_c.Service_id "
    "WHERE Bills_c.Hotel_id = ? AND Bills_c.Bill_id = ? ORDER BY Bills_c.Row_id";

// The live vouchers of the bill; the caller adds the type range.
constexpr const char* kVouchersSql =
    "SELECT Vouchers.Voucher_type, Vouchers.Voucher_id, Vouchers.Voucher_date, Vouchers.Voucher_time, "
    "IntToDateStr(Vouchers.Voucher_date, @0) AS Voucherdate, IntToDateStr(Vouchers.Voucher_dateH, @0) AS VoucherdateH, "
    "Vouchers.Debits, Vouchers.Credits, Vouchers.Pay_method, Vouchers.Check_id, Vouchers.Check_bank, "
    "Vouchers.Remarks, VoucherTypes.Name_a AS VoucherTypeNameA, VoucherTypes.Name_e AS VoucherTypeNameE, "
    "PayMethods.Name_a AS PayMethodNameA, PayMethods.Name_e AS PayMethodNameE "
    "FROM (Vouchers LEFT JOIN VoucherTypes ON VoucherTypes.Voucher_type = Vouchers.Voucher_type) "
    "LEFT JOIN PayMethods ON PayMethods.Pay_method = Vouchers.Pay_method "
    "WHERE Vouchers.Hotel_id = ? AND Vouchers.Bill_id = ? AND Vouchers.Deleted = 0 AND ";

// Inner join on purpose: a damage whose cost type is not in the hotel's pick list is left out.
constexpr const char* kDamagesSql =
    "SELECT Damages.Bill_id, Damages.Damage_id, Damages.Damage_date, Damages.Damage_time, "
    "IntToDateStr(Damages.Damage_date, @0) AS Damagedate, IntToDateStr(Damages.Damage_dateH, @0) AS DamagedateH, "
    "Damages.DamageDescription_a, Damages.DamageDescription_e, Damages.RefInsurCostID, Damages.Qty, Damages.Cost, "
    "Damages.Qty * Damages.Cost AS Gross, Costs.Name_a AS CostNameA, Costs.Name_e AS CostNameE "
    "FROM Damages INNER JOIN Lists Costs ON Costs.Hotel_id = Damages.Hotel_id AND Costs.List_Id = ? "
    "AND Costs.Item_Id = Damages.InsuranceCostID "
    "WHERE Damages.Hotel_id = ? AND Damages.Bill_id = ? ORDER BY Damages.Damage_id";

// Adds text columns computed from each row.
template <typename Fn>
void AddColumns(db::Recordset& rows, const std::vector<std::string>& names, Fn valuesOf) {
    std::vector<db::ColumnInfo> columns = rows.columns();
    for (const std::string& name : names) {
        columns.emplace_back();
        columns.back().name = name;
        columns.back().type = db::ColumnType::VarChar;
    }
    std::vector<std::vector<db::Variant>> out = rows.rows();
    for (std::size_t r = 0; r < out.size(); ++r) {
        std::vector<db::Variant> extra = valuesOf(r);
        out[r].insert(out[r].end(), extra.begin(), extra.end());
    }
    rows = db::Recordset(std::move(columns), std::move(out));
}

const db::Variant& At(const db::Recordset& rows, std::size_t r, std::string_view field) {
    return rows.value(r, static_cast<std::size_t>(rows.fieldIndex(field)));
}

void AddTimeColumn(TUniMainModule& m, db::Recordset& rows, const char* from, const char* name) {
    if (rows.fieldIndex(from) < 0) return;
    AddColumns(rows, {name}, [&](std::size_t r) {
        return std::vector<db::Variant>{TimeIntToSessionText(m, IntOf(At(rows, r, from)))};
    });
}

}  // namespace

TInvoiceTotals InvoiceTotals(const TBillFigures& bill) {
    TInvoiceTotals t;
    t.Vat = bill.VAT;
    t.Vat2 = bill.VAT2;
    t.Balady = bill.Balady;
    t.Total = bill.Total;
    t.BeforeTaxes = t.Total - t.Vat - t.Vat2 - t.Balady;
    return t;
}

TStayRowNote StayRowNote(int remarkId, int dayDiff, const std::string& remarkA, const std::string& remarkE,
                         db::Currency extraDayRate, db::Currency decreasedDayRate) {
    TStayRowNote n;
    if (remarkId == kRemarkRoomChanged) {
        n.NoteA = remarkA;
        n.NoteE = remarkE;
        n.DayCost = std::string();
    } else if (dayDiff < 0) {
        n.NoteA = " خروج مبكر : " + std::to_string(-dayDiff);
        n.NoteE = "Checkout early by : " + std::to_string(-dayDiff);
        n.DayCost = decreasedDayRate;
        n.Short = true;
    } else {
        n.NoteA = "خروج متأخر : " + std::to_string(dayDiff);
        n.NoteE = "Extra days : " + std::to_string(dayDiff);
        n.DayCost = extraDayRate;
    }
    return n;
}

bool TStayInvoiceForm::InvoicePermitted(const char* screenKey) {
    TUniMainModule* m = TryUniMainModule();
    return m && m->CheckPermission(screenKey, kActionOpen);
}

void TStayInvoiceForm::Print(db::Currency billId, bool design) {
    TUniMainModule& m = UniMainModule();
    if (!permitted_) {
        ShowMsg(PickLangText("You have no permission to show Stay Invoice.", "ليس لديك صلاحية عرض فاتورة الإقامة."));
        return;
    }
    // The print's one clock reading: the time it prints, the telephone line's and an open bill's code.
    int serverDate = 0, serverTime = 0;
    GetServerDateAndTime(serverDate, serverTime);
    const int hotel = m.CurrentHotelID;
    const bool arabic = m.IsRTL;
    const db::Variant bill(billId);
    // An open bill is priced up to now before it prints. A checked-out one prints what its check-out
    // wrote, by the rules of that day, and writes nothing: the tax invoice handed out, the posted
    // entry and the guest's ledger hold those figures, and a print must not move them.
    const bool closed =
        FieldAsBoolSafe(MainDLookup(m, "Bills_a", "Checked_out", "Hotel_id = ? AND Bill_id = ?", {hotel, bill}));
    if (!closed) ReCalcBill(m, hotel, billId);

    db::Recordset header = final_ ? Opened(m, kFinalHeaderSql, {hotel, kNationalitiesList, hotel, bill})
                                  : Opened(m, kHeaderSql, {hotel, bill});
    db::Recordset stays = Opened(m, std::string(kStayRowsSql) + (final_ ? "DESC" : "ASC"), {db::Variant(hotel), bill});
    db::Recordset services = Opened(m, kInvoiceServicesSql, {kServicesList, hotel, bill});
    db::Recordset vouchers = Opened(m,
                                    std::string(kVouchersSql) +
                                        "Vouchers.Voucher_type < 5 ORDER BY "
                                        "Vouchers.Voucher_date, Vouchers.Voucher_time",
                                    {hotel, bill});
    MaskCardNumbers(vouchers);
    db::Recordset damages = Opened(m, kDamagesSql, {kDamageCostsList, hotel, bill});
    db::Recordset insurance = Opened(m,
                                     std::string(kVouchersSql) +
                                         "Vouchers.Voucher_type > 4 ORDER BY "
                                         "Vouchers.Voucher_date, Vouchers.Voucher_time",
                                     {hotel, bill});
    MaskCardNumbers(insurance);

    // The telephone line: the calls of the open stay row (the last one on the final invoice) that
    // the call accounting has not yet invoiced, listed as one service and in the figures with their
    // taxes, as the check-out books them. A closed bill's calls were booked at its check-out; none is
    // added to what it holds.
    int callsRow = 0, calls = 0;
    if (m.SetupData.LinkToTelvarin && !closed) {
        const char* which =
            final_ ? "Hotel_id = ? AND Bill_id = ?" : "Hotel_id = ? AND Bill_id = ? AND Checked_out = 0";
        callsRow = final_ ? IntOf(MainDMax(m, "Bills_b", "Row_id", which, {hotel, bill}))
                          : IntOf(MainDLookup(m, "Bills_b", "Row_id", which, {hotel, bill}));
        calls = callsRow ? GetCallsCount(m, hotel, callsRow, billId, m.UserInfo.User_id) : 0;
    }
    TBillClosingFigures withCalls;
    try {
        withCalls = BillFiguresWithPendingCalls(m, hotel, billId, calls > 0 ? callsRow : 0);
    } catch (const std::exception& e) {
        m.KeepError("Stay invoice", e.what());
        ShowMsg(PickLangText("The invoice's figures could not be read.", "تعذر قراءة أرقام الفاتورة."));
        return;
    }
    const TBillFigures& figures = withCalls.Bill;
    const db::Currency phoneCost = withCalls.UnbilledServices;
    if (calls > 0) {
        std::vector<db::Variant> line(services.columnCount());
        auto set = [&](std::string_view field, db::Variant v) {
            const int i = services.fieldIndex(field);
            if (i >= 0) line[static_cast<std::size_t>(i)] = std::move(v);
        };
        const int hijri = SwitchCalendarDate(serverDate);
        set("Bill_id", bill);
        set("Service_date", serverDate);
        set("Service_dateH", hijri);
        set("Service_time", serverTime);
        set("servicedate", DateIntToShortText(serverDate, arabic));
        set("servicedateH", DateIntToShortText(hijri, arabic));
        set("Qty", db::Currency::fromInt(calls));
        set("Cost", phoneCost);
        set("NetCost", phoneCost);
        set("ServiceNameA", "خدمة هاتف");
        set("ServiceNameE", "Phone Service");
        if (services.columnCount() > 0) {
            std::vector<std::vector<db::Variant>> rows = services.rows();
            rows.push_back(std::move(line));
            services = db::Recordset(services.columns(), std::move(rows));
        }
    }

    // The stay rows' notes; the label of the days beyond or short of the booking is the last row's.
    const TDaySettings day = DaySettingsOf(m.SetupData);
    std::string incDecLbl = "ت يوم اضافى";
    const int lastRow = IntOf(MainDMax(m, "Bills_b", "Row_id", "Hotel_id = ? AND Bill_id = ?", {hotel, bill}));
    // The final invoice shows the days its rows are charged, and its note the difference those make,
    // as the bill's recalculation prices them: a stay begun and ended in one overlap window is charged
    // a day, and a row left early is charged the days it used.
    std::vector<TStayMoments> moments;
    for (std::size_t r = 0; r < stays.recordCount(); ++r)
        moments.push_back({IntOf(At(stays, r, "Row_id")), IntOf(At(stays, r, "Date_in")),
                           IntOf(At(stays, r, "Time_in")), IntOf(At(stays, r, "Date_out")),
                           IntOf(At(stays, r, "Time_out"))});
    int chargedDays = 0;
    if (stays.columnCount() > 0) {
        std::vector<std::string> names = {"Timein", "Timeout", "RemarkNoteA", "RemarkNoteE", "DayCost"};
        if (final_) names.emplace_back("ResRoomDaysNo");
        AddColumns(stays, names, [&](std::size_t r) {
            TStayRow row;
            row.Rate_type = IntOf(At(stays, r, "Rate_type"));
            row.Rate = MoneyOf(At(stays, r, "Rate"));
            row.Freq = IntOf(At(stays, r, "Freq"));
            row.Rate_Extra_Day = MoneyOf(At(stays, r, "Rate_Extra_day"));
            row.Rate_Decreased_Day = MoneyOf(At(stays, r, "Rate_Decreased_day"));
            row.Date_in = IntOf(At(stays, r, "Date_in"));
            row.Time_in = IntOf(At(stays, r, "Time_in"));
            row.Date_out = IntOf(At(stays, r, "Date_out"));
            row.Time_out = IntOf(At(stays, r, "Time_out"));
            row.Row_id = IntOf(At(stays, r, "Row_id"));
            row.Calc_First_Day = IntOf(At(stays, r, "Calc_First_Day")) != 0;
            row.Calc_First_Day_Amount = MoneyOf(At(stays, r, "Calc_First_Day_Amount"));
            row.Calc_last_Day = IntOf(At(stays, r, "Calc_last_Day")) != 0;
            row.Calc_Last_Day_Amount = MoneyOf(At(stays, r, "Calc_Last_Day_Amount"));
            int diff = 0, days = 0;
            if (final_) {
                const TStayDays charged = ChargedStayDays(day, row, IntOf(At(stays, r, "Checked_out")) != 0, moments);
                days = charged.DaysCount;
                diff = charged.ExtraDays;
                chargedDays += days;
            } else {
                diff = CalcBillsbCost(m, hotel, billId, row).ExtraDays;
                if (row.Rate_type == rtDay && diff > 2) --diff;
            }
            const int remark = IntOf(At(stays, r, "Remark_id"));
            const TStayRowNote note =
                StayRowNote(remark, diff, TextOf(At(stays, r, "RemakrsA")), TextOf(At(stays, r, "RemarksE")),
                            row.Rate_Extra_Day, row.Rate_Decreased_Day);
            if (remark != kRemarkRoomChanged) incDecLbl = note.Short ? "ت يوم خصم" : "ت يوم اضافى";
            std::vector<db::Variant> v = {TimeIntToSessionText(m, row.Time_in), TimeIntToSessionText(m, row.Time_out),
                                          note.NoteA, note.NoteE, note.DayCost};
            if (final_) v.emplace_back(days);
            return v;
        });
    }
    AddTimeColumn(m, services, "Service_time", "Servicetime");
    AddTimeColumn(m, vouchers, "Voucher_time", "Vouchertime");
    AddTimeColumn(m, insurance, "Voucher_time", "Vouchertime");
    AddTimeColumn(m, damages, "Damage_time", "Damagetime");

    // The header's taxes and total as the paper prints them: the bill's figures with its pending calls,
    // and the discount as they take it off, before its taxes, beside the rent before its taxes.
    if (header.recordCount() > 0)
        for (const auto& [field, value] : {std::pair<const char*, db::Currency>{"Total_Cost", figures.Total},
                                           {"Special_disc", figures.DiscBase},
                                           {"Added_Tax_amount", figures.VAT},
                                           {"Added_Tax_amount2", figures.VAT2},
                                           {"Tax_Balady_amount", figures.Balady}})
            if (const int i = header.fieldIndex(field); i >= 0) header.value(0, static_cast<std::size_t>(i)) = value;

    report::Report rep;
    rep.setNow({serverDate / 10000, serverDate / 100 % 100, serverDate % 100, serverTime / 100, serverTime % 100, 0});
    rep.setDataSet("db1", header);
    rep.setDataSet("db2", stays);
    rep.setDataSet("db3", services);
    rep.setDataSet("db4", vouchers);
    rep.setDataSet("db5", damages);
    rep.setDataSet("db6", insurance);
    const char* layout = final_ ? "467" : "403";
    if (!LoadReport(rep, layout, {}, arabic ? rlmArabic : rlmEnglish)) return;  // the loader has said why

    // The totals are the bill's figures with its pending calls: the paper prints the header's taxes too.
    const db::Params billParams = {hotel, bill};
    const TInvoiceTotals totals = InvoiceTotals(figures);
    // The last stay row's check-out: a closed bill's closing moment, which the final invoice prints.
    const char* rowOf = "Hotel_id = ? AND Bill_id = ? AND Row_id = ?";
    const db::Params last = {hotel, bill, lastRow};
    const int dateOut = IntOf(MainDLookup(m, "Bills_b", "Date_out", rowOf, last));
    const int timeOut = IntOf(MainDLookup(m, "Bills_b", "Time_out", rowOf, last));
    if (!final_) {
        rep.setVariable("RentCost", totals.Total);
        rep.setVariable("RentCostNotax", totals.BeforeTaxes);
    } else {
        rep.setVariable("RentCost", figures.StayCost);
        rep.setVariable("TotalRentCost", totals.BeforeTaxes);
        rep.setVariable("NetTotalRentCost", totals.Total);
        rep.setVariable("ServicesCost", figures.Services);
        const char* live = "Hotel_id = ? AND Bill_id = ? AND Deleted = 0 AND Voucher_type < 5";
        rep.setVariable("TotalCredits", MainDSum(m, "Vouchers", "Credits", live, billParams));
        rep.setVariable("TotalDebits", MainDSum(m, "Vouchers", "Debits", live, billParams));
        const db::Params first = {hotel, bill, 1};
        rep.setVariable("LastUnitID", TextOf(MainDLookup(m, "Bills_b", "Unit_id", rowOf, last)));
        const int dateIn = IntOf(MainDLookup(m, "Bills_b", "Date_in", rowOf, first));
        const int timeIn = IntOf(MainDLookup(m, "Bills_b", "Time_in", rowOf, first));
        rep.setVariable("FirstDateIN", dateIn);
        rep.setVariable("FirstTimeIN", TimeIntToSessionText(m, timeIn));
        rep.setVariable("LastDateOut", dateOut);
        rep.setVariable("LastTimeOut", TimeIntToSessionText(m, timeOut));
        rep.setVariable("DaysNo", chargedDays);
        // The bill's writer, looked up in his own hotel: a chain booking converted from another hotel is
        // written by a user of that hotel, whose number names somebody else (or nobody) here.
        rep.setVariable("UserName",
                        TextOf(MainDLookup(m, "Bills_a LEFT JOIN secUsers ON " + BillWriterOn("Bills_a", "secUsers"),
                                           WriterName("secUsers", BillWriterHotel("Bills_a"), "Bills_a.Hotel_id"),
                                           "Bills_a.Hotel_id = ? AND Bills_a.Bill_id = ?", billParams)));
        rep.setVariable("LastRow", lastRow);
    }
    rep.setVariable("IncDecDaysLbl", incDecLbl);
    rep.setVariable("TaxNumber", m.SetupData.FirmInfo.TaxNumber);
    rep.setVariable("VatNo", m.SetupData.VatNumber);
    rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
    rep.setVariable("_Words", OnlyWords(totals.Total, arabic));

    // The code's moment is one that stays: a closed bill's closing, whenever it is printed again; an
    // open bill's, the moment printed on it.
    TQrReq qr;
    qr.firmName = m.SetupData.FirmInfo.FirmName;
    qr.VatNo = m.SetupData.FirmInfo.TaxNumber;
    qr.BillDate = closed ? dateOut : serverDate;
    qr.BillTime = closed ? timeOut : serverTime;
    qr.BillAmoun = totals.Total;
    qr.Taxamount = totals.Vat;
    qr.BillID = billId;
    qrPayload_ = BuildQrPayload(qr);

    rep.onBeforePrint([this](report::PrintObject& o) {
        if (o.kind() == report::ObjectKind::QrCode) {
            o.setText(qrPayload_);
            return;
        }
        if (o.kind() != report::ObjectKind::Memo) return;
        // The unit cell names the room a stay row is attached to, or the suite it belongs to.
        const std::string text = Trim(o.text());
        const bool arabicCell = SameText(text, "[db2.\"Unit_id\"]:[db2.\"UnitTypeNameA\"]");
        const bool englishCell = SameText(text, "[db2.\"Unit_id\"]: [db2.\"UnitTypeNamee\"]");
        if (!arabicCell && !englishCell) return;
        const std::string attached = Trim(TextOf(o.value("db2", "Att_Units_Id")));
        const std::string main = Trim(TextOf(o.value("db2", "MainSu_Units_Id")));
        if (!attached.empty())
            o.setText(o.text() + (arabicCell ? "غرفة مرفقة " : " Attached ") + attached);
        else if (!main.empty())
            o.setText(o.text() + (arabicCell ? "تابع للغرفة" : " Main room ") + main);
    });

    if (design) {
        // The designer runs on the user's machine: the browser gets a copy of the layout file.
        bool found = true;
        const fs::path file = ChooseReportFile(fs::path(m.FilesPath) / "Reports", layout, rlmSession, arabic, found);
        web::WebSession& s = web::session();
        const fs::path copy = s.folder() / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        s.download(copy, copy.filename().string());
        return;
    }
    DataFrTools().MyFrxShowShort(rep);
}

void PrintRep403(bool Design, std::int64_t BillId) {
    TRep403().Print(db::Currency::fromInt(BillId), Design);
}

void PrintRep467(bool Design, std::int64_t BillId) {
    TRep467().Print(db::Currency::fromInt(BillId), Design);
}
