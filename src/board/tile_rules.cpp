#include "board/tile_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "foundation/dates.h"
#include "session/bill_figures.h"

namespace board {

namespace {

std::string timeText(int hhmm) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:00", hhmm / 100 % 100, hhmm % 100);
    return buf;
}

std::string startTimeText(const TDaySettings& day) {
    return timeText(day.UseDayCheck ? day.DayStart : 0);
}

std::string endTimeText(const TDaySettings& day) {
    return timeText(day.UseDayCheck ? day.DayEnd : 2359);
}

// At most 15 characters of a UTF-8 text, never cutting a character in two.
std::string cutUnitId(const std::string& id) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if ((static_cast<unsigned char>(id[i]) & 0xC0) == 0x80) continue;
        if (chars++ == 15) return id.substr(0, i);
    }
    return id;
}

std::string replaceAt(std::string text, const std::string& with) {
    if (auto p = text.find('@'); p != std::string::npos) text.replace(p, 1, with);
    return text;
}

// The bounds an hour ahead of the clock: a stay due within the hour shows due already.
TDayBounds aheadBounds(const TDaySettings& day, const TBoardClock& c) {
    int aheadDate = c.Date, aheadTime = c.Time + 100;
    if (aheadTime >= 2400) {
        aheadTime -= 2400;
        aheadDate = IncDaysDateInt(aheadDate, 1);
    }
    return RentDayBounds(day, aheadDate, aheadTime);
}

// The computation of one tile: the rules of the stays in the order the tile runs them, over
// in-memory copies of the rows, so that an extension planned for one entry is seen by the next.
class TileComputer {
public:
    TileComputer(const TUnitInputs& in, const TBoardSettings& s, const TBoardClock& c, bool plan)
        : in_(in), s_(s), clock_(c), plan_(plan), bills_(in.Bills) {
        now_ = RentDayBounds(s.Day, c.Date, c.Time);
        ahead_ = aheadBounds(s.Day, c);
    }

    TUnitTile run() {
        t_.Unit = in_.Unit;
        t_.UnitId = cutUnitId(in_.Unit.UnitId);
        t_.EffectiveStatus = in_.Stays.empty() ? in_.Unit.StatusId : 1;
        switch (t_.EffectiveStatus) {
            case 0: t_.Folder = "Normal"; break;
            case 1: t_.Folder = "Rent"; break;
            case 3: t_.Folder = "Preparing"; break;
            case 4: t_.Folder = "NA"; break;
            default: break;
        }
        t_.ImageId = in_.Unit.ImageId;
        readOpenRents();
        for (std::size_t i = 0; i < t_.Rents.size(); ++i) checkRent(i);
        t_.RentCapacity = 0;
        for (const auto& r : t_.Rents) t_.RentCapacity += r.Capacity;
        t_.LastUpdateDate = clock_.Date;
        t_.LastUpdateTime = clock_.Time * 100 + clock_.Second;
        t_.Blink = BlinkOf(t_.Rents.front().Status.StatusID, t_.Reservation.TransId);
        return std::move(t_);
    }

private:
    void readOpenRents() {
        if (in_.Stays.empty()) {
            t_.Rents.resize(1);
            return;
        }
        for (const auto& row : in_.Stays) {
            TRentEntry e;
            e.CustId = row.CustId;
            e.BillId = row.BillId;
            e.RowId = row.RowId;
            e.CustA = e.CustE = row.CustName;
            e.DateIn = row.DateIn;
            e.DateOut = row.DateOut;
            e.TimeIn = row.TimeIn;
            e.TimeOut = row.TimeOut;
            e.Rate = row.Rate;
            e.RateType = row.RateType;
            e.Freq = row.Freq;
            e.RateExtraDay = row.RateExtraDay;
            e.RateDecreasedDay = row.RateDecreasedDay;
            e.FirstDate = RentDayBounds(s_.Day, row.DateIn, row.TimeIn).FirstDate;
            e.Capacity = row.Capacity;
            if (row.DateOut > 0) {
                e.LastDate = IncDaysDateInt(RentDayBounds(s_.Day, row.DateOut, row.TimeOut).LastDate, 1);
            } else {
                const int perUnit = row.RateType == rtDay     ? 1
                                    : row.RateType == rtWeek  ? 7
                                    : row.RateType == rtMonth ? 30
                                                              : 0;
                if (perUnit > 0) e.LastDate = IncDaysDateInt(e.FirstDate, row.Freq * perUnit);
                const auto out = RentCheckOutDateTime(s_.Day, e.LastDate);
                e.DateOut = out.Date;
                e.TimeOut = out.Time;
            }
            t_.Rents.push_back(std::move(e));
        }
    }

