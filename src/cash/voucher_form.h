#pragma once

// The form of one voucher of a cashier's book, shared by the collection voucher and the vouchers
// built on it (outlay, insurance, adjustment). It holds one Vouchers row in its data set `db`: a
// new one when VoucherId is 0. Save checks the row, asks the derived form for its limit and hands
// it to SaveVoucher (one transaction); then the result goes to the caller's OnResult or the
// receipt is printed, and the form closes.
//
// A derived form gives its TVoucherKind and caption, and overrides where it differs: the column of
// its amount, the defaults of a new row, its limit, what follows the save and the cancel of a new
// voucher, and its refusal text.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "cash/voucher_book.h"
#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

// What a voucher form hands its caller: bill id, voucher number, voucher type, stage, amount.
using VoucherResultArray = std::array<db::Variant, 5>;
using TVoucherResultMethod = std::function<void(const VoucherResultArray&)>;
inline constexpr int kStageRefused = 0;  // refused or cancelled
inline constexpr int kStageWriting = 1;  // checked, about to be written
inline constexpr int kStageWritten = 2;

// The receipt print of a voucher type; another printer can be put in its place (an empty one puts
// the receipts back).
using TVoucherPrinter = std::function<void(int voucherType, int voucherId, bool design)>;
void SetVoucherPrinter(TVoucherPrinter printer);
void PrintVoucher(int voucherType, int voucherId, bool design);
// The receipt that follows a saved voucher. It waits its turn for a print slot; when the server has
// none for it in time, the clerk is told that the payment is saved and where to print its receipt
// again, and the save stands.
void PrintSavedVoucher(int voucherType, int voucherId);
// The same for a receipt printed by `print`.
void PrintSavedReceipt(int voucherId, const std::function<void()>& print);

// A caller that settles something with a new voucher (a check-out): the amount it expects stands in
// for the bill's stored figures, which do not hold the settlement yet, and its work joins the
// voucher's transaction.
struct TVoucherSettlement {
    db::Currency Amount;
    TVoucherJoinedWork Joined;
    // The balances the joined work leaves, shown in place of the stored ones: the bill's dues once it
    // has run, and how far it moves the guest's balance.
    std::optional<db::Currency> BillDues;
    db::Currency CustomerShift;
};

// The cheque and card inputs of a voucher dialog: the number, the bank, the card type and the
// cheque's maturity date buttons, captioned alike wherever a payment is taken.
struct TPaymentInputs {
    web::Panel& PCheque;
    web::Edit& xCheck_id;
    web::LookupCombo& cmdb_Bank;
    web::LookupCombo& cmdb_Cardtype;
    web::Panel& PCheckDate;
    web::Button& btn_Check_date;
    web::Button& btn_Check_dateH;
};
void SetupPaymentInputs(const TPaymentInputs& p);
// Cash needs none of them, a cheque its number, bank and dates, a card its number and type.
void EnablePaymentInputs(const TPaymentInputs& p, int payMethod);

class TVoucherForm : public web::Form {
public:
    explicit TVoucherForm(const TVoucherKind& kind);

