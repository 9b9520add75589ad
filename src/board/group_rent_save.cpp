#include "board/group_rent_save.h"

#include <algorithm>
#include <set>

#include "board/rent_save.h"
#include "board/save_helpers.h"
#include "foundation/business_days.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/db/connection.h"
#include "platform/web/user_error.h"
#include "session/bill_figures.h"
#include "session/bill_statements.h"
#include "session/change_journal.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "session/settings.h"
#include "session/stay_cost.h"

using db::Currency;

namespace {

using board::connectionOf;
using board::kNoBill;

struct TGroupRentFailure {
    std::string English, Arabic;
};

[[noreturn]] void failGroupRent(std::string english, std::string arabic) {
    throw TGroupRentFailure{std::move(english), std::move(arabic)};
}

// A session-engine routine reports its failure through LastErrorMsg and a false answer.
[[noreturn]] void failGroupRentWithLastError(TUniMainModule& m, const std::string& english, const std::string& arabic) {
    const std::string why = m.LastErrorMsg.empty() ? std::string() : " (" + m.LastErrorMsg + ")";
    failGroupRent(english + why, arabic + why);
}

std::string withUnit(std::string text, const std::string& unit) {
    const auto at = text.find('@');
    if (at != std::string::npos) text.replace(at, 1, unit);
    return text;
}

int persons(const TunitCheck& u, int remaining) {
    if (u.CurrRenCapacity == 0) return std::min(remaining, u.UCapacityMax);
    const int free = u.UCapacityMax - u.CurrRenCapacity;
    return free <= 0 ? 0 : std::min(remaining, free);
}

std::optional<TGroupRentRefusal> groupRentRefusal(std::string english, std::string arabic) {
    return TGroupRentRefusal{std::move(english), std::move(arabic)};
}

// The rate bounds of a unit type: those of its first unit for the rate type (none for hourly).
std::optional<TGroupRentRefusal> rateOutOfBounds(TUniMainModule& m, const TGroupRentLine& line) {
    static const char* const kPeriods[] = {"day", "week", "month", "annual"};
    if (line.Rate_type < 0 || line.Rate_type > 3) return std::nullopt;
    const std::string period = kPeriods[line.Rate_type];
    const db::Recordset u = connectionOf(m).query(
        "SELECT Rate_" + period + ", RMax_" + period +
            " FROM Units WHERE Hotel_ID = ? AND Unit_type = ? AND Unit_id = (SELECT MIN(f.Unit_id) FROM Units f "
            "WHERE f.Hotel_ID = ? AND f.Unit_type = ?)",
        {m.CurrentHotelID, line.Unit_type, m.CurrentHotelID, line.Unit_type});
    if (u.empty()) return std::nullopt;
    const Currency least = FieldAsCurrSafe(u.value(0, 0));
    const Currency most = FieldAsCurrSafe(u.value(0, 1));
    // A maximum of 0 leaves the rate open above, as the availability searches read it.
    if (least <= Currency() || (line.Rate >= least && (most <= Currency() || line.Rate <= most))) return std::nullopt;
    auto bounds = [&](std::string text) {
        text.replace(text.find("@1"), 2, least.toString(2));
        text.replace(text.find("@2"), 2, most.toString(2));
        return text;
    };
    return groupRentRefusal(bounds("Stay [rate] out of range. Value must be between @1 and @2."),
                            bounds("تكلفة المدة غير صحيحة ، يجب أن تكون بين @1 و @2."));
}

// The unit list of a line: the search's picks, else the free units of its type over its period.
std::optional<TGroupRentRefusal> readUnitList(TUniMainModule& m, const TGroupRentLine& line, TunitsCheck& out) {
    out = line.Units;
    if (!out.unitCheck.empty()) return std::nullopt;
    std::string text;
    if (!CheckUnitsStatus(m, m.CurrentHotelID, line.Date_in, line.Time_in, line.Date_out, line.Time_out,
                          std::to_string(line.Unit_type), kNoBill, text))
        return groupRentRefusal("The free units could not be read. " + m.LastErrorMsg,
                                "تعذر قراءة الوحدات المتاحة. " + m.LastErrorMsg);
    if (!IsEmptyText(text)) out = ParseUnitsStatus(text);
    return std::nullopt;
}

// The stay row of one placed unit: the line's period, rate and periods with the hotel's taxes.
TRentRow unitRow(TUniMainModule& m, const TGroupRentHeader& h, const TGroupRentLine& line, const TGroupRentUnit& unit,
                 Currency mainBill, Currency mainRow) {
    TRentRow r = NewRentRow(m, unit.Unit_id);
    r.Cust_id = h.Cust_id;
    r.Date_in = line.Date_in;
    r.Date_inH = SwitchCalendarDate(line.Date_in);
    r.Time_in = line.Time_in;
    r.Rate_type = line.Rate_type;
    r.Freq = line.Freq;
    r.Rate = line.Rate;
    r.RentedCapacity = unit.Persons;
    r.SCTH_Capacity = unit.Persons;
    r.Main_Bill_id = mainBill;
    r.Main_Row_id = mainRow;
    RecalcRentTaxes(r);
    ApplyDateOut(m, r);
    ApplyExtraDayRates(r);
    r.Cost = RentRowCost(m, r);
    return r;
}

TBillsbValues stayValues(const TRentRow& r, Currency billId) {
    TBillsbValues v;
    v.HotelId = r.Hotel_id;
    v.UserId = r.User_id;
    v.MainBillId = r.Main_Bill_id;
    v.MainRowId = r.Main_Row_id;
    v.RentedCapacity = r.RentedCapacity;
    v.BillId = billId;
    v.CustId = r.Cust_id;
    v.RowId = 1;
    v.UnitId = r.Unit_id;
    v.DateIn = r.Date_in;
    v.TimeIn = r.Time_in;
    v.DateOut = r.Date_out;
    v.TimeOut = r.Time_out;
    v.Freq = r.Freq;
    v.RateType = r.Rate_type;
    v.Rate = r.Rate;
    v.Cost = r.Cost;
    v.RateExtraDay = r.Rate_Extra_day;
    v.RateDecreasedDay = r.Rate_Decreased_day;
    v.AddedTaxAmount = r.Added_Tax_amount;
    v.AddedTaxPerc = r.Added_Tax_Perc;
    v.AddedTaxAmount2 = r.Added_Tax_amount2;
    v.AddedTaxPerc2 = r.Added_Tax_Perc2;
    v.TaxBaladyAmount = r.Tax_Balady_amount;
    v.TaxBaladyPerc = r.Tax_Balady_Perc;
    v.SCTH_Capacity = v.SCTH_totalAdults = v.SCTH_totalGuests = r.RentedCapacity;
    return v;
}

// The unit must still be in service and free for the line's period, as committed by now.
void recheckUnit(TUniMainModule& m, db::Connection& conn, const TGroupRentLine& line, const TGroupRentUnit& unit) {
    const int hotel = m.CurrentHotelID;
    const db::Recordset u = conn.query("SELECT Status_id, UCapacityMax FROM Units WHERE Hotel_ID = ? AND Unit_id = ?",
                                       {hotel, unit.Unit_id});
    if (u.empty() || FieldAsIntSafe(u.value(0, 0)) == 4)
        failGroupRent(withUnit("The unit @ is out of service.", unit.Unit_id),
                      withUnit("الوحدة @ خارج الخدمة.", unit.Unit_id));
    int rented = 0, reserved = 0;
    const int code = CheckUnitStatus(m, hotel, line.Date_in, line.Time_in, line.Date_out, line.Time_out, unit.Unit_id,
                                     rented, reserved, Currency(), false);
    if (code == uaCheckFailed)
        failGroupRentWithLastError(m, withUnit("The unit @ could not be checked.", unit.Unit_id),
                                   withUnit("تعذر التحقق من الوحدة @.", unit.Unit_id));
    const bool single = m.SetupData.RoomHasSingleBillCustomer;
    if (code == uaFullByRents || (single && (code == uaPartlyRented || rented > 0)) ||
        (!single && rented + unit.Persons > FieldAsIntSafe(u.value(0, 1))))
        failGroupRent(withUnit("The unit @ was just taken by another check-in.", unit.Unit_id),
                      withUnit("الوحدة @ تم تأجيرها للتو من مستخدم آخر.", unit.Unit_id));
}

Currency nextMainBill(db::Connection& conn, int hotel) {
    // Bills of a group header that is gone keep their number: a new group never takes it.
    const Currency a = FieldAsCurrSafe(
        conn.scalar("SELECT COALESCE(MAX(Main_Bill_id), 0) FROM Bills_AMainGroups WHERE Hotel_ID = ?", {hotel}));
    const Currency b =
        FieldAsCurrSafe(conn.scalar("SELECT COALESCE(MAX(Main_Bill_id), 0) FROM Bills_a WHERE Hotel_ID = ?", {hotel}));
    return Currency::fromInt(std::max(a, b).truncated() + 1);
}

}  // namespace

