#pragma once

// The notices of a closed stay: an e-mail and an SMS to the hotel's managers and to the guest, each
// under its own switches, stating the figures of the bill as closed. They are sent after the
// closing's commit; a notice that cannot be sent is reported and never undoes the check-out. So are
// the prints handed over with the closed stay.

#include <cstdint>
#include <string>
#include <vector>

#include "checkout/checkout_compute.h"

class TUniMainModule;

// The stay row as the notices read it.
struct TCheckOutNoticeRow {
    TCheckOutRow Row;
    std::string UnitId, UnitTypeName;
    std::string DiscountText;
};

struct TCheckOutMails {
    std::string ManagerTo, ManagerBody;  // empty To: no mail
    std::string GuestTo, GuestBody;
};
TCheckOutMails ComposeCheckOutMails(TUniMainModule& m, const TCheckOutNoticeRow& r);

struct TCheckOutSms {
    std::string ManagerText;  // empty: no SMS
    std::string GuestNumber, GuestText;
};
TCheckOutSms ComposeCheckOutSms(TUniMainModule& m, const TCheckOutNoticeRow& r);

// Each mail body goes to the daily log, then to the mail component. Raises what the component
// raises (EMailSenderError when it cannot be made).
void SendCheckOutMail(TUniMainModule& m, const TCheckOutNoticeRow& r);
// Nothing when SMS is off. The gateway's answers are logged by the sender.
void SendCheckOutSMS(TUniMainModule& m, const TCheckOutNoticeRow& r);

// The prints handed over with a closed stay: its invoice and its insurance statement, as asked. Each
// waits its turn for a print slot; what the server was too busy to print, or could not print for
// another reason (named), is told in the texts returned (in the session's language, with where to
// print it again), none when everything printed. Raises nothing: the stay is closed either way.
std::vector<std::string> PrintClosedStay(std::int64_t bill, bool invoice, bool insurance);
