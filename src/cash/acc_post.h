#pragma once

// Posting the records to the accounting database (TAccPost, screen "Acc_Post"): the manager ticks the
// kinds of records to send (sales invoices, customers' collections, outlays and adjustments) and
// optionally a date range, and starts one run of the session's posting (session/posting.h).
//
// The answer tells what the run did: "No records found to be posted" when nothing was posted, the
// reason when the run failed or the accounts refused a record, and "Records posted successfully"
// only when records were posted, followed by each payment taken for another hotel that was left
// unposted and why ("Customers payment" posts those, in both hotels' books). "Date range" opens the dates; a range
// needs both its dates, the first not after the last, and is then inclusive on both ends.

#include <array>

#include "foundation/msg_holder.h"
#include "platform/web/web.h"

class TAccPost : public web::Form {
public:
    TAccPost();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");

    web::CheckBox& C1 = add<web::CheckBox>("C1");
    web::Panel& PF_Date = add<web::Panel>("PF_Date");
    web::Panel& PFrom = PF_Date.add<web::Panel>("PFrom");
    web::Label& lblFrom = PFrom.add<web::Label>("lblFrom");
    web::Button& btn_From = PFrom.add<web::Button>("btn_From");
    web::Label& XFrom = PFrom.add<web::Label>("XFrom");
    web::Button& btn_fromH = PFrom.add<web::Button>("btn_fromH");
    web::Label& XFromH = PFrom.add<web::Label>("XFromH");
    web::Panel& PTo = PF_Date.add<web::Panel>("PTo");
    web::Label& lblTo = PTo.add<web::Label>("lblTo");
    web::Button& btn_to = PTo.add<web::Button>("btn_to");
    web::Label& XTo = PTo.add<web::Label>("XTo");
    web::Button& btn_ToH = PTo.add<web::Button>("btn_ToH");
    web::Label& XToH = PTo.add<web::Label>("XToH");

    web::Panel& P0 = add<web::Panel>("P0");
    web::CheckBox& C2 = P0.add<web::CheckBox>("C2");
    web::CheckBox& c3 = P0.add<web::CheckBox>("c3");
    web::CheckBox& c4 = P0.add<web::CheckBox>("c4");
    web::CheckBox& c5 = P0.add<web::CheckBox>("c5");
    web::CheckBox& CAll = P0.add<web::CheckBox>("CAll");

    web::ProgressBar& Bar = add<web::ProgressBar>("Bar");
    web::Panel& PButtons = add<web::Panel>("PButtons");
    web::Button& btnOk = PButtons.add<web::Button>("btnOk");
    web::Button& btnCancel = PButtons.add<web::Button>("btnCancel");

    Tx60MsgHolder Fx;

    // The range's dates, yyyymmdd on the Gregorian calendar; 0 until picked.
    int DateFrom() const { return dates_[0]; }
    int DateTo() const { return dates_[1]; }
    // Puts a date of either calendar into the range's first (to false) or last end; its twin on the
    // other calendar follows. 0 empties that end.
    void SetRangeDate(bool to, int date);

    // "Ok": checks the link, the kinds and the range, then runs the posting once and answers.
    void PostRecords();

private:
    void pickRangeDate(bool to, bool hijri);

    std::array<int, 2> dates_{};
};

// Checks "Open" on "Acc_Post" (a refusal does nothing) and shows the form.
void OpenAccPost();

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterAccPostForms();