std::vector<TGroupRentUnit> PlaceGroupUnits(const TunitsCheck& list, int units, int wanted, bool single,
                                            const std::function<bool(const std::string& unitId)>& raiseToMax) {
    std::vector<TGroupRentUnit> out;
    if (single) {
        for (const TunitCheck& u : list.unitCheck) {
            if (units <= 0) break;
            // A unit shared with anyone, rented or reserved, is not the group's to take whole.
            if (u.UnitStatus != uaFree || u.CurrRenCapacity > 0 || u.CurrResCapacity > 0) continue;
            out.push_back({u.Unit_id, std::max(1, u.RequiredCapacity)});
            --units;
        }
        return out;
    }
    int remaining = wanted;
    auto take = [&](const TunitCheck& u) {
        const int p = persons(u, remaining);
        if (p <= 0) return;
        out.push_back({u.Unit_id, p});
        remaining -= p;
    };
    for (const TunitCheck& u : list.unitCheck) {
        if (remaining <= 0) break;
        if (u.UnitStatus == uaFree) take(u);
    }
    for (const TunitCheck& u : list.unitCheck) {
        if (remaining <= 0) break;
        if ((u.UnitStatus == uaPartlyRented || u.UnitStatus == uaPartlyReserved) && raiseToMax && raiseToMax(u.Unit_id))
            take(u);
    }
    return out;
}

