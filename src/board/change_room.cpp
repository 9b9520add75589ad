/*
 * Runs the dialog that moves a guest from the unit of an open stay to a vacant one. OpenChangeRoom
 * empties the form, shows it and calls LoadChangeRoom, which fills two records: Current, the stay
 * as it stands, and New, the row that is to follow it. The edit handlers change New and recompute
 * its cost, and showNew writes New back into the boxes, so the record and not the screen is the
 * state that counts. OkClick takes the boxes into New once more, has the move checked and
 * confirmed, saves it, and then refreshes both units, opens a voucher for any balance and sends
 * the notices.
 */
#include "board/change_room.h"

#include <cstdio>

#include "board/master_layout.h"
#include "board/unit_picker.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_outlay.h"
#include "foundation/boxes.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/amount_bounds.h"
#include "session/bill_figures.h"
#include "session/guarded_data.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

using db::Currency;

namespace {

// One key serves the open permission in OpenChangeRoom, the edit permission in OkClick and the
// screen binding, so all three must go on using the same text.
constexpr const char* kChangeRoomScreen = "Change_Room";

std::string iconOf(int imageId) {
    // A unit type without an image gives an empty address, which leaves the picture blank.
    // Otherwise the number is padded to two digits: 7 gives Room_07.ico and 12 gives Room_12.ico.
    if (imageId <= 0) return {};
    char icon[64];
    std::snprintf(icon, sizeof icon, "files/Graphics/Large/Room_%02d.ico", imageId);
    return icon;
}

std::string timeText(int hhmm) {
    return TimeIntToSessionText(UniMainModule(), hhmm);
}

// A date with its twin on the other calendar.
std::string datesText(int date) {
    const bool arabic = UniMainModule().IsRTL;
    return DateIntToDashText(date, arabic) + "  " + DateIntToDashText(SwitchCalendarDate(date), arabic);
}

// Digits only; anything else reads as 0.
int intOf(const std::string& text) {
    const std::string t = Trim(text);
    // More than six characters also read as 0, which keeps std::stoi within the range of int. So
    // "12" gives 12, while "-3", "1.5" and "1234567" give 0.
    if (t.empty() || t.size() > 6) return 0;
    for (char ch : t)
        if (ch < '0' || ch > '9') return 0;
    return std::stoi(t);
}

// Text that does not parse as an amount counts as zero and raises no error, so an amount box left
// empty adds nothing.
Currency moneyOf(const std::string& text) {
    const auto v = Currency::parse(Trim(text));
    return v ? *v : Currency();
}

// Which caption of a holder goes with a rate type: 0..2 from the base id, 3 from its own id.
int captionId(int rateType, int base, int yearly) {
    // The yearly captions were given numbers outside the runs of three, hence their own argument.
    // With base 25 and yearly 31, rate type 1 gives 26 (Weekly) and 3 gives 31; a type outside 0
    // to 3 falls back to the base, the daily caption.
    return rateType == 3 ? yearly : base + (rateType >= 0 && rateType <= 2 ? rateType : 0);
}

}  // namespace