    // The first live reservation of the unit from the date in and to the date out (0: any); a
    // miss clears only the customer, as the tile's reservation summary always did.
    Currency readReservation(int from, int to) {
        for (const auto& r : in_.Reservations) {
            if (consumed_.count(r.TransId)) continue;
            if (from > 0 && r.DateIn < from) continue;
            if (to > 0 && r.DateOut < to) continue;
            summarize(r);
            return r.CustId;
        }
        t_.Reservation.CustId = {};
        return {};
    }

    void summarize(const TReservationRow& r) {
        t_.Reservation.CustId = r.CustId;
        if (r.CustId.units() <= 0) return;
        auto& res = t_.Reservation;
        res.CustA = res.CustE = r.CustName;
        res.TransId = r.TransId;
        res.VoucherId = r.VoucherId;
        res.Credit = r.Credits;
        res.Rate = r.Rate;
        res.RateType = r.RateType;
        res.Freq = r.Freq;
        res.DateIn = r.DateIn;
        res.DateOut = r.DateOut;
    }

    // The guest's own booking that continues his stay: the unit's first live reservation beginning
    // after the stay's first night, when it is his. It is read from the stay's dates, not from today,
    // so that it is found however long after its first night the board is computed again, and also
    // when an earlier extension already ran the stay into its nights. Another guest's booking that
    // begins inside the stay (a conflict a clerk accepted) stands between the stay and nothing after
    // it; one beginning after the stay's last day does.
    const TReservationRow* ownContinuation(const TRentEntry& e) const {
        if (e.CustId.units() <= 0) return nullptr;
        for (const auto& r : in_.Reservations) {
            if (consumed_.count(r.TransId) || r.DateIn <= e.FirstDate) continue;
            if (r.CustId == e.CustId) return &r;
            if (r.DateIn > e.LastDate) return nullptr;
        }
        return nullptr;
    }

    void setState(TRentEntry& e, std::uint8_t code) {
        SetRentState(e.Status, code, s_.Day, e.CustA, e.CustE, t_.Reservation.CustA, t_.Reservation.CustE);
    }

    void checkRent(std::size_t i) {
        auto& e = t_.Rents[i];
        switch (t_.EffectiveStatus) {
            case 0: {
                const Currency booked = readReservation(now_.FirstDate, now_.LastDate);
                setState(e, booked.units() > 0 ? scBooked : scAvailable);
                break;
            }
            case 1: {
                checkRentStates(i);
                keepNotice(i);
                auto bill = bills_.find(e.BillId);
                CalcRentTotals(e, bill == bills_.end() ? TBillFigures{} : bill->second, s_);
                if (s_.CheckAutoExtensionLimit && s_.AutoExtensionLimit > 0) checkExtensionLimit(e);
                if (!IsExtensionNotice(e.Status.StatusID)) e.NoticeDay = 0;
                break;
            }
            case 3: setState(e, scPreparing); break;
            case 4: setState(e, scNotAllowed); break;
            default: break;
        }
        countFutureReservations();
    }

