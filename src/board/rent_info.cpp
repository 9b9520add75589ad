/*
 * Shows the state of one unit: the unit's prices, its open invoices, and the guest, amounts and
 * stay behind the selected invoice. OpenRentInfo checks the session and the permission, hands the
 * tile to the form, prepares it and shows it; the tile must be attached before the preparation,
 * because the invoice query is built from the tile's rents. The constructor creates the value
 * labels under string names, and ShowRentInfo fills them by the same names. Moving to another
 * invoice in the grid runs ShowRentInfo again, so the labels follow the current row of dbinvoices.
 */
#include "board/rent_info.h"

#include <cstdlib>

#include "board/form_helpers.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "session/balance_texts.h"
#include "session/bill_figures.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "session/stay_cost.h"
#include "shell/form_setup.h"

using db::Currency;

namespace {

// Serves both as the permission key and as the key the form is bound to, so the two stay in step.
constexpr const char* kRentInfoScreen = "RentInfo";

// Gives the English name of a list item in the current hotel, also in a right-to-left session. A
// null item yields an empty text without a lookup.
std::string listName(TUniMainModule& m, int list, const db::Variant& item) {
    if (item.isNull()) return {};
    return MainDLookup(m, "Lists", "Name_e", "(Hotel_ID = ?) and (List_Id = ?) and (Item_Id = ?)",
                       {m.CurrentHotelID, list, item})
        .toString();
}

}  // namespace

// Messages 29 and 30 carry an @ that ShowRentInfo replaces with the number of days.
TfrxentInfo::TfrxentInfo()
    : Fx("Fx", "frxentInfo",
         {{29, "Remained days No is @", "عدد الأيام المتبقية @"}, {30, "Extra days is @", "عدد الأيام الزائدة @"}}) {
    using web::tr;
    setCaption(tr("  Unit Status", "  حالة الوحدة"));
    setWidth(860);
    setLayout(web::Layout::Column, 8, 10);
    PTile.setLayout(web::Layout::Row, 0).setAlign("center");
    PTop.setLayout(web::Layout::Row, 10);
    PBottom.setLayout(web::Layout::Row, 10);
    for (web::GroupBox* g : {&gbRent, &gbGuest, &gbUnit, &gbSummary})
        g->setLayout(web::Layout::Column, 4, 8).setFlex(1);
    gbRent.setCaption(tr("Current Rent Information", "بيانات الإيجار الحالي"));
    gbGuest.setCaption(tr("Guest Info", "بيانات النزيل"));
    gbUnit.setCaption(tr("Units Info", "بيانات الوحدة"));
    gbSummary.setCaption(tr("Invoice Summary", "ملخص الفاتورة"));

    // The second argument is the key that Value() searches for, so a name changed here must change
    // in ShowRentInfo too, or the lookup throws.
    line(gbRent, "RateType", tr("Rate type :", "نوع الإيجار :"));
    line(gbRent, "Freq", tr("No. of days :", "عدد الأيام :"));
    line(gbRent, "DateIn", tr("Date in :", "تاريخ الدخول :"));
    line(gbRent, "TimeIn", tr("Time in :", "وقت الدخول :"));
    line(gbRent, "DateOut", tr("Date out :", "تاريخ الخروج :"));
    line(gbRent, "TimeOut", tr("Time out :", "وقت الخروج :"));
    line(gbRent, "Rate", tr("Period cost :", "تكلفة المدة :"));
    line(gbRent, "ExtraDay", tr("Extra day charge :", "تكلفة اليوم الإضافي :"));
    line(gbRent, "ActualDays", tr("Actual Days :", "الأيام الفعلية :"));
    // No caption here, because the value is a whole sentence that already says whether days remain
    // or are extra.
    line(gbRent, "DaysLeft", "");
    line(gbGuest, "Guest", tr("Guest :", "النزيل :"));
    line(gbGuest, "Phone1", tr("Telephone 1 :", "هاتف 1 :"));
    line(gbGuest, "Phone2", tr("Telephone 2 :", "هاتف 2 :"));
    line(gbGuest, "Phone3", tr("Telephone 3 :", "هاتف 3 :"));
    line(gbGuest, "IdType", tr("ID card type :", "نوع الهوية :"));
    line(gbGuest, "IdNumber", tr("ID number :", "رقم الهوية :"));
    line(gbGuest, "Nationality", tr("Nationality :", "الجنسية :"));
    line(gbUnit, "UnitType", tr("Type :", "النوع :"));
    line(gbUnit, "DayRate", tr("Daily price :", "سعر اليوم :"));
    line(gbUnit, "WeekRate", tr("Weekly price :", "سعر الأسبوع :"));
    line(gbUnit, "MonthRate", tr("Monthly price :", "سعر الشهر :"));
    line(gbSummary, "Invoice", tr("Invoice no. :", "رقم الفاتورة :"));
    line(gbSummary, "RentalCost", tr("Rental cost :", "تكلفة الإيجار :"));
    line(gbSummary, "Services", tr("Services :", "الخدمات :"));
    line(gbSummary, "TotalCost", tr("Total cost :", "إجمالي التكلفة :"));
    line(gbSummary, "Credits", tr("Credits :", "المسدد :"));
    line(gbSummary, "Dues", tr("Dues :", "المتبقي :"));
    line(gbSummary, "InsuranceDues", tr("Insurance dues :", "مستحقات التأمين :"));

    pnlInvoices.setLayout(web::Layout::Column, 4);
    grdInvoices.setVisibleRows(4);
    grdInvoices.addColumn("Bill_date", tr("Date", "التاريخ"), 100).setFormat(web::fmt::date());
    grdInvoices.addColumn("Bill_id", tr("Invoice", "الفاتورة"), 90).setFormat(web::fmt::plain());
    grdInvoices.addColumn("Cust_name", tr("Customer", "النزيل"), 220);
    grdInvoices.addColumn("Total_Cost", tr("Cost", "التكلفة"), 100).setFormat(web::fmt::money());
    grdInvoices.addColumn("Credits", tr("Credits", "المسدد"), 100).setFormat(web::fmt::money());
    grdInvoices.addColumn("FinalDues", tr("Dues", "المتبقي"), 100).setFormat(web::fmt::money());
    grdInvoices.addColumn("RentedCapacity", tr("No Person", "عدد الأفراد"), 80);
    grdInvoices.setDataSet(dbinvoices);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setCancel(true).setWidth(104);
    SetupForm(*this, {&Fx});
    // The grid and the labels are tied together only through this event: a change of row refills
    // the labels for that invoice.
    dbinvoices.afterScroll = [this](web::DataSet&) { ShowRentInfo(); };
    btnOk.onClick = [this] { close(web::mrOk); };
}