TChangeRoom::TChangeRoom()
    : Fx("Fx", "ChangeRoom",
         {{1, "Name_e", "Name_a"},
          {2, "No. of days :", "عدد الأيام :"},
          {3, "No. of weeks :", "عدد الأسابيع :"},
          {4, "No. of months :", "عدد الشهور :"},
          {29, "No. of years :", "عدد السنوات :"},
          {5, "Day rate :", "تكلفة اليوم :"},
          {6, "Week rate :", "تكلفة الأسبوع :"},
          {7, "Month rate :", "تكلفة الشهر :"},
          {30, "Year rate :", "تكلفة السنة :"},
          {25, "Daily", "يومى"},
          {26, "Weekly", "أسبوعى"},
          {27, "Monthly", "شهرى"},
          {31, "Yearly :", "سنوي :"},
          {8, "Please choose room.", "من فضلك اختر الغرفة."},
          {15, "Attempt to transfer the guest to the new unit.", "سيتم نقل النزيل إلى الوحدة الجديدة."}}) {
    using web::tr;
    setCaption(tr("  Change room", "  تغيير غرفة"));
    setWidth(900);
    setLayout(web::Layout::Column, 8, 10);

    gbCurrent.setCaption(tr("Currently rented unit", "الوحدة المؤجرة حاليا")).setLayout(web::Layout::Column, 6, 8);
    gbNew.setCaption(tr("New rented unit", "الوحدة الجديدة")).setLayout(web::Layout::Column, 6, 8);
    for (web::Panel* p : {&PCur1, &PCur2, &PCur3, &PCur4, &PNew1, &PNew2, &PNew3, &PNew4, &Buttons})
        p->setLayout(web::Layout::Row, 8);
    Img1.setSize(48, 48);
    Img2.setSize(48, 48);
    // These boxes only mirror Current and New. What the operator may change on the new row is the
    // unit, the days, the two rates and the check boxes.
    for (web::Edit* e : {&xBill_id,        &xCustName, &xUnit_id,  &xUnitType,  &xRate_Type, &xFreq,   &xRate,
                         &xRate_Extra_Day, &xDate_in,  &xTime_in,  &xDate_out,  &xTime_out,  &lActual, &lCost1,
                         &xUnitType2,      &xDate_in2, &xTime_in2, &xDate_out2, &xTime_out2, &lCost2})
        e->setReadOnly(true);
    xBill_id.setLabel(tr("Invoice no.", "رقم الفاتورة")).setWidth(100);
    xCustName.setLabel(tr("Guest", "النزيل")).setWidth(220);
    xUnit_id.setLabel(tr("Unit", "الوحدة")).setWidth(90);
    xUnitType.setLabel(tr("Unit type", "نوع الوحدة")).setWidth(160);
    xRate_Type.setLabel(tr("Rate type", "نوع الإيجار")).setWidth(110);
    xFreq.setWidth(100);
    xRate.setWidth(110);
    xRate_Extra_Day.setLabel(tr("Extra Day Charge", "قيمة اليوم الاضافى")).setWidth(130);
    xDate_in.setLabel(tr("Date in", "تاريخ الدخول")).setWidth(190);
    xTime_in.setLabel(tr("Time in", "وقت الدخول")).setWidth(90);
    xDate_out.setLabel(tr("Date out", "تاريخ الخروج")).setWidth(190);
    xTime_out.setLabel(tr("Time out", "وقت الخروج")).setWidth(90);
    lActual.setLabel(tr("Actual Days :", "الأيام الفعلية :")).setWidth(90);
    lCost1.setLabel(tr("Cost", "التكلفة")).setWidth(110);
    chCalc_last_Day.setCaption(tr("Calc Last Day ", "احتساب اليوم الأخير"));
    // Hidden, yet OkClick still reads it: LoadChangeRoom empties the text and moneyOf turns that
    // into zero. The first day's amount box below works the same way.
    xCalc_Last_Day_Amount.setKeyChars("-.0123456789").setVisible(false);

    xUnitID2.setLabel(tr("New unit", "الوحدة الجديدة")).setEditable(true).setWidth(220);
    btnPickUnit.setCaption(".....").setHint(tr("Select Unit", "اختيار وحدة"));
    ChChangeAllSuite.setCaption(tr("Change whole suit", "تغيير الجناح بالكامل"));
    xUnitType2.setLabel(tr("Unit type", "نوع الوحدة")).setWidth(160);
    xRate_Type2.setLabel(tr("Rate type", "نوع الإيجار")).setWidth(120);
    xFreq2.setKeyFilter(web::KeyFilter::Digits).setWidth(100);
    AmountBox(xRate2).setDecimals(2).setWidth(110);
    AmountBox(xRate_Extra_Day2).setLabel(tr("Extra Day Charge", "قيمة اليوم الاضافى")).setDecimals(2).setWidth(130);
    xDate_in2.setLabel(tr("Date in", "تاريخ الدخول")).setWidth(190);
    xTime_in2.setLabel(tr("Time in", "وقت الدخول")).setWidth(90);
    xDate_out2.setLabel(tr("Date out", "تاريخ الخروج")).setWidth(190);
    xTime_out2.setLabel(tr("Time out", "وقت الخروج")).setWidth(90);
    lCost2.setLabel(tr("Cost", "التكلفة")).setWidth(110);
    chCalc_First_Day.setCaption(tr("Calc First Day ", "احتساب اليوم الأول"));
    xCalc_First_Day_Amount.setKeyChars("-.0123456789").setVisible(false);

    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setCancel(true);

    ReportChangesAtOnce({&xUnitID2, &xRate_Type2, &ChChangeAllSuite});
    xUnitID2.onChange = [this] { UnitExit(false); };
    xFreq2.onExit = [this] { FreqExit(); };
    xRate2.onExit = [this] { RateExit(); };
    xRate_Extra_Day2.onExit = [this] { ExtraDayExit(); };
    // The new row is always a day rental: another choice goes back to the first item.
    xRate_Type2.onChange = [this] {
        if (xRate_Type2.itemIndex() != 0) xRate_Type2.setItemIndex(0);
    };
    ChChangeAllSuite.onChange = [this] { FillUnits(ChChangeAllSuite.checked()); };
    btnPickUnit.onClick = [this] {
        static std::string picked;
        OpenSelectUnit(
            [this](TSelectUnit& f, int r) {
                // The picker answers later, when this form may have been closed already; its
                // choice is then dropped.
                if (r != web::mrOk || f.UnitId.empty() || !showing()) return;
                // A result of 0 does not settle by itself that the unit was found, so the selected
                // code is compared as well. A unit the list does not hold is put in as typed text.
                if (SelectComboByCode(xUnitID2, f.UnitId) == 0 && ComboSelectedCode(xUnitID2) != f.UnitId)
                    xUnitID2.setText(f.UnitId);
                UnitExit(false);
            },
            false, " Units.Status_id = 0", picked);
        // The picker fills its own list, so the units this stay may not take are removed there
        // too, once it is open.
        if (auto* picker = web::session().find<TSelectUnit>(); picker && picker->showing())
            dropTakenUnits(picker->cbUnits);
    };
    btnOk.onClick = [this] { OkClick(); };
    btnCancel.onClick = [this] { close(web::mrCancel); };
    SetupForm(*this, {&Fx});
}