    web::Panel& PHead = add<web::Panel>("PHead");
    web::Label& L1 = PHead.add<web::Label>("L1");
    web::Edit& xBill_id = PHead.add<web::Edit>("xBill_id");
    web::Edit& xVoucher_id = PHead.add<web::Edit>("xVoucher_id");
    web::Label& lblDeleted = PHead.add<web::Label>("lblDeleted");
    web::Panel& PCust = add<web::Panel>("PCust");
    web::Edit& xCustName = PCust.add<web::Edit>("xCustName");
    web::Edit& xCustBalance = PCust.add<web::Edit>("xCustBalance");
    web::Edit& xBill_dues = PCust.add<web::Edit>("xBill_dues");
    web::Panel& PDate = add<web::Panel>("PDate");
    web::Button& btn_Voucher_date = PDate.add<web::Button>("btn_Voucher_date");
    web::Label& lblVoucher_date = PDate.add<web::Label>("lblVoucher_date");
    web::Button& btn_Voucher_dateH = PDate.add<web::Button>("btn_Voucher_dateH");
    web::Label& lblVoucher_dateH = PDate.add<web::Label>("lblVoucher_dateH");
    web::TimeEdit& zVoucherTime = PDate.add<web::TimeEdit>("zVoucherTime");
    web::Panel& PPay = add<web::Panel>("PPay");
    web::NumberEdit& xCredits = PPay.add<web::NumberEdit>("xCredits");
    web::LookupCombo& xPayMethod = PPay.add<web::LookupCombo>("xPayMethod");
    web::Panel& PCheque = add<web::Panel>("PCheque");
    web::Edit& xCheck_id = PCheque.add<web::Edit>("xCheck_id");
    web::LookupCombo& cmdb_Bank = PCheque.add<web::LookupCombo>("cmdb_Bank");
    web::LookupCombo& cmdb_Cardtype = PCheque.add<web::LookupCombo>("cmdb_Cardtype");
    web::Panel& PCheckDate = add<web::Panel>("PCheckDate");
    web::Button& btn_Check_date = PCheckDate.add<web::Button>("btn_Check_date");
    web::Label& lblCheck_date = PCheckDate.add<web::Label>("lblCheck_date");
    web::Button& btn_Check_dateH = PCheckDate.add<web::Button>("btn_Check_dateH");
    web::Label& lblCheck_dateH = PCheckDate.add<web::Label>("lblCheck_dateH");
    web::Edit& xRemarks = add<web::Edit>("xRemarks");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnPrint = buttons.add<web::Button>("btnPrint");
    web::Button& btnDesign = buttons.add<web::Button>("btnDesign");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    web::DataSet db;
    Tx60MsgHolder Fx;
    const TPaymentInputs Payment{PCheque,    xCheck_id,      cmdb_Bank,      cmdb_Cardtype,
                                 PCheckDate, btn_Check_date, btn_Check_dateH};

    // Form state, set by the opener before LoadVoucher.
    int VoucherId = 0;
    db::Currency BillId;
    TVoucherResultMethod OnResult;
    std::optional<TVoucherSettlement> Settlement;

    const TVoucherKind& Kind() const { return kind_; }
    // Opens the row (a new one when VoucherId is 0) and the lists; errors are shown, the form stays usable.
    void LoadVoucher();
    // The row as a voucher record (the amount from the form's amount column).
    TVouchers CurrentVoucher() const;
    // The payment controls by the row's pay method.
    void Field_Change();
    // Picks a date for "0|Voucher_date", "1|Voucher_date", "0|Check_date" or "1|Check_date".
    void DateButtonClick(const std::string& hint);
    void btnCloseClick();
    // Refuses (UserError with RefusalText) when the user lacks the right.
    void RequireRight(const char* action) const;

protected:
    // The column that holds the amount ("Credits"; an outlay's is "Debits").
    virtual const char* AmountField() const { return "Credits"; }
    // The defaults of a new row after the common ones (hotel, type, date, time, bill, customer, user).
    virtual void NewRecordDefaults() {}
    // Refuses an amount above what the voucher may carry; `stored` is the row as saved before.
    virtual void CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored);
    // After the row is written: notifies OnResult or prints the receipt.
    virtual void AfterSave(const TVouchers& v);
    // The voucher's receipt (Print, Design and the print after a save): the receipt of its type, unless
    // the form prints its own.
    virtual void PrintReceipt(int voucherId, bool design) const { PrintVoucher(kind_.VoucherType, voucherId, design); }
    // The cancel of a new voucher before the form closes.
    virtual void CancelledNew() {}
    // The refusal of a missing right.
    virtual web::UserError RefusalText() const;
    // The caption before a reservation's number, and the refusal of a missing date: each form's message
    // holder numbers its texts its own way.
    virtual std::string ReservationCaption() const { return Fx.GetItem(7); }
    virtual web::UserError InvalidDateText() const { return web::UserError(Fx.GetStrE(12), Fx.GetStrA(12)); }
    // Whether the user holds the action on the form's screen.
    virtual bool HasRight(const char* action) const = 0;

    void Notify(const VoucherResultArray& values) const {
        if (OnResult) OnResult(values);
    }
    void closeRequested() override { btnCloseClick(); }
    // Customer, balance and dues boxes of the row.
    virtual void RefreshInfo();
    void RefreshDateLabels();

private:
    void beforePost();
    void apply();
    void afterCancel();
    void cancelNew();

    const TVoucherKind& kind_;
    std::optional<TVouchers> stored_;
    bool closing_ = false;
    bool justSaved_ = false;
};
