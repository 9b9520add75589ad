#include "session/bill_figures.h"

#include "session/main_module.h"

TBillFigures ComputeBillFigures(db::Currency /*stayCost*/, db::Currency /*disc*/, db::Currency /*services*/,
                                db::Currency /*credits*/, const TTaxPercents& /*percents*/,
                                const TTotalRounding& /*rounding*/) {
    return {};
}

TTaxPercents LoadBillTaxPercents(TUniMainModule& m, int /*HotelId*/, db::Currency /*BillId*/) {
    return SessionTaxPercents(m);
}

bool ReCalcBill(TUniMainModule& /*m*/, int /*HotelId*/, db::Currency /*BillId*/, db::Currency /*SpecialDisc*/) {
    return false;
}

TBillCalc GetBillCalc(TUniMainModule& /*m*/, int /*HotelId*/, db::Currency /*BillId*/, db::Currency /*Discount*/) {
    return {};
}

db::Currency CalcReservationVoucherCredits(TUniMainModule& /*m*/, int /*HotelId*/, db::Currency /*TransId*/) {
    return {};
}

TFirstLastDay GetBillRowFirstLastDay(TUniMainModule& /*m*/, int /*RowId*/, int /*HotelId*/, db::Currency /*BillId*/) {
    return {};
}
