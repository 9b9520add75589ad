#pragma once

// The form of one voucher of a cashier's own box, with no customer and no bill behind it: money put
// into the box (a deposit) or taken out of it (a draw). The members differ only by their row of
// TCashBoxVoucher: the voucher type, the amount column, the pay method, the book whose balance the
// form shows and the voucher may not take below zero, and whether the hotel's cash ledger is booked.
//
// A save is one transaction on the session's connection (SaveCashBoxVoucher): the hotel's number
// lock, the number of a new voucher, the limit of the member's book, the row, the reversal of an
// edited voucher's old cash-ledger booking and the new booking. The journal line follows the commit,
// the receipt follows the save, and the form closes.

#include <optional>
#include <string>

#include "platform/db/currency.h"
#include "platform/web/web.h"
#include "session/cash_books.h"
#include "shell/voucher_record.h"

class TUniMainModule;

// What keeps a member's book from going below zero.
enum class TCashBoxLimit {
    CashBook,       // the cashier's cash in the normal book, every day from the voucher's on
    InsuranceBook,  // the cashier's cash in the insurance book, the same way
    Balance,        // the member's balance (cheques, cards), every day from the voucher's on
};

struct TCashBoxVoucher {
    int VoucherType = 0;
    // The screen of the form, as the tag of its journal lines (each form checks its rights itself).
    const char* JournalTag = "";
    const char* CaptionE = "";
    const char* CaptionA = "";
    // "Credits" for money put into the box, "Debits" for money taken out.
    const char* AmountField = "Credits";
    int PayMethod = 0;
    // The balance shown on the form and held against a draw.
    TCashBalanceOp Balance = TCashBalanceOp::CashAmount;
    TCashBoxLimit Limit = TCashBoxLimit::CashBook;
    // The refusal of a draw beyond a TCashBoxLimit::Balance.
    const char* ShortE = "";
    const char* ShortA = "";
    // Books the hotel's cash ledger.
    bool HotelCashLedger = false;
    // Carries an expense type: an Item_id of pick list 11, whose name becomes the remarks.
    bool ExpenseType = false;

    bool IsDraw() const { return AmountField[0] == 'D'; }
};

inline constexpr int kExpenseTypesList = 11;

// The balance of the voucher's book for its cashier up to and including its date (today when it
// has none), without the voucher's own stored amount: what the box holds besides this voucher.
db::Currency CashBoxBalance(TUniMainModule& m, const TCashBoxVoucher& kind, const TVouchers& v,
                            const std::optional<TVouchers>& stored);

// Saves the voucher: a new one (Voucher_id 0) gets the next number of its hotel and type, left in
// v; an existing one is rewritten and its old booking taken back. A deleted or posted voucher, an
// amount not above zero, a missing date or expense type and a change that takes the book below zero
// are refused; refusals and failures raise web::UserError in both languages and nothing stays
// written.
void SaveCashBoxVoucher(TUniMainModule& m, const TCashBoxVoucher& kind, TVouchers& v);

class TCashVoucherForm : public web::Form {
public:
    explicit TCashVoucherForm(const TCashBoxVoucher& kind);

    web::Panel& PFCaption = add<web::Panel>("PFCaption");
    web::Label& lblCaption = PFCaption.add<web::Label>("lblCaption");
    web::Panel& PHead = add<web::Panel>("PHead");
    web::Edit& xVoucher_id = PHead.add<web::Edit>("xVoucher_id");
    web::TimeEdit& zVoucherTime = PHead.add<web::TimeEdit>("zVoucherTime");
    web::Label& lblDeleted = PHead.add<web::Label>("lblDeleted");
    web::Panel& PDate = add<web::Panel>("PDate");
    web::Edit& xVoucher_date = PDate.add<web::Edit>("xVoucher_date");
    web::Button& btn_Voucher_date = PDate.add<web::Button>("btn_Voucher_date");
    web::Edit& xVoucher_dateH = PDate.add<web::Edit>("xVoucher_dateH");
    web::Button& btn_Voucher_dateH = PDate.add<web::Button>("btn_Voucher_dateH");
    web::Panel& PAmount = add<web::Panel>("PAmount");
    web::NumberEdit& xAmount = PAmount.add<web::NumberEdit>("xAmount");
    web::Edit& xBalance = PAmount.add<web::Edit>("xBalance");
    web::Panel& PDetails = add<web::Panel>("PDetails");
    web::Edit& xRemarks = PDetails.add<web::Edit>("xRemarks");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnPrint = buttons.add<web::Button>("btnPrint");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    web::DataSet db;

    // Set by the opener before LoadVoucher: 0 for a new voucher; the saved number after a save.
    int VoucherId = 0;

    const TCashBoxVoucher& Kind() const { return kind_; }
    // Opens the row (a new one when VoucherId is 0); errors are shown, the form stays.
    void LoadVoucher();
    TVouchers CurrentVoucher() const;
    // Picks the voucher's date on the Gregorian or the Hijri calendar; the other one follows.
    void PickVoucherDate(bool hijri);
    // Refuses (UserError) when the user lacks the action on the form's screen.
    void RequireCashBoxRight(const char* action) const;

protected:
    // Whether the user holds the action on the member's screen.
    virtual bool CashBoxRight(const char* action) const = 0;
    // The member's lists, before the row is opened.
    virtual void LoadLists() {}

    void RefreshInfo();

private:
    void apply();
    void afterCancel();

    const TCashBoxVoucher& kind_;
    std::optional<TVouchers> stored_;
    bool justSaved_ = false;
};