    // An extension made now gives its notice the day; one made earlier the same day keeps it over a
    // stay found simply running on, or over the booking of tomorrow an extension up to it named.
    void keepNotice(std::size_t i) {
        auto& e = t_.Rents[i];
        const int day = ExtensionDay(now_);
        if (IsExtensionNotice(e.Status.StatusID)) {
            e.NoticeDay = day;
            return;
        }
        if (i >= in_.Stays.size()) return;
        const TStayRow& row = in_.Stays[i];
        const auto kept = std::ranges::find_if(in_.Notices, [&](const TKeptNotice& n) {
            return n.BillId == row.BillId && n.RowId == row.RowId && n.Day == day &&
                   IsExtensionNotice(n.Status.StatusID);
        });
        if (kept == in_.Notices.end()) return;
        const std::uint8_t code = e.Status.StatusID;
        if (code == scRented || (code == scBookedByOther && kept->Status.StatusID == scExtendedConflictTomorrow)) {
            e.Status = kept->Status;
            e.NoticeDay = day;
        }
    }

    void continuingRentState(TRentEntry& e, const TDayBounds& b) {
        if (e.LastDate > b.LastDate)
            setState(e, scRented);
        else
            setState(e, b.Kind == 2 ? scDueAtDayEnd : scDueAtDayStart);
    }

    void checkRentStates(std::size_t i) {
        auto& e = t_.Rents[i];
        // The guest's own booking takes the stay over once the stay's row closes for it, whatever
        // the hour and however late the board is computed; until then the stay runs as it is and the
        // booking holds the unit from its first night.
        if (const TReservationRow* own = ownContinuation(e)) {
            const TDayMoment close = ContinuedStayClose(s_.Day, own->DateIn);
            if (close <= TDayMoment{clock_.Date, clock_.Time}) {
                joinBooking(i, *own, close);
                return;
            }
        }
        const int F = now_.FirstDate, L = now_.LastDate;
        const auto isOther = [&](Currency c) { return c.units() > 0 && c != e.CustId; };
        if (e.LastDate > L) {
            const Currency booked = readReservation(F, F);
            if (isOther(booked))
                setState(e, scBookedByOther);
            else
                continuingRentState(e, ahead_);
            return;
        }
        // Due. The nights before the guest's own booking begins are booked by nobody: the stay is
        // extended into them as it would be alone, never into the booking's own (their row closes
        // before the business day of the booking's first night).
        const Currency booked = readReservation(F, L);
        if (isOther(booked))
            extendBeforeOtherBooking(i);
        else
            autoExtendRent(i);
    }

    void autoExtendRent(std::size_t i) {
        auto& e = t_.Rents[i];
        const auto& N = now_;
        if (N.Kind == 2) {
            const bool beforeDayEnd =
                e.DateOut >= clock_.Date && N.Place == 2 && clock_.Date == N.LastDate && clock_.Time < s_.Day.DayEnd;
            const int days = beforeDayEnd ? 0 : DaysBetweenDates(e.LastDate, N.LastDate) + 1;
            if (days <= 0 || !extendRent(i, days)) {
                continuingRentState(t_.Rents[i], ahead_);
                return;
            }
            const Currency booked = readReservation(IncDaysDateInt(N.LastDate, 1), 0);
            setState(t_.Rents[i],
                     booked.units() > 0 && booked != t_.Rents[i].CustId ? scExtendedConflictTomorrow : scExtended);
        } else if (N.Kind == 1) {
            const int days = DaysBetweenDates(e.LastDate, N.FirstDate) + 1;
            if (days > 0) {
                if (extendRent(i, days))
                    setState(t_.Rents[i], scExtended);
                else
                    continuingRentState(t_.Rents[i], ahead_);
                return;
            }
            const Currency booked = readReservation(N.LastDate, 0);
            setState(e, booked.units() <= 0  ? scDueAtDayStart
                        : booked == e.CustId ? scDueSameGuestBooked
                                             : scBookedByOther);
        } else {
            const int days = DaysBetweenDates(e.LastDate, N.LastDate) + 1;
            if (days > 0 && extendRent(i, days))
                setState(t_.Rents[i], scExtended);
            else
                continuingRentState(t_.Rents[i], ahead_);
        }
    }

