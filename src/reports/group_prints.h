#pragma once

// The prints of groups: the reserved units of a group reservation ("Rep_470") and of a chain
// reservation over several hotels ("Rep_472"), and the invoice of a group rent (471).
//
// 470 and 472 (data set "db", layouts "470" and "472"): one row per live reserved unit of the group,
// from Reservations and BackupReservations alike (FromBackup 1 for the latter), with the guest, the
// rate type, the booking user, the unit type, the hotel (Hotel_ID, Hotel_name), the display dates
// Transdate, TransdateH, DateIn, DateInH, Dateout, DateoutH of the session's language, Transtime
// and ActualCredits (the live credit of the reservation's vouchers in the row's own hotel). 470 reads
// the session's hotel only; 472 every hotel of the chain key. A reservation whose guest, user or unit
// is missing is still listed, with those names empty.
//
// 471 (data set "db", layout "471"): every stay row of the group rent's bills in the session's
// hotel, by unit type and unit, each with its services inside its stay (TotalCost_c), its bill's
// discount on the bill's first row only, the note on days beyond or short of the booking
// (RemarkNoteA/E, DayCost) and LineTotal = Cost + TotalCost_c − Special_disc; UnitCount (1) and
// PersonCount (its RentedCapacity) on each bill's last row only, 0 on the others, so that the rows a
// change of room leaves count one unit; the group's figures come from CalcGroupDues.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/currency.h"
#include "platform/db/recordset.h"
#include "platform/db/variant.h"

// The rows of 470 (Chain false: Key is the Main_Trans_id of the session's hotel) or of 472 (Chain
// true: Key is the Unique_Trans_ID), by hotel, group line, unit type and unit. Nothing when the
// query failed (the opener has shown why).
std::optional<db::Recordset> GroupReservationPrintData(db::Currency Key, bool Chain);

// The data set and the variables of the group rent invoice.
struct TGroupRentInvoice {
    db::Recordset Lines;
    std::vector<std::pair<std::string, db::Variant>> Variables;
};
// Nothing for a group number of 0 or a failed query. May recalculate the group's bills (the group
// dues do when a stored total no longer fits).
std::optional<TGroupRentInvoice> GroupRentInvoiceData(std::int64_t MainBillId);

// A refused "Open" right prints nothing and shows nothing.
void PrintRep470(db::Currency MainTransId);
void PrintRep472(db::Currency UniqueTransId);
// A group number of 0 prints nothing. Design hands the layout file to the browser instead.
void PrintRep471(bool Design, std::int64_t MainBillId);
