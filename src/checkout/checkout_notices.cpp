/*
 * Tells people about a closed stay by mail, by SMS and on paper. For mail and SMS, a Compose
 * function decides from the settings who is to be told and builds the texts, and the matching Send
 * function delivers whatever came back non-empty. Both take their amounts from figuresOf, so a
 * mail and an SMS for the same row rest on the same calculation. Printing stands apart: it needs
 * only the bill number and returns its failures as messages instead of throwing them.
 */
#include "checkout/checkout_notices.h"

#include <functional>

#include "foundation/daily_log.h"
#include "foundation/text_utils.h"
#include "integrations/email_sender.h"
#include "integrations/sms_sender.h"
#include "platform/web/session.h"
#include "platform/web/user_error.h"
#include "reports/insurance_statement_print.h"
#include "reports/invoice_prints.h"
#include "session/main_module.h"
#include "session/print_gate.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "session/stay_notices.h"

using db::Currency;

namespace {

// Works the totals out from the row and its discount text on each call, so a check-out that sends
// both mail and SMS calculates them twice. Dues and PayBack must travel together: the flag tells
// which way the amount goes.
TStayNoticeFigures figuresOf(TUniMainModule& m, const TCheckOutNoticeRow& r) {
    const TCheckOutTotals t = CalcCheckOutTotals(m, r.Row, r.DiscountText);
    TStayNoticeFigures f;
    f.BillId = r.Row.Bill_id;
    f.GuestName =
        MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and Cust_Id = ?", {m.CurrentHotelID, r.Row.Cust_id})
            .toString();
    f.UnitId = r.UnitId;
    f.UnitTypeName = r.UnitTypeName;
    f.DateIn = r.Row.Date_in;
    f.DateOut = r.Row.Date_out;
    f.RentCost = t.RentTotal;
    f.Services = t.ServicesTotal;
    f.Total = t.NetTotal;
    f.Credits = t.Credits;
    f.Dues = t.Dues;
    f.PayBack = t.PayBack;
    return f;
}

std::string mailBody(TUniMainModule& m, const TStayNoticeFigures& f, bool toManager) {
    const bool arabic = m.IsRTL;
    // Wording follows the session's language for both recipients; no language of the guest's own
    // is consulted.
    auto w = [arabic](const char* e, const char* a) { return std::string(arabic ? a : e); };
    const std::string end = "\n\r";
    const TFirmInfo& firm = m.SetupData.FirmInfo;
    std::string b;
    if (toManager) {
        b += w("Dear  Manager ", "عزيزى  المدير") + " : " + end;
        b += w("Customer ", "النزيل  ") + ":" + f.GuestName + end;
    } else {
        b += w("Dear  ", "عزيزى ") + f.GuestName + " : " + end;
        b += w("Thank you for choosing our hotel ", "شكرا لاختياركم فندقنا للاقامة ") + end;
    }
    b += w("Invoice no. :", "فاتورة رقم :") + f.BillId.toString(0) + end;
    b += w("Rental cost :", "تكلفة الإيجار: ") + f.RentCost.toString() + end;
    b += w("Services :", " تكلفة الخدمات :") + f.Services.toString() + end;
    b += w("Total cost :", "إجمالي التكلفة : ") + f.Total.toString() + end;
    b += w("Credits : ", "إجمالي المسدد :") + f.Credits.toString() + end;
    // One amount under two captions: 50 with PayBack set is listed as money going back to the
    // guest, and 50 without it as money still owed.
    b += (f.PayBack ? w("Pay-back :", "المرتجع :") : w("Dues :", "المتبقي :")) + f.Dues.toString() + end;
    const std::string in = DateIntToDashText(m, f.DateIn), out = DateIntToDashText(m, f.DateOut);
    b += w("IN ", "دخول  ") + ":" + in + " " + w("Out ", "خروج ") + ":" + out + end;
    b += w("Stay Period  ", "مدة الاقامة ") + w("IN ", "دخول  ") + in + " " + w("Out ", "خروج ") + out +
         w("Thanks ", "شكرا") + end;
    // Each hotel detail left blank in the settings drops its whole line, so no caption stands
    // without a value.
    if (!firm.FirmName.empty()) b += w("Hotel :", "فندق :") + firm.FirmName + end;
    if (!firm.Address.empty()) b += w("Adress :", "العنوان :") + firm.Address + end;
    if (!firm.Phone.empty()) b += w("Phone :", "الهاتف :") + firm.Phone + end;
    if (!firm.Fax.empty()) b += w("Fax :", "الفاكس :") + firm.Fax + end;
    return b;
}

}  // namespace

// An empty ManagerTo or GuestTo in the result means that no mail goes to that side;
// SendCheckOutMail relies on this. With mail switched off in the settings, both stay empty and
// nothing is looked up.
TCheckOutMails ComposeCheckOutMails(TUniMainModule& m, const TCheckOutNoticeRow& r) {
    const TAppSetupDataRec& s = m.SetupData;
    TCheckOutMails out;
    if (!s.AllowMailSender) return out;
    // A manager address of "0" counts as none, just like a blank one; the guest's address gets the
    // same treatment below.
    const bool toManager =
        s.Mail.SendMfterCheckout && !IsEmptyText(s.Mail.ManagerEmails) && s.Mail.ManagerEmails != "0";
    std::string guestMail;
    if (s.Mail.SendCustfterCheckout) {
        const db::Variant v = MainDLookup(m, "Customers", "Cust_Email", "(Hotel_ID = ?) and Cust_Id = ?",
                                          {m.CurrentHotelID, r.Row.Cust_id});
        // Null becomes an empty string and blanks are trimmed first, so an address of " 0 " is
        // also recognised as missing.
        guestMail = Trim(v.isNull() ? std::string() : v.toString());
        if (guestMail == "0") guestMail.clear();
    }
    // Leaves before figuresOf, which saves the totals calculation and the name lookup when nobody
    // is to be written to.
    if (!toManager && guestMail.empty()) return out;
    const TStayNoticeFigures f = figuresOf(m, r);
    if (toManager) {
        out.ManagerTo = s.Mail.ManagerEmails;
        out.ManagerBody = mailBody(m, f, true);
    }
    if (!guestMail.empty()) {
        out.GuestTo = guestMail;
        out.GuestBody = mailBody(m, f, false);
    }
    return out;
}