// Builds one caption and value pair in its own row panel and registers the value label in values_
// under the bare name. The component names are derived from it: "Freq" gives PFreq, lblFreqCap and
// xFreq.
web::Label& TfrxentInfo::line(web::GroupBox& box, const std::string& name, std::string caption) {
    auto& row = box.add<web::Panel>("P" + name).setLayout(web::Layout::Row, 6);
    web::Label& cap = row.add<web::Label>("lbl" + name + "Cap").setCaption(std::move(caption)).setWidth(150);
    // This caption is kept because its wording changes with the rate type; ShowRentInfo
    // dereferences the pointer, so the "Freq" line has to exist.
    if (name == "Freq") freqCaption_ = &cap;
    web::Label& value = row.add<web::Label>("x" + name).setBold(true);
    values_.emplace_back(name, &value);
    return value;
}

// Searches the registered labels in order and throws on an unknown name, so a mistyped name shows
// up as an error instead of a label that stays blank.
web::Label& TfrxentInfo::Value(const std::string& name) {
    for (auto& [n, label] : values_)
        if (n == name) return *label;
    throw std::out_of_range("no value label " + name);
}

void TfrxentInfo::AttachInfoTile(const TVireltanUnit& source) {
    InfoTile.Data = source.Data;
    InfoTile.GX = InfoTile.GY = 0;
    // A tile without rents is not drawn, but its data is still taken over for the queries that
    // follow.
    if (!InfoTile.Data.Rents.empty()) InfoTile.Draw(false);
}