// Both lists hold only units with Status_id 0. The suite list is limited to rows flagged
// Is_Suite_Unit and captions them by Attached_Unit_Id, while the code stays the row's own Unit_id.
// Every fill ends by dropping the taken units, so a switch of the check box cannot bring them
// back.
void TChangeRoom::FillUnits(bool suites) {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    if (suites)
        FillComboFromSqlLang(
            xUnitID2,
            "SELECT Units.Unit_id, Units.Attached_Unit_Id || ':' || UnitTypes.Name_a AS UnitName_a, "
            "Units.Attached_Unit_Id || ':' || UnitTypes.Name_e AS UnitName_e FROM Units INNER JOIN UnitTypes ON "
            "Units.Unit_type = UnitTypes.Unit_type WHERE Units.Is_Suite_Unit = 1 AND Units.Hotel_ID = ? AND "
            "UnitTypes.Hotel_ID = ? AND Units.Status_id = 0 ORDER BY Units.Unit_id",
            "Unit_id", "UnitName_a", "UnitName_e", false, {hotel, hotel});
    else
        FillComboFromSqlLang(xUnitID2, SelectUnitSql(false, " Units.Status_id = 0") + " ORDER BY Units.Unit_id",
                             "Unit_id", "UnitName_a", "UnitName_e", false, {hotel, hotel});
    dropTakenUnits(xUnitID2);
}

// The code is the part before the first colon: "101:Double" is matched as 101, and an item without
// a colon is matched whole. With no taken units the list is left untouched.
void TChangeRoom::dropTakenUnits(web::ComboBox& units) const {
    if (takenUnits_.empty()) return;
    std::vector<std::string> items;
    for (const std::string& item : units.items()) {
        const auto colon = item.find(':');
        if (!takenUnits_.contains(Trim(item.substr(0, colon)))) items.push_back(item);
    }
    units.setItems(std::move(items));
}

