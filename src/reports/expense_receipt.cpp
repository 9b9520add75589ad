/*
 * Prints the receipt of an expense voucher: the permission result goes to the base form, and Data
 * widens the base's row with the names of its expense type.
 */
#include "reports/expense_receipt.h"

#include <vector>

#include "foundation/screen_registry.h"
#include "session/main_module.h"
#include "session/session_data.h"

namespace {

bool ExpenseReceiptPermitted(bool design) {
    // Without a main module the answer is no; design needs the open right as well as the edit
    // right.
    TUniMainModule* m = TryUniMainModule();
    return m && m->CheckPermission("Rep_465", kActionOpen) && (!design || m->CheckPermission("Rep_465", kActionEdit));
}

}  // namespace

TRep465::TRep465(bool design) : TVoucherReceiptForm(ExpenseReceiptPermitted(design), kExpenseVoucherType, true) {}

std::optional<db::Recordset> TRep465::Data(int voucherId) const {
    std::optional<db::Recordset> rows = TVoucherReceiptForm::Data(voucherId);
    // Past this point a first row exists, which the rows->field and out.front() calls below rely
    // on.
    if (!rows || rows->empty()) return rows;
    const db::Variant type = rows->field("ExpenseType");
    // An outlay paid back to the guest shares the numbers of type 1; it has its own receipt.
    if (type.isNull() || type.toInt() <= 0) return db::Recordset(rows->columns(), {});
    TUniMainModule& m = UniMainModule();
    std::optional<db::Recordset> item =
        OpenMainRecordset(m, "SELECT Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = ? AND Item_Id = ?",
                          {m.CurrentHotelID, kExpenseTypesListId, type});
    std::vector<db::ColumnInfo> columns = rows->columns();
    std::vector<std::vector<db::Variant>> out = rows->rows();
    for (const auto& [column, name] :
         {std::pair{"ExpenceTypeNameA", "Name_a"}, std::pair{"ExpenceTypeNameE", "Name_e"}}) {
        // Column and value are appended in the same pass, keeping the row as long as the column
        // list; only the first row is filled, so the base must give one.
        columns.emplace_back();
        columns.back().name = column;
        columns.back().type = db::ColumnType::VarChar;
        out.front().emplace_back(item && !item->empty() ? item->field(name).toString() : std::string());
    }
    return db::Recordset(std::move(columns), std::move(out));
}

void PrintRep465(int VoucherId, bool Design) {
    TRep465(Design).Print(VoucherId, Design);
}