void ApplyGroupLineRules(TUniMainModule& m, TGroupRentLine& line) {
    line.Rate_Extra_day = line.Rate_Decreased_day = DailyRateFromPeriod(line.Rate_type, line.Rate);
    if (line.Date_in <= 0) return;
    const TDaySettings day = DaySettingsOf(m.SetupData);
    const TCheckOutMoment out =
        RentCheckOutDateTime(day, RentEndDate(day, line.Rate_type, line.Freq, line.Date_in, line.Time_in));
    line.Date_out = out.Date;
    line.Time_out = out.Time;
}

std::optional<TGroupRentRefusal> PlanGroupRent(TUniMainModule& m, const TGroupRentHeader& header,
                                               std::vector<TGroupRentLine>& lines,
                                               const std::function<bool(const std::string& unitId)>& raiseToMax) {
    const int hotel = m.CurrentHotelID;
    const bool single = m.SetupData.RoomHasSingleBillCustomer;
    if (header.Cust_id.isZero()) return groupRentRefusal("Incorrect Customer name", "اسم العميل غير صحيح");
    if (MainDLookup(m, "Customers", "Is_blocked", "(Hotel_ID = ?) and Cust_id = ?", {hotel, header.Cust_id}).toBool())
        return groupRentRefusal("The specified guest is blocked.", "العميل المحدد موقوف ولايمكن التأجير له.");
    if (lines.empty()) return groupRentRefusal("No selected data", "لا يوجد بيانات مختارة");
    std::set<std::string> taken;
    for (TGroupRentLine& line : lines) {
        if (line.Date_in < 1) return groupRentRefusal("Incorrect check-in date.", "تاريخ الدخول غير صحيح.");
        if (line.Date_in > TodayDateInt())
            return groupRentRefusal("Future rent is not avalable", "لا يمكن عمل تاجير مستقبلى ");
        ApplyGroupLineRules(m, line);
        if (line.Date_out < 1) return groupRentRefusal("Incorrect [date out].", "تاريخ الخروج غير صحيح.");
        if (line.Freq < 1) return groupRentRefusal("Incorrect duration of the stay.", "مدة الإقامة غير صحيحة.");
        if (line.Rate < Currency()) return groupRentRefusal("Incorrect stay charge.", "تكلفة الإقامة غير صحيحة.");
        if (auto r = rateOutOfBounds(m, line)) return r;
        if ((single ? line.RequiredRentedUnits : line.RequiredRentedCapacity) < 1)
            return groupRentRefusal("No selected data", "لا يوجد بيانات مختارة");

        TunitsCheck list;
        if (auto r = readUnitList(m, line, list)) return r;
        // A unit serves one line only, and only a unit of the line's own type.
        std::erase_if(list.unitCheck, [&](const TunitCheck& u) {
            return taken.contains(UpperCaseAscii(u.Unit_id)) || (u.Unit_type != 0 && u.Unit_type != line.Unit_type);
        });
        line.Placed = PlaceGroupUnits(list, line.RequiredRentedUnits, line.RequiredRentedCapacity, single, raiseToMax);
        int placedPersons = 0;
        for (const TGroupRentUnit& u : line.Placed) {
            taken.insert(UpperCaseAscii(u.Unit_id));
            placedPersons += u.Persons;
        }
        const bool short_ = single ? static_cast<int>(line.Placed.size()) < line.RequiredRentedUnits
                                   : placedPersons < line.RequiredRentedCapacity;
        if (short_) {
            const std::string type = std::to_string(line.Unit_type);
            return groupRentRefusal("Not enough free units of the unit type " + type + " for the group.",
                                    "لا توجد وحدات متاحة كافية من نوع الوحدة " + type + " للمجموعة.");
        }
    }
    return std::nullopt;
}