void TChangeRoom::LoadChangeRoom() {
    TUniMainModule& m = UniMainModule();
    xRate_Type2.setItems({m.IsRTL ? "0: يومى" : "0: Daily"});
    xRate_Type2.setItemIndex(0);
    // Cleared before the first fill, or the units taken for the previously shown stay would be
    // filtered out of this one's list.
    takenUnits_.clear();
    FillUnits(false);
    try {
        Current = LoadRoomChangeCurrent(m, BillId, RowId);
        New = NewRoomChangeRow(m, Current);
        takenUnits_ = RoomChangeTakenUnits(m, Current, New);
        // The second fill is needed because the taken units can be worked out only from Current
        // and New. The first one gives the box a list even when the load below it throws.
        FillUnits(false);
        chCalc_First_Day.setChecked(true);
        chCalc_last_Day.setChecked(
            DefaultCalcLastDay(DaySettingsOf(m.SetupData), Current, TodayDateInt(), NowTimeInt()));
        xCalc_Last_Day_Amount.setText("");
        xCalc_First_Day_Amount.setText("");
        xUnitID2.setItemIndex(-1);
        xUnitID2.setText("");
        // No unit is chosen yet, so the silent call keeps a refusal off the screen while it still
        // draws the new row.
        UnitExit(true);
        showCurrent();
    } catch (const web::UserError& e) {
        // Mostly a stay another desk closed since the board was drawn: the tile catches up.
        BoardUpdateUnitOfStay(BillId, RowId);
        web::showError(m.IsRTL ? e.arabic() : e.english());
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
}

// The three captions follow the stay's rate type: weekly (1) takes 26, 3 and 6, yearly (3) takes
// 31, 29 and 30. Both rates pass through StayPrice under the session's pricing, whereas the cost
// is shown as the record holds it.
void TChangeRoom::showCurrent() {
    const TRoomChangeCurrent& c = Current;
    Img1.setUrl(iconOf(c.ImageId));
    xBill_id.setText(c.Bill_id.toString(0));
    xCustName.setText(c.GuestName);
    xUnit_id.setText(c.Unit_id);
    xUnitType.setText(c.UnitTypeName);
    xRate_Type.setText(Fx.GetItem(captionId(c.Rate_type, 25, 31)));
    xFreq.setLabel(Fx.GetItem(captionId(c.Rate_type, 2, 29))).setText(std::to_string(c.Freq));
    const TStayPricing pricing = SessionStayPricing(UniMainModule());
    xRate.setLabel(Fx.GetItem(captionId(c.Rate_type, 5, 30))).setText(StayPrice(pricing, c.Rate).toString(2));
    xRate_Extra_Day.setText(StayPrice(pricing, c.Rate_extra_day).toString(2));
    xDate_in.setText(datesText(c.Date_in));
    xTime_in.setText(timeText(c.Time_in));
    xDate_out.setText(datesText(c.CloseDate));
    xTime_out.setText(timeText(c.CloseTime));
    lActual.setText(std::to_string(c.ActualDays));
    lCost1.setText(c.Cost.toString(2));
}

// Writes over the days and both rates, so a typed value that has not been taken into New is lost
// here. The captions are fixed at the daily ones because the new row is a day rental.
void TChangeRoom::showNew() {
    const TRoomChangeNew& n = New;
    Img2.setUrl(iconOf(n.ImageId));
    xUnitType2.setText(n.UnitTypeName);
    xFreq2.setLabel(Fx.GetItem(2)).setText(std::to_string(n.Freq));
    const TStayPricing pricing = SessionStayPricing(UniMainModule());
    xRate2.setLabel(Fx.GetItem(5)).setValue(StayPrice(pricing, n.Rate));
    xRate_Extra_Day2.setValue(StayPrice(pricing, n.Rate_Extra_day));
    xDate_in2.setText(datesText(n.Date_in));
    xTime_in2.setText(timeText(n.Time_in));
    xDate_out2.setText(datesText(n.Date_out));
    xTime_out2.setText(timeText(n.Time_out));
    lCost2.setText(n.Cost.toString(2));
}

// The box is editable: a selected item gives its whole text, otherwise the typed text counts. The
// index is checked against the present items because FillUnits replaces them.
std::string TChangeRoom::chosenUnitText() const {
    const int i = xUnitID2.itemIndex();
    const auto items = xUnitID2.items();
    if (i >= 0 && i < static_cast<int>(items.size())) return items[static_cast<std::size_t>(i)];
    return xUnitID2.text();
}

void TChangeRoom::UnitExit(bool silent) {
    TUniMainModule& m = UniMainModule();
    // Without a loaded stay there is nothing to compare the unit with.
    if (Current.Bill_id.isZero()) return;
    const auto refused = ChooseRoomChangeUnit(m, Current, New, chosenUnitText());
    // The row is drawn before a refusal is reported, since ShowErrorAbort does not come back and
    // the boxes would otherwise lag behind New.
    showNew();
    if (refused && !silent) ShowErrorAbort(m.IsRTL ? refused->Arabic : refused->English, refused->Focus);
}

void TChangeRoom::takeFreq() {
    TUniMainModule& m = UniMainModule();
    const int freq = intOf(xFreq2.text());
    // An unchanged count leaves the date out and the cost alone. On a change the date out is set
    // first, so that the cost is computed from the finished row.
    if (freq != New.Freq) {
        New.Freq = freq;
        ApplyRoomChangeDateOut(m, New);
        New.Cost = RoomChangeNewCost(m, Current, New);
    }
}

void TChangeRoom::takeRate() {
    TUniMainModule& m = UniMainModule();
    // The box shows a price that went through StayPrice, so it is not compared with New.Rate
    // directly; TypedStayRate turns it back into a rate with the present one at hand.
    const Currency rate = TypedStayRate(SessionStayPricing(m), xRate2.currency(), New.Rate);
    if (rate != New.Rate) {
        New.Rate = rate;
        // A rate of zero or less costs nothing and skips the calculation.
        New.Cost = rate > Currency() ? RoomChangeNewCost(m, Current, New) : Currency();
    }
}

void TChangeRoom::takeExtraDay() {
    TUniMainModule& m = UniMainModule();
    const Currency extra = TypedStayRate(SessionStayPricing(m), xRate_Extra_Day2.currency(), New.Rate_Extra_day);
    if (extra != New.Rate_Extra_day) {
        New.Rate_Extra_day = extra;
        New.Cost = RoomChangeNewCost(m, Current, New);
    }
}

// Redrawing after the take also tidies the text: "007" comes back as 7, and "abc" as 0.
void TChangeRoom::FreqExit() {
    takeFreq();
    showNew();
}

void TChangeRoom::RateExit() {
    takeRate();
    showNew();
}

void TChangeRoom::ExtraDayExit() {
    takeExtraDay();
    showNew();
}

void TChangeRoom::OkClick() {
    TUniMainModule& m = UniMainModule();
    // Asked again at saving, apart from the permission to open. The code below relies on
    // ShowErrorAbort leaving the method, as no return follows it.
    if (!m.CheckPermission(kChangeRoomScreen, kActionEdit))
        ShowErrorAbort(m.IsRTL ? kNoPermissionTextA : kNoPermissionText);
    // The board that opened the form may be behind: another desk closed or moved the stay since.
    if (Current.Bill_id.isZero())
        ShowErrorAbort(m.IsRTL ? "تم تسجيل مغادرة هذه الإقامة من قبل." : "This stay is checked out already.");
    // The boxes as they stand, whether or not the operator left them: each one read before the row is
    // shown again, which would put back what the others hold.
    takeFreq();
    takeRate();
    takeExtraDay();
    // Runs the unit choice again on the final text, and a refusal ends the save here. It comes
    // after the three takes because it redraws the row.
    UnitExit(false);
    // Set before CheckRoomChange, which is given New and must judge the row that will be saved.
    New.Calc_First_Day = chCalc_First_Day.checked();
    New.Calc_First_Day_Amount = moneyOf(xCalc_First_Day_Amount.text());
    if (auto refused = CheckRoomChange(m, Current, New,
                                       [](const std::string& question) { return web::ask(question) == web::mrYes; })) {
        if (refused->English.empty()) return;  // the clerk kept the reservation
        ShowErrorAbort(m.IsRTL ? refused->Arabic : refused->English, refused->Focus);
    }
    // Nothing has been saved up to here, so any answer but yes leaves the form open with its
    // values.
    if (web::ask(Fx.GetItem(15)) != web::mrYes) return;

    const TRoomChangeResult r =
        SaveRoomChange(m, Current, New, chCalc_last_Day.checked(), moneyOf(xCalc_Last_Day_Amount.text()));
    // A failed save keeps the form open, and neither the tiles nor the vouchers are touched.
    if (!r.Ok) {
        web::showError(m.IsRTL ? r.Arabic : r.English);
        return;
    }
    // What the later steps need is gathered while the form still holds this move, before the
    // callback runs and the form closes.
    const std::string oldUnit = Current.Unit_id;
    const std::string unitText = chosenUnitText();
    const TRoomChangeNotices notices = ComposeRoomChangeNotices(m, Current, New, unitText, xRate_Type2.text());
    if (OnUpdate) {
        // The callback takes one unit at a time, so it is called for the unit left and for the
        // unit entered.
        OnUpdate(db::Variant(oldUnit));
        OnUpdate(db::Variant(New.Unit_id));
    }
    const Currency bill = Current.Bill_id;
    close(web::mrOk);
    // The bill's balance picks the voucher: a total of 500 against credits of 300 opens a
    // collection, 300 against 500 an outlay, and equal sums open neither.
    if (r.Total > r.Credits)
        OpenVoucherCollect({}, 0, bill, {});
    else if (r.Credits > r.Total)
        OpenVoucherOutlay(0, bill, {});
    SendRoomChangeNotices(m, notices);
}

// Without a session, a logged in user or the permission to open, it returns without a message.
void OpenChangeRoom(int RowId, TChangeRoomCallback OnUpdate, Currency BillId) {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0) return;
    if (!m->CheckPermission(kChangeRoomScreen, kActionOpen)) return;
    auto& f = web::session().instance<TChangeRoom>();
    f.bindScreen(kChangeRoomScreen);
    f.RowId = RowId;
    f.BillId = BillId;
    f.OnUpdate = std::move(OnUpdate);
    // The session's form is used again, so the last move is wiped first. If the stay then cannot
    // be loaded, Bill_id remains zero, which stops UnitExit and makes OkClick refuse.
    f.Current = {};
    f.New = {};
    f.show();
    f.LoadChangeRoom();
}

