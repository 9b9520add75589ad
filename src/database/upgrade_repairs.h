#pragma once

// Data steps of the schema upgrade that change rows rather than the schema: reopening the last stay
// row of bills whose header is open, filling the Hijri twin of every date column, and adding pick
// list items to every hotel.

#include <vector>

#include "database/upgrade_runner.h"

// The closed stay rows of bills whose header is still open: for each, the bill's last stay row in
// its hotel is opened again (a bill with several closed rows reopens the same last row). Errors end
// the step silently; a failing update is logged by the runner.
void RepairOpenBillRows(TDBUpgradeRunner& run);

// The date columns whose Hijri (or, for a Hijri date, Gregorian) twin the upgrade fills, in order.
struct THijriTwin {
    const char* table;
    const char* date;
    const char* twin;
};
const std::vector<THijriTwin>& HijriTwinColumns();

// Every twin gets the date on the other calendar; a date that is empty, below 1 or no date at all
// gives 0. Each table on its own: an error ends only that table's pass (logged).
void FillHijriDates(TDBUpgradeRunner& run);

// Runs the statements once for every hotel of table Hotels. In each statement "@Hotel_id" becomes
// the hotel and "@Item_Id" the next free item number of the list in that hotel, counting up by one
// per statement; the values stay bound. An error of one hotel's pass is logged
// ("Update Problem :") and the next hotel follows.
void AddListItemsPerHotel(TDBUpgradeRunner& run, const std::vector<db::Statement>& script, int list);

// Card payments kept before receipts and screens showed only the last four digits keep no more than
// those either: every call masks the stored numbers of card vouchers that still hold more. A table it
// cannot read is left as it is.
void MaskStoredCardNumbers(TDBUpgradeRunner& run);
