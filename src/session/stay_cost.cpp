#include "session/stay_cost.h"

#include "session/main_module.h"

db::Currency PercentOf(db::Currency /*percent*/, db::Currency /*amount*/) {
    return {};
}

TStayDays StayRowDays(const TDaySettings& /*day*/, const TStayRow& /*row*/) {
    return {};
}

TStayCost StayRowCost(const TDaySettings& /*day*/, const TTaxPercents& /*taxes*/, const TStayRow& /*row*/) {
    return {};
}

TOverlapDayPaid OverlapDayPaidAmong(const TDaySettings& /*day*/, int /*rowId*/, int /*dateOut*/, int /*timeOut*/,
                                    std::span<const TStayMoments> /*billRows*/) {
    return {};
}

TTaxPercents SessionTaxPercents(const TUniMainModule& m) {
    return {m.SetupData.Taxpercentage, m.SetupData.Taxpercentage2, m.SetupData.TaxbaladyPercent};
}

TStayCost CalcBillsbCost(TUniMainModule& /*m*/, int /*HotelId*/, db::Currency /*BillId*/, const TStayRow& /*row*/) {
    return {};
}

TStayCost CalcBillsbCost(TUniMainModule& /*m*/, const TTaxPercents& /*taxes*/, const TStayRow& /*row*/) {
    return {};
}

TStayDays GetDaysCounts(TUniMainModule& /*m*/, int /*HotelId*/, const TStayRow& /*row*/) {
    return {};
}

TOverlapDayPaid IsOverLapDayPaid(TUniMainModule& /*m*/, int /*HotelId*/, int /*RowId*/, db::Currency /*BillId*/,
                                 int /*DateOut*/, int /*TimeOut*/) {
    return {};
}