VW_CATALOGUE_FORM(TChangeRoom, [] {
    TUniMainModule& m = UniMainModule();
    // The catalogue needs a real stay to show the form, so it takes the hotel's open one with the
    // lowest bill number. With none open, no form appears.
    db::Recordset rs = m.Conn.Connection()->query(
        "SELECT Bill_id, Row_id FROM Bills_b WHERE Hotel_ID = ? AND Checked_out = 0 ORDER BY Bill_id LIMIT 1",
        {m.CurrentHotelID});
    if (!rs.empty()) OpenChangeRoom(static_cast<int>(rs.field("Row_id").toInt()), {}, rs.field("Bill_id").toCurrency());
});

void RegisterChangeRoom() {
    SetUnitMenuAction("opChangeRoom", [](TVireltanUnit& tile, Currency bill) {
        // The menu gives a bill, but the form needs the stay's row, which is looked up among the
        // tile's rents. A bill the tile does not hold gives a negative index and opens nothing.
        const int entry = tile.IndexOfBill(bill);
        if (entry < 0) return;
        const int row = tile.Data.Rents[static_cast<std::size_t>(entry)].RowId;
        OpenChangeRoom(
            row, [](const db::Variant& unit) { BoardUpdateUnit(unit.toString()); }, bill);
    });
}