    void extendBeforeOtherBooking(std::size_t i) {
        const int days = DaysBetweenDates(t_.Rents[i].LastDate, now_.LastDate);
        if (days > 0) extendRent(i, days);
        setState(t_.Rents[i], scBookedByOther);
    }

    TPlannedExtension& planFor(std::size_t i) {
        for (auto& p : t_.Plans)
            if (p.EntryIndex == i) return p;
        TPlannedExtension p;
        p.EntryIndex = i;
        p.Stay = in_.Stays.at(i);
        t_.Plans.push_back(p);
        return t_.Plans.back();
    }

    // Plans the days; false when planning is off and the stay stays as it is.
    bool extendRent(std::size_t i, int days) {
        // A unit marked rented without an open stay row has only a placeholder entry: nothing to extend.
        if (days <= 0 || !plan_ || i >= in_.Stays.size()) return false;
        auto& e = t_.Rents[i];
        const Currency cost = e.RateExtraDay * days;
        e.LastDate = IncDaysDateInt(e.LastDate, days);
        e.DateOut = IncDaysDateInt(e.DateOut, days);
        auto& bill = bills_[e.BillId];
        bill.StayCost += cost;
        bill.PlannedCost += cost;
        bill.PlannedCharge += StayPrice(stayPricing(), e.RateExtraDay) * days;
        auto& p = planFor(i);
        p.Days = days;
        p.Cost = cost;
        p.NewDateOut = e.DateOut;
        return true;
    }

    // The stay's row closes at `close` and the booking goes on as its new row from the business day
    // of its first night at its own rate; the nights between are charged at the extra-day rate by
    // the closed row, or, when an extension ran into the booking, taken back from it.
    void joinBooking(std::size_t i, const TReservationRow& booking, TDayMoment close) {
        summarize(booking);
        if (!plan_ || i >= in_.Stays.size() || t_.Rents[i].BillId.units() == 0) {
            setState(t_.Rents[i], scDueSameGuestBooked);
            return;
        }
        auto& e = t_.Rents[i];
        auto& bill = bills_[e.BillId];
        const int nights = DaysBetweenDates(e.LastDate, booking.DateIn);
        const TDayMoment start = BusinessDayStart(s_.Day, booking.DateIn);
        const auto end = RentCheckOutDateTime(s_.Day, booking.DateOut);
        auto& p = planFor(i);
        p.What = TPlannedExtension::ByReservation;
        p.Booking = booking;
        p.Days = nights;
        p.Cost = e.RateExtraDay * nights;
        p.NewDateOut = close.Date;
        p.OldRowDateOut = close.Date;
        p.OldRowTimeOut = close.Time;
        p.NewRowTimeIn = start.Time;
        p.NewRowDateOut = end.Date;
        p.NewRowTimeOut = end.Time;
        // The booking's rate is a price as the hotel types it.
        bill.StayCost += p.Cost + booking.Rate * booking.Freq;
        bill.PlannedCost += p.Cost + booking.Rate * booking.Freq;
        bill.PlannedCharge += StayPrice(stayPricing(), e.RateExtraDay) * nights + booking.Rate * booking.Freq;
        bill.Credits += booking.Credits;
        e.RowId = bill.MaxRowId + 1;
        bill.MaxRowId = e.RowId;
        e.FirstDate = e.DateIn = booking.DateIn;
        e.LastDate = booking.DateOut;
        e.DateOut = end.Date;
        e.TimeIn = start.Time;
        e.TimeOut = end.Time;
        e.Rate = StayRate(stayPricing(), booking.Rate);
        e.RateType = booking.RateType;
        e.Freq = booking.Freq;
        consumed_.insert(booking.TransId);
        setState(e, scExtendedByReservation);
    }

    TStayPricing stayPricing() const { return BoardStayPricing(s_); }

