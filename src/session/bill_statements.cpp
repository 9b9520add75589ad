#include "session/bill_statements.h"

#include "session/main_module.h"

db::Currency InsertBillA(TUniMainModule& /*m*/, const TBillsaValues& /*values*/, db::Currency& BillId) {
    BillId = {};
    return {};
}

db::Statement BuildBillsbInsertSql(const TBillsbValues& /*values*/) {
    return {};
}

db::Statement BuildBillsbUpdateSql(const TBillsbValues& /*values*/) {
    return {};
}

bool InsertBillB(TUniMainModule& /*m*/, int /*HotelId*/, int /*UserId*/, const db::Statement& /*statement*/) {
    return false;
}

bool UpdateBillB(TUniMainModule& /*m*/, int /*HotelId*/, int /*UserId*/, const db::Statement& /*statement*/) {
    return false;
}