// The invoices are listed first, since ShowRentInfo reads the current row of that list. A failure
// is shown to the operator and goes no further, so OpenRentInfo still shows the form.
void TfrxentInfo::PrepareRentInfo() {
    try {
        ListUnitInvoices();
        // The grid appears from two invoices on; with a single one there is nothing to choose
        // between.
        pnlInvoices.setVisible(dbinvoices.active() && dbinvoices.recordCount() >= 2);
        ShowRentInfo();
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
}

// Lists the tile's bills that are not checked out, newest first. The left join keeps a bill whose
// customer record is missing, and RentedCapacity is the largest value among the bill's rows in
// Bills_b.
void TfrxentInfo::ListUnitInvoices() {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    std::string sql =
        "SELECT Bills_a.*, Customers.Cust_name, (Bills_a.Total_Cost - Bills_a.Credits) AS FinalDues, "
        "(SELECT MAX(RentedCapacity) FROM Bills_b WHERE Bills_b.Hotel_id = Bills_a.Hotel_id AND "
        "Bills_b.Bill_id = Bills_a.Bill_id) AS RentedCapacity "
        "FROM Bills_a LEFT JOIN Customers ON (Bills_a.Cust_id = Customers.Cust_id) AND "
        "(Customers.Hotel_ID = Bills_a.Hotel_ID) WHERE (Bills_a.Hotel_ID = ?) AND (Bills_a.Checked_out = 0) AND "
        "Bills_a.Bill_id IN (0";
    // The hotel comes first because its placeholder precedes the IN list; the bill numbers must
    // follow in the order their placeholders are added.
    db::Params params{hotel};
    // The list starts with a literal 0, so the SQL stays valid when no rent has a bill. Rents with
    // bills 0, 512 and 513 give IN (0, ?, ?) with the hotel, 512 and 513 as parameters.
    for (const auto& e : InfoTile.Data.Rents) {
        if (e.BillId <= Currency()) continue;
        sql += ", ?";
        params.emplace_back(e.BillId);
    }
    sql += ") ORDER BY Bills_a.Bill_date DESC";
    OpenMainDataSet(m, dbinvoices, "ListInvoices", sql, params);
}

// Takes just the bill number from the grid row and finds the matching rent entry in the tile,
// which supplies the amounts and the stay. With no current invoice, or a bill the tile does not
// hold, it returns before touching a label.
void TfrxentInfo::ShowRentInfo() {
    if (!dbinvoices.active() || dbinvoices.isEmpty()) return;
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    const Currency bill = dbinvoices.field("Bill_id").toCurrency();
    const int index = InfoTile.IndexOfBill(bill);
    if (index < 0) return;
    const board::TRentEntry& e = InfoTile.Data.Rents[static_cast<std::size_t>(index)];

    // Guest.
    db::Connection* conn = m.Conn.Connection();
    if (conn) {
        db::Recordset c =
            conn->query("SELECT * FROM Customers WHERE (Hotel_Id = ?) AND Cust_id = ?", {hotel, e.CustId});
        // A customer that is not found gives empty texts, which clears what an earlier invoice
        // left in the labels.
        auto text = [&](const char* f) { return c.empty() ? std::string() : FieldAsTextSafe2(c.field(f)); };
        Value("Guest").setCaption(text("Cust_name"));
        Value("Phone1").setCaption(text("Phone_1"));
        Value("Phone2").setCaption(text("Phone_2"));
        Value("Phone3").setCaption(text("Phone_3"));
        Value("IdNumber").setCaption(text("ID_number"));
        Value("IdType").setCaption(c.empty() ? std::string() : listName(m, 4, c.field("ID_type")));
        Value("Nationality").setCaption(c.empty() ? std::string() : listName(m, 3, c.field("National_id")));
    }

    // Unit, always by its English names.
    Value("UnitType").setCaption(InfoTile.Data.Unit.UnitTypeE);
    Value("DayRate").setCaption(web::fmt::moneyText(InfoTile.Data.Unit.RateDay));
    Value("WeekRate").setCaption(web::fmt::moneyText(InfoTile.Data.Unit.RateWeek));
    Value("MonthRate").setCaption(web::fmt::moneyText(InfoTile.Data.Unit.RateMonth));

    // Invoice.
    Value("Invoice").setCaption(e.BillId.toString(0));
    // These amounts come from the tile's rent entry, while the grid reads its own from Bills_a;
    // the insurance balance below is asked for by bill number.
    Value("RentalCost").setCaption(web::fmt::moneyText(e.TotalB));
    Value("Services").setCaption(web::fmt::moneyText(e.TotalC));
    Value("TotalCost").setCaption(web::fmt::moneyText(e.TotalA));
    Value("Credits").setCaption(web::fmt::moneyText(e.Credits));
    Value("Dues").setCaption(web::fmt::moneyText(e.Dues));
    Value("InsuranceDues").setCaption(InsuranceBalanceText(m, e.BillId));

    // The stay.
    static const char* const kTypes[][4] = {{"Daily", "يومى", "No. of days :", "عدد الأيام :"},
                                            {"Weekly", "أسبوعى", "No. of weeks :", "عدد الأسابيع :"},
                                            {"Monthly", "شهرى", "No. of months :", "عدد الشهور :"},
                                            {"annual", "سنوى", "No. of years :", "عدد السنوات :"}};
    // The rate type is the row index into kTypes, so the test keeps the access within its four
    // rows. Type 1 in an English session shows "Weekly" and changes the count's caption to "No. of
    // weeks :".
    if (e.RateType >= 0 && e.RateType <= 3) {
        const auto& t = kTypes[e.RateType];
        Value("RateType").setCaption(m.IsRTL ? t[1] : t[0]);
        freqCaption_->setCaption(m.IsRTL ? t[3] : t[2]);
    }
    Value("Freq").setCaption(std::to_string(e.Freq));
    Value("DateIn").setCaption(DateIntToDashText(m, e.DateIn));
    Value("DateOut").setCaption(DateIntToDashText(m, e.DateOut));
    Value("TimeIn").setCaption(TimeIntToSessionText(m, e.TimeIn));
    Value("TimeOut").setCaption(TimeIntToSessionText(m, e.TimeOut));
    // The rates read as the prices the hotel types, as the rent form shows them.
    const TStayPricing pricing = SessionStayPricing(m);
    Value("Rate").setCaption(web::fmt::moneyText(StayPrice(pricing, e.Rate)));
    Value("ExtraDay").setCaption(web::fmt::moneyText(StayPrice(pricing, e.RateExtraDay)));

    // Days stayed so far against the booked period.
    const int today = TodayDateInt(), now = NowTimeInt();
    const TFirstLastDay firstLast = GetBillRowFirstLastDay(m, e.RowId, hotel, e.BillId);
    TStayRow s;
    s.Rate_type = e.RateType;
    s.Rate = e.Rate;
    s.Freq = e.Freq;
    s.Rate_Extra_Day = e.RateExtraDay;
    s.Rate_Decreased_Day = e.RateDecreasedDay;
    s.Date_in = e.DateIn;
    s.Time_in = e.TimeIn;
    // The stay is calculated as if the guest left now, not on the booked e.DateOut shown above;
    // that is what makes the result the days stayed so far.
    s.Date_out = today;
    s.Time_out = now;
    // A rent entry without a positive row id is calculated as row 1.
    s.Row_id = e.RowId > 0 ? e.RowId : 1;
    s.Calc_First_Day = firstLast.CalcFirstDay;
    s.Calc_First_Day_Amount = firstLast.CalcFirstDayAmount;
    s.Calc_last_Day = firstLast.CalcLastDay;
    s.Calc_Last_Day_Amount = firstLast.CalcLastDayAmount;
    s.LastDayPaid = IsOverLapDayPaid(m, hotel, e.RowId, e.BillId, today, now).LastDayPaid();
    // Needs the whole row filled in first. Just the day counts of the result are used here; the
    // rental cost shown comes from the tile.
    const TStayCost cost = CalcBillsbCost(m, hotel, e.BillId, s);
    Value("ActualDays").setCaption(std::to_string(cost.DaysCount));
    // The sign of ExtraDays picks the message and the number is shown without it: -3 reads
    // "Remained days No is 3", 2 reads "Extra days is 2", and 0 leaves the label empty.
    std::string left;
    if (cost.ExtraDays < 0) left = Fx.GetItem(29);
    if (cost.ExtraDays > 0) left = Fx.GetItem(30);
    if (auto at = left.find('@'); at != std::string::npos)
        left.replace(at, 1, std::to_string(std::abs(cost.ExtraDays)));
    Value("DaysLeft").setCaption(left);
}

// Without a logged-in user it returns silently, whereas a missing permission is told to the
// operator.
void OpenRentInfo(const TVireltanUnit& tile) {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0) return;
    if (!m->CheckPermission(kRentInfoScreen, kActionOpen)) {
        web::showError(web::tr("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة"));
        return;
    }
    auto& f = web::session().instance<TfrxentInfo>();
    f.bindScreen(kRentInfoScreen);
    f.AttachInfoTile(tile);
    f.PrepareRentInfo();
    f.show();
}