    void checkExtensionLimit(TRentEntry& e) {
        const int beyond = RentDaysBeyondPeriod(s_.Day, e.RateType, e.Freq, e.DateIn, e.TimeIn, e.DateOut, e.TimeOut);
        if (beyond > s_.AutoExtensionLimit) setState(e, scTooManyExtensions);
    }

    void countFutureReservations() {
        int count = 0;
        for (const auto& r : in_.Reservations)
            if (!consumed_.count(r.TransId) && r.DateIn >= now_.FirstDate) ++count;
        t_.FutureCount = count;
        if (count > 0) {
            t_.FutureTextA = replaceAt("يوجد @ حجوزات مستقبلية", std::to_string(count));
            t_.FutureTextE = replaceAt("There are @ future reservations", std::to_string(count));
        }
    }

    const TUnitInputs& in_;
    const TBoardSettings& s_;
    const TBoardClock& clock_;
    const bool plan_;
    std::map<Currency, TBillFigures> bills_;
    TDayBounds now_, ahead_;
    TUnitTile t_;
    std::set<Currency> consumed_;
};

}  // namespace

TDayMoment ContinuedStayClose(const TDaySettings& day, int bookingFirstDay) {
    return std::min(RentCheckOutDateTime(day, bookingFirstDay), MinuteBefore(BusinessDayStart(day, bookingFirstDay)));
}

int DaysBetweenDates(int from, int to) {
    return static_cast<int>(std::lround(std::floor(IntToDate(to)) - std::floor(IntToDate(from))));
}

void SetRentState(TStatusInfo& st, std::uint8_t code, const TDaySettings& day, const std::string& custA,
                  const std::string& custE, const std::string& bookedA, const std::string& bookedE) {
    auto names = [&](const char* a, const char* e) {
        st.NameA = a;
        st.NameE = e;
    };
    auto hints = [&](std::array<std::string, 4> a, std::array<std::string, 4> e) {
        st.HintA = std::move(a);
        st.HintE = std::move(e);
    };
    static constexpr const char* kNotifyA = "برجاء تنبيه النزيل بمد الإقامة";
    static constexpr const char* kNotifyE = "Please notify customer for rent extension";
    static constexpr const char* kManyA = "تمت تمديدات عديدة لهذه الغرفة، من فضلك تأكد من تواجد النزيل.";
    static constexpr const char* kManyE = "There are too many Auto-Extension to this unit.";
    st.StatusID = code;
    switch (code) {
        case scAvailable:
            names("متاح", "Available");
            st.HintA[2] = "متاح ";
            st.HintA[3].clear();
            st.HintE[2] = "Available";
            st.HintE[3].clear();
            break;
        case scRented:
            names("مؤجره", "Rented");
            hints({"الوحدة مؤجره للنزيل", custA, "", ""}, {"Rented to", custE, "", ""});
            break;
        case scBooked:
            names("محجوزة", "Booked");
            hints({"الوحدة محجوزة للنزيل", bookedA, "", ""}, {"Booked to", bookedE, "", ""});
            break;
        case scPreparing:
            names("تحت التجهيز", "Preparing");
            hints({"تحت التجهيز", st.HintA[1], "", ""}, {"Preparing", st.HintE[1], "", ""});
            break;
        case scNotAllowed:
            names("غير متاح", "Not allowed");
            hints({"غير متاح", st.HintA[1], "", ""}, {"Not Allowed", st.HintE[1], "", ""});
            break;
        case scDueAtDayStart:
        case scDueAtDayEnd: {
            names(kNotifyA, kNotifyE);
            const bool start = code == scDueAtDayStart;
            hints(
                {"سيتم مد الإقامة للنزيل", custA, "تلقائيا",
                 (start ? "فى بداية اليوم " + startTimeText(day) : "فى نهاية اليوم " + endTimeText(day))},
                {"Rent extension for", custE, "automatically",
                 (start ? "will run at day start " + startTimeText(day) : "will run at day End " + endTimeText(day))});
            break;
        }
        case scExtended:
            names("تم مد إقامة النزيل تلقائيا", "Rent extended automatically");
            hints({"تم مد الإقامة للنزيل", custA, "تلقائيا", ""}, {"Rent extended for", custE, "automatically", ""});
            break;
        case scBookedByOther:
            names("الوحدة محجوزة و النزيل الحالى لم يغادر - برجاء إتخاذ إجراء",
                  "The unit is booked, and the current customer did not check out - please take action ");
            hints({"تعارض مع إقامة النزيل", custA, "الوحدة محجوزة للنزيل", bookedA},
                  {"Not checked out for", custE, "Booked to", bookedE});
            break;
        case scExtendedByReservation:
            names("تم المد تلقائيا تبعا لبيانات الحجز",
                  "Rent extended automatically according to the reservation information");
            hints({"تم مد الإقامة للنزيل", custA, "حسب بيانات الحجز", "تلقائيا"},
                  {"Rent extended for", custE, "by Reservation info.", "automatically"});
            break;
        case scDueSameGuestBooked:
            names("برجاء تنبيه النزيل بمد الإقامة - الغرفة محجوزة لنفس النزيل",
                  "Please notify customer for rent extension - the unit is booked To the same");
            hints({"سيتم مد الإقامة للنزيل", custA, "حسب بيانات الحجز", "فى بداية اليوم " + startTimeText(day)},
                  {"Rent extension for", custE, "by Reservation info.", "will run at day start " + startTimeText(day)});
            break;
        case scExtendedConflictTomorrow:
            names("المد التلقائى تعارض مع حجوزات الغد - برجاء إتخاذ إجراء",
                  "Automatic Extension stop because of conflict with tomorro reservations- please take action ");
            hints({"تعارض مع إقامة النزيل", custA, "الوحدة محجوزة غدا للنزيل", bookedA},
                  {"Not checked out for", custE, "Booked tomorro to", bookedE});
            break;
        case scTooManyExtensionsOld:
        case scTooManyExtensions:
            names(kManyA, kManyE);
            hints({"تمت تمديدات عديدة للنزيل", custA, "برجاء التأكد من تواجده", ""},
                  {"There are too many extension for", custE, "Please check if he is exist.", ""});
            break;
        default:
            st.HintA[2].clear();
            st.HintA[3].clear();
            st.HintE[2].clear();
            st.HintE[3].clear();
            break;
    }
}