// The manager needs two switches and a number list, the guest two switches and a number that
// GuestSmsNumber can supply. Without a number the guest's text stays empty, and that is what keeps
// SendCheckOutSMS from sending it.
TCheckOutSms ComposeCheckOutSms(TUniMainModule& m, const TCheckOutNoticeRow& r) {
    const TAppSetupDataRec& s = m.SetupData;
    TCheckOutSms out;
    if (!s.SMSAllow) return out;
    const bool toManager = s.SMSManAfterCheckout && s.SMSISSendSTomanger && !IsEmptyText(s.SMSManNumbers);
    const bool toGuest = s.SMSCustAfterCheckout && s.SMSISSendSToCust;
    if (toGuest) out.GuestNumber = GuestSmsNumber(m, r.Row.Cust_id);
    if (!toManager && out.GuestNumber.empty()) return out;
    const TStayNoticeFigures f = figuresOf(m, r);
    if (toManager) out.ManagerText = ComposeStaySms(m, ManagerSmsPieces(s), f);
    if (!out.GuestNumber.empty()) out.GuestText = ComposeStaySms(m, GuestSmsPieces(s), f);
    return out;
}

void SendCheckOutMail(TUniMainModule& m, const TCheckOutNoticeRow& r) {
    const TCheckOutMails mails = ComposeCheckOutMails(m, r);
    const TMail& mail = m.SetupData.Mail;
    // The manager's mail goes first, then the guest's. The pairs hold copies of the strings, so
    // the loop does not depend on the lifetime of mails.
    for (const auto& [to, body] : {std::pair{mails.ManagerTo, mails.ManagerBody}, {mails.GuestTo, mails.GuestBody}}) {
        if (to.empty()) continue;
        // Logged before the send, so the text is already handed to the log if sending then fails.
        WriteAppLog(m.FilesPath, body);
        SendMailWithSettings(mail, mail.SenderAdress, mail.SenderPassword, to, "Checkout Details", body, "");
    }
}

void SendCheckOutSMS(TUniMainModule& m, const TCheckOutNoticeRow& r) {
    const TCheckOutSms sms = ComposeCheckOutSms(m, r);
    // Testing the text is enough here, because a text is composed only when there are numbers to
    // send it to.
    if (!sms.ManagerText.empty()) SendSms(m.SetupData.SMSManNumbers, sms.ManagerText);
    if (!sms.GuestText.empty()) SendSms(sms.GuestNumber, sms.GuestText);
}

// Prints the chosen papers, the invoice before the insurance statement, and returns one message
// for each that did not come out. An empty result means that nothing asked for failed.
std::vector<std::string> PrintClosedStay(std::int64_t bill, bool invoice, bool insurance) {
    std::vector<std::string> late;
    const std::string no = std::to_string(bill);
    // Each print is told apart: a busy server, or any other failure with its reason, in the session's
    // language; one that fails does not keep the next from printing.
    auto print = [&](const std::function<void()>& run, const std::string& busyE, const std::string& busyA,
                     const std::string& failedE, const std::string& failedA) {
        std::string reason;
        try {
            // A false result is taken as the server being busy and gets its own message without a
            // reason; exceptions take the path below.
            if (PrintInTurn(run)) return;
            late.push_back(web::tr(busyE, busyA));
            return;
        } catch (const web::UserError& e) {
            // Handled ahead of std::exception so that the reason keeps both its wordings and can
            // be shown in the session's language.
            reason = web::tr(e.english(), e.arabic());
        } catch (const std::exception& e) {
            reason = e.what();
        }
        // The reason takes the place of "@" after the language is chosen. For bill 1042 and the
        // reason "no paper", the English message begins "Invoice no. 1042 could not be printed (no
        // paper)."
        late.push_back(ReplaceText(web::tr(failedE, failedA), "@", reason));
    };
    if (invoice)
        print([&] { PrintRep467(false, bill); },
              "The server is too busy to print invoice no. " + no + " now. Print it again from Search Invoices.",
              "الخادم مشغول الآن فلم تطبع الفاتورة رقم " + no + ". اطبعها مرة أخرى من بحث الفواتير.",
              "Invoice no. " + no + " could not be printed (@). Print it again from Search Invoices.",
              "تعذرت طباعة الفاتورة رقم " + no + " (@). اطبعها مرة أخرى من بحث الفواتير.");
    if (insurance)
        print([&] { PrintRep445(bill); },
              "The server is too busy to print the insurance statement of invoice no. " + no + " now.",
              "الخادم مشغول الآن فلم يطبع كشف التأمين للفاتورة رقم " + no + ".",
              "The insurance statement of invoice no. " + no + " could not be printed (@).",
              "تعذرت طباعة كشف التأمين للفاتورة رقم " + no + " (@).");
    return late;
}
