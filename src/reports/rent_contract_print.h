#pragma once

// The rent contract of one stay period (a Bills_b row): the guest's identity and sponsor, the unit,
// the rate and the dates, printed on layout 434 ("Rep_434"). A guest who moved to another unit gets
// a contract for each row; the contract of a later row names the unit the guest came from, with
// that row's cost and date out.
//
// Data set "db": the stay row with its rate type, guest (and the guest's ID type, nationality, job
// and religion names), bill figures, unit rates and unit type, one row per attendant of the bill
// (one row when it has none); the calculated UserName (the user printing), VoucherRemarks (a
// remark of the bill's vouchers), sTimeIN and STimeout.
//
// Variables, besides the header ones of LoadReport: DayNameIN, DayNameOut, CommingDateIN,
// CommingTimeIN, HourIN, MinuteIN, HourOUT, MinuteOUT, FromUnit, ToUnit, UnitTypeNameA,
// UnitTypeNameE, LastRentCost, LastRentDateOut (the previous row's; empty or 0 for row 1),
// _IncDay, _IncMonth, _Words, _RateCostWords, _RentTotalCostWords, ShowHijriInReport.

#include <cstdint>

// Prints the contract of the stay row of the bill of the session's hotel, or with Design hands its
// layout to the designer. A refused right says "You do not have permission to do this task"; a
// stay row that is not the hotel's says so.
void PrintRep434(int RowId, bool Design, std::int64_t BillId);