bool IsExtensionNotice(std::uint8_t code) {
    return code == scExtended || code == scExtendedByReservation || code == scExtendedConflictTomorrow;
}

int ExtensionDay(const TDayBounds& now) {
    return now.Kind == 1 ? now.FirstDate : now.LastDate;
}

std::optional<std::uint32_t> BlinkOf(std::uint8_t code, Currency reservationTransId) {
    switch (code) {
        case scAvailable:
        case scPreparing:
        case scNotAllowed:
            if (reservationTransId.units() > 0) return kBlinkYellow;
            return std::nullopt;
        case scBooked: return kBlinkYellow;
        case scDueAtDayStart:
        case scDueAtDayEnd:
        case scDueSameGuestBooked:
        case scExtendedConflictTomorrow: return kBlinkSkyBlue;
        case scExtended:
        case scExtendedByReservation: return kBlinkGreen;
        case scBookedByOther: return kBlinkRed;
        case scTooManyExtensionsOld: return kBlinkBlue;
        case scTooManyExtensions: return kBlinkMaroon;
        default: return std::nullopt;
    }
}

std::string IconPath(const TUnitTile& tile) {
    if (tile.Folder.empty() || tile.ImageId <= 0) return {};
    char num[16];
    std::snprintf(num, sizeof num, "%02d", tile.ImageId);
    return "files/Graphics/" + tile.Folder + "/Room_" + num + ".ico";
}

TStayPricing BoardStayPricing(const TBoardSettings& s) {
    return {{s.TaxPercent, s.TaxPercent2, s.TaxBaladyPercent}, s.IncludesTaxes};
}