void UpdateGroupTotals(TUniMainModule& m, Currency mainBillId) {
    const int hotel = m.CurrentHotelID;
    const TAppSetupDataRec& s = m.SetupData;
    db::Connection& conn = connectionOf(m);
    const Currency total = FieldAsCurrSafe(
        conn.scalar("SELECT COALESCE(SUM(Rate * Freq), 0) FROM Bills_b WHERE Hotel_ID = ? AND Main_Bill_id = ?",
                    {hotel, mainBillId}));
    const Currency vat = PercentOf(s.Taxpercentage, total);
    const Currency balady = PercentOf(s.TaxbaladyPercent, total);
    const Currency grand = RoundTotal(TotalRoundingOf(s), total + vat + balady);
    conn.exec(
        "UPDATE Bills_AMainGroups SET Added_Tax_amount = ?, Added_Tax_Perc = ?, Total_Cost = ?, Tax_Balady_amount = ?, "
        "Tax_Balady_Perc = ? WHERE Hotel_ID = ? AND Main_Bill_id = ?",
        {vat, s.Taxpercentage, grand, balady, s.TaxbaladyPercent, hotel, mainBillId});
}

TGroupRentSaveResult SaveGroupRent(TUniMainModule& m, const TGroupRentHeader& header,
                                   const std::vector<TGroupRentLine>& lines) {
    TGroupRentSaveResult result;
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    const int today = TodayDateInt();
    const int now = NowTimeInt();
    try {
        db::Connection& conn = connectionOf(m);
        db::Transaction tx(conn);
        // The lines journalled below are marked undone unless the whole of it is committed.
        TJournalUnit journal;
        LockHotelForNumbers(conn, hotel);

        Currency mainBill = header.Main_Bill_id;
        if (mainBill.isZero()) {
            if (lines.empty()) failGroupRent("No selected data", "لا يوجد بيانات مختارة");
            mainBill = nextMainBill(conn, hotel);
            const TGroupRentLine& first = lines.front();
            int units = 0, persons = 0;
            for (const TGroupRentLine& l : lines) {
                units += static_cast<int>(l.Placed.size());
                for (const TGroupRentUnit& u : l.Placed) persons += u.Persons;
            }
            const Currency day = DailyRateFromPeriod(header.Rate_type, Currency());
            conn.exec(
                "INSERT INTO Bills_AMainGroups (Hotel_id, Main_Bill_id, Bill_date, Bill_dateH, Bill_time, Cust_id, "
                "Freq, "
                "Rate, Rate_type, Date_in, Date_inH, Date_out, Date_outH, Time_in, Time_out, Total_Cost, Credits, "
                "GrVoucher_id, Rate_Extra_day, Rate_Decreased_day, RequiredRentedCapacity, RequiredRentedUnits, "
                "Remarks, "
                "User_id, Added_Tax_amount, Added_Tax_Perc, Tax_Balady_amount, Tax_Balady_Perc) VALUES (?, ?, ?, ?, ?, "
                "?, ?, 0, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0)",
                {hotel,
                 mainBill,
                 today,
                 SwitchCalendarDate(today),
                 now,
                 header.Cust_id,
                 header.Freq,
                 header.Rate_type,
                 first.Date_in,
                 SwitchCalendarDate(first.Date_in),
                 first.Date_out,
                 SwitchCalendarDate(first.Date_out),
                 first.Time_in,
                 first.Time_out,
                 header.Credits,
                 day,
                 day,
                 persons,
                 units,
                 header.Remarks,
                 user});
        } else if (FieldAsIntSafe(
                       conn.scalar("SELECT COUNT(*) FROM Bills_AMainGroups WHERE Hotel_ID = ? AND Main_Bill_id = ?",
                                   {hotel, mainBill})) == 0) {
            failGroupRent("Incorrect group no ", "رقم المجموعة");
        }

        for (const TGroupRentLine& line : lines) {
            if (line.Placed.empty()) failGroupRent("No selected data", "لا يوجد بيانات مختارة");
            const Currency mainRow = Currency::fromInt(
                FieldAsCurrSafe(conn.scalar("SELECT COALESCE(MAX(Main_Row_id), 0) FROM Bills_AGroups WHERE Hotel_ID = "
                                            "? AND Main_Bill_id = ?",
                                            {hotel, mainBill}))
                    .truncated() +
                1);
            conn.exec(
                "INSERT INTO Bills_AGroups (Hotel_id, Main_Bill_id, Main_Row_id, Unit_type, Bill_date, Bill_dateH, "
                "Cust_id, Date_in, Date_inH, Date_out, Date_outH, Time_in, Time_out, Rate_type, Rate, Freq, Cost, "
                "Checked_out, User_id, Rate_Extra_day, Rate_Decreased_day, RequiredRentedUnits, "
                "RequiredRentedCapacity, "
                "GrVoucher_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
                {hotel,
                 mainBill,
                 mainRow,
                 line.Unit_type,
                 today,
                 SwitchCalendarDate(today),
                 header.Cust_id,
                 line.Date_in,
                 SwitchCalendarDate(line.Date_in),
                 line.Date_out,
                 SwitchCalendarDate(line.Date_out),
                 line.Time_in,
                 line.Time_out,
                 line.Rate_type,
                 line.Rate,
                 line.Freq,
                 line.Rate * line.Freq,
                 false,
                 user,
                 line.Rate_Extra_day,
                 line.Rate_Decreased_day,
                 line.RequiredRentedUnits,
                 line.RequiredRentedCapacity});

            for (const TGroupRentUnit& unit : line.Placed) {
                recheckUnit(m, conn, line, unit);
                TRentRow r = unitRow(m, header, line, unit, mainBill, mainRow);
                TBillsaValues a;
                a.HotelId = hotel;
                a.UserId = user;
                a.MainBillId = mainBill;
                a.MainRowId = mainRow;
                a.RentedCapacity = r.RentedCapacity;
                a.CustId = r.Cust_id;
                a.BillDate = r.Date_in;
                a.AddedTaxAmount = r.Added_Tax_amount;
                a.AddedTaxPerc = r.Added_Tax_Perc;
                a.AddedTaxAmount2 = r.Added_Tax_amount2;
                a.AddedTaxPerc2 = r.Added_Tax_Perc2;
                a.TaxBaladyAmount = r.Tax_Balady_amount;
                a.TaxBaladyPerc = r.Tax_Balady_Perc;
                Currency billId;
                if (InsertBillA(m, a, billId).isZero())
                    failGroupRentWithLastError(m, "The bill could not be written.", "تعذر حفظ الفاتورة.");
                if (!InsertBillB(m, hotel, user, BuildBillsbInsertSql(stayValues(r, billId))))
                    failGroupRentWithLastError(m, "The stay could not be written.", "تعذر حفظ الإقامة.");
                if (!ReCalcBill(m, hotel, billId))
                    failGroupRentWithLastError(m, "The bill could not be computed.", "تعذر حساب الفاتورة.");
                const Currency total = FieldAsCurrSafe(
                    conn.scalar("SELECT Total_cost FROM Bills_a WHERE Hotel_ID = ? AND Bill_id = ?", {hotel, billId}));
                if (!DoUpdateCustLedger(m, user, hotel, r.Cust_id, r.Date_in, total, Currency()))
                    failGroupRentWithLastError(m, "The guest's ledger could not be written.",
                                               "تعذر تحديث حساب النزيل.");
                conn.exec("UPDATE Units SET Status_id = 1, Bill_id = ?, Row_id = 1 WHERE Hotel_ID = ? AND Unit_id = ?",
                          {billId, hotel, unit.Unit_id});
                result.Stays.push_back({unit.Unit_id, billId});
            }
        }
        UpdateGroupTotals(m, mainBill);
        tx.commit();
        journal.Committed();
        result.Main_Bill_id = mainBill;
    } catch (const TGroupRentFailure& f) {
        result.English = f.English;
        result.Arabic = f.Arabic;
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        result.English = std::string("The group rent could not be saved: ") + e.what();
        result.Arabic = std::string("تعذر حفظ تأجير المجموعة: ") + e.what();
    }
    if (!result.English.empty()) {
        // The journal holds the steps that ran; it says that they were undone.
        WriteAppLog(m.FilesPath, "Group rent save rolled back: " + result.English);
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, user, hotel, "Rent_Group_EditRollback|" + result.English);
        result.Stays.clear();
        return result;
    }
    result.Ok = true;
    return result;
}
