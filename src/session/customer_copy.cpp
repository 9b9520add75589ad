/*
 * Brings a guest of one hotel into another hotel's customer list and hands back the id to use
 * there. CopyCustomer reads the source name, looks for that name in the target hotel, and inserts
 * a copy through copyStatement when the lookup finds none. Exceptions end here and are kept on the
 * session, so a caller sees a failure through the session's error and not through a throw.
 */
#include "session/customer_copy.h"

#include <exception>
#include <string>

#include "foundation/text_utils.h"
#include "session/main_module.h"

namespace {

// Every column of the guest; Hotel_id and Cust_id take the target's values and the copy starts
// without debits or credits, which belong to the source hotel's ledger.
constexpr const char* kCopiedColumns[] = {
    "Cust_name",  "Cust_Email",    "Gender",      "Birth_Date",   "Birth_DateH", "ID_type",      "ID_number",
    "ID_date",    "ID_dateH",      "ID_Exp_Date", "ID_Exp_DateH", "ID_office",   "SP_name",      "SP_address",
    "SP_Phone",   "National_id",   "Job_id",      "Religion_id",  "Phone_1",     "Phone_2",      "Phone_3",
    "Address",    "Is_blocked",    "Remarks",     "Debits",       "Credits",     "Acc_Cust_ID",  "User_id",
    "IS_Company", "Group_Cust_ID", "Photo",       "Comp_id",      "Comp_name",   "Comp_Phone_1", "Comp_Address",
};

// One loop fills both lists, so each target column stays opposite its source value. The
// placeholders run in the order target hotel, target id, source hotel, source id, and exec must
// bind them so.
std::string copyStatement() {
    std::string into = "INSERT INTO Customers (Hotel_id, Cust_id";
    std::string select = " SELECT ?, ?";
    for (const char* column : kCopiedColumns) {
        const std::string c = column;
        into += ", " + c;
        select += ", " + (c == "Debits" || c == "Credits" ? std::string("0") : c);
    }
    return into + ")" + select + " FROM Customers WHERE Hotel_id = ? AND Cust_id = ?";
}

}  // namespace

void CopyCustomer(TUniMainModule& m, int SourceHotelId, int TargetHotelId, db::Currency CustId,
                  db::Currency& TargetCustId) {
    try {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) return;
        const db::Variant name =
            conn->scalar("SELECT Cust_name FROM Customers WHERE Hotel_id = ? AND Cust_id = ?", {SourceHotelId, CustId});
        // Reset after the first query, so a missing connection or a failed lookup leaves the
        // caller's value as it was.
        TargetCustId = {};
        if (Trim(name.toString()).empty()) return;
        // The name is bound, so a guest whose name holds a quote is found like any other.
        TargetCustId = conn->scalar(
                               "SELECT Cust_id FROM Customers WHERE Hotel_id = ? AND Cust_name = ? ORDER BY "
                               "Cust_id LIMIT 1",
                               {TargetHotelId, name})
                           .toCurrency();
        if (!TargetCustId.isZero()) return;
        // COALESCE lets a hotel without customers start at 0 + 1 = 1; a highest id of 41 gives 42.
        TargetCustId =
            conn->scalar("SELECT COALESCE(MAX(Cust_id), 0) FROM Customers WHERE Hotel_id = ?", {TargetHotelId})
                .toCurrency() +
            db::Currency::fromInt(1);
        conn->exec(copyStatement(), {TargetHotelId, TargetCustId, SourceHotelId, CustId});
    } catch (const std::exception& e) {
        m.KeepError("CopyCustomer", e.what());
    }
}