void CalcRentTotals(TRentEntry& e, const TBillFigures& bill, const TBoardSettings& s) {
    const Currency phone = s.PhoneCharges ? s.PhoneCharges(e.RowId, e.BillId) : Currency();
    e.TotalC = bill.ServicesCost + phone;
    e.TotalB = bill.StayCost;
    // The bill's total as its recalculation makes it, so that the tile, Edit Rent and the Payments
    // choice owe one figure: the discount comes off the stay before the taxes. Prices that include
    // their taxes: the stored charges with their taxes less what the discount took before them, and what
    // the plans and the calls add with theirs.
    const TStayPricing pricing = BoardStayPricing(s);
    Currency total;
    if (s.IncludesTaxes) {
        const Currency stays = bill.StayCost - bill.PlannedCost;
        const Currency taxes = bill.AddedTaxAmount + bill.AddedTaxAmount2 + bill.TaxBaladyAmount;
        const Currency disc = StoredDiscountBase({s.Day, pricing.Percents, s.Rounding, true}, bill.Disc, stays,
                                                 bill.ServicesCost, taxes, bill.Total);
        const Currency stored = stays + bill.ServicesCost - disc + taxes;
        total = RoundTotal(s.Rounding,
                           stored + bill.PlannedCharge + ChargeWithTaxes(phone, pricing.Percents, false).Total());
    } else {
        total = ::ComputeBillFigures(e.TotalB, bill.Disc, e.TotalC, bill.Credits, pricing.Percents, s.Rounding).Total;
    }
    e.TotalA = total;
    e.Credits = bill.Credits;
    e.Dues = total - bill.Credits;
    e.AddedTaxAmount = bill.AddedTaxAmount;
    e.AddedTaxPerc = bill.AddedTaxPerc;
    e.AddedTaxAmount2 = bill.AddedTaxAmount2;
    e.AddedTaxPerc2 = bill.AddedTaxPerc2;
    e.TaxBaladyAmount = bill.TaxBaladyAmount;
    e.TaxBaladyPerc = bill.TaxBaladyPerc;
}

std::string TileRulesKey(const TBoardSettings& settings, const TBoardClock& clock) {
    if (settings.PhoneCharges) return {};
    // Every moment the rules compare the clock with: its business day and the one an hour ahead, the
    // date itself and whether the day end has passed (the same-day extension's test).
    const auto& d = settings.Day;
    std::string key;
    auto add = [&key](const auto&... parts) { ((key += std::to_string(parts), key += ' '), ...); };
    for (const TDayBounds& b : {RentDayBounds(d, clock.Date, clock.Time), aheadBounds(d, clock)})
        add(int(b.Kind), int(b.Place), b.FirstDate, b.LastDate);
    // A continued stay's row closes at a check-out time or the minute before a day start: the
    // minute it closes changes the tile.
    const int checkOutTime = RentCheckOutDateTime(d, 0).Time;
    const int beforeDayStart = MinuteBefore({clock.Date, d.UseDayCheck ? d.DayStart : 0}).Time;
    add(clock.Date, int(clock.Time < d.DayEnd), int(clock.Time < checkOutTime), int(clock.Time < beforeDayStart),
        d.DayStart, d.DayEnd, int(d.UseDayCheck), int(settings.Rounding.UseTotalsAproxNearstInt),
        int(settings.Rounding.UseTotalsAproxHieghtHalf), settings.TaxPercent.units(), settings.TaxPercent2.units(),
        settings.TaxBaladyPercent.units(), int(settings.IncludesTaxes), int(settings.CheckAutoExtensionLimit),
        settings.AutoExtensionLimit);
    return key;
}

TUnitTile ComputeTile(const TUnitInputs& inputs, const TBoardSettings& settings, const TBoardClock& clock,
                      bool planExtensions) {
    return TileComputer(inputs, settings, clock, planExtensions).run();
}

}  // namespace board
