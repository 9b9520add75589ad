#pragma once

// The bulk e-mail and SMS sender to the hotel's guests (TMailSender, screen "Mail_Sender"): the
// operator finds guests of the session's hotel by filters, ticks them, gathers their addresses or
// mobile numbers and sends one message.
//
// Every guest gets a message of their own, one after the other, with the progress shown and each
// recipient's result (sent, or not sent and why) listed at the end: one mail with every guest in
// its "To" would show each guest the others' addresses, and one gateway request for all numbers
// would hide which of them failed.
//
// The stored sender password never goes to the browser: the Password box stays empty with a hint
// that one is stored, and the stored one is used unless the operator types another.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/web/web.h"

// The search inputs of the screen, as typed.
struct TGuestSearch {
    bool UseRange = false;  // "Guest No." ticked
    std::string FromNo{}, ToNo{};
    std::string Name{};     // "*" stands for any text; the name begins with what is typed
    std::string Sponsor{};  // the same on the sponsor's name
    int Balance = 0;        // 0 debits and credits, 1 debits, 2 credits
    int Stay = 0;           // 0 checked out and existing, 1 checked out, 2 existing
    int DateFrom = 0;       // Gregorian yyyymmdd; the bill-date condition needs both
    int DateTo = 0;
};

// The guests' query of the search on the hotel, every typed value bound. A "Guest No." range that
// is not two numbers of 1 or more, from the lower to the higher, is refused with "Incorrect guest
// numbers range.".
db::Statement GuestSearchStatement(const TGuestSearch& search, int hotelId, const db::Dialect& dialect);

// A typed name as its LIKE pattern: "*" becomes "%", "%" is appended, the escape character "\"
// doubled (the pattern goes with ESCAPE '\').
std::string GuestNamePattern(std::string_view typed);

// The guest's mobile number: the three phones joined by blanks and trimmed, then the first word,
// words being separated by blank, ",", "-", ";" or "_" (one leading separator is skipped).
std::string GuestFirstMobile(std::string_view phone1, std::string_view phone2, std::string_view phone3);

// The addresses or numbers of a recipients box: split at "," and ";", trimmed, without empty ones
// and without repeats (the first kept, compared without regard to case).
std::vector<std::string> SplitRecipients(std::string_view text);

// One recipient's outcome of a send.
struct TSendOutcome {
    std::string Recipient;
    bool Sent = false;
    std::string Reason;  // why it was not sent; empty when sent
};

class TMailSender : public web::Form {
public:
    TMailSender();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");

    web::Panel& PBody = add<web::Panel>("PBody");
    web::Panel& PList = PBody.add<web::Panel>("PList");
    web::GroupBox& gbFilter = PList.add<web::GroupBox>("gbFilter");
    web::Panel& PGuests = gbFilter.add<web::Panel>("PGuests");
    web::CheckBox& chGuestNo = PGuests.add<web::CheckBox>("chGuestNo");
    web::Edit& edFromNo = PGuests.add<web::Edit>("edFromNo");
    web::Edit& edToNo = PGuests.add<web::Edit>("edToNo");
    web::Edit& edCustName = PGuests.add<web::Edit>("edCustName");
    web::Edit& edSponsor = PGuests.add<web::Edit>("edSponsor");
    web::Panel& PChoices = gbFilter.add<web::Panel>("PChoices");
    web::RadioGroup& rgBalance = PChoices.add<web::RadioGroup>("rgBalance");
    web::RadioGroup& rgStay = PChoices.add<web::RadioGroup>("rgStay");
    web::Panel& PDates = gbFilter.add<web::Panel>("PDates");
    web::CheckBox& chDateRange = PDates.add<web::CheckBox>("chDateRange");
    web::Button& btnFromDate = PDates.add<web::Button>("btnFromDate");
    web::Label& lblFromDate = PDates.add<web::Label>("lblFromDate");
    web::Button& btnFromDateH = PDates.add<web::Button>("btnFromDateH");
    web::Label& lblFromDateH = PDates.add<web::Label>("lblFromDateH");
    web::Button& btnToDate = PDates.add<web::Button>("btnToDate");
    web::Label& lblToDate = PDates.add<web::Label>("lblToDate");
    web::Button& btnToDateH = PDates.add<web::Button>("btnToDateH");
    web::Label& lblToDateH = PDates.add<web::Label>("lblToDateH");
    web::Panel& PTools = PList.add<web::Panel>("PTools");
    web::Button& btnSearch = PTools.add<web::Button>("btnSearch");
    web::Button& btnSelectAll = PTools.add<web::Button>("btnSelectAll");
    web::Button& btnDeselectAll = PTools.add<web::Button>("btnDeselectAll");
    web::Button& btnAddToReceiver = PTools.add<web::Button>("btnAddToReceiver");
    web::Label& lblCount = PTools.add<web::Label>("lblCount");
    web::Label& lblStatus = PTools.add<web::Label>("lblStatus");
    web::Grid& G = PList.add<web::Grid>("G");
    web::ProgressBar& Progress = PList.add<web::ProgressBar>("Progress");

    web::PageControl& pcSend = PBody.add<web::PageControl>("pcSend");
    web::TabSheet& tsEmail = pcSend.addPage("tsEmail", "");
    web::Edit& edFrom = tsEmail.add<web::Edit>("edFrom");
    web::Edit& edPassword = tsEmail.add<web::Edit>("edPassword");
    web::Panel& PMailTo = tsEmail.add<web::Panel>("PMailTo");
    web::Memo& edMailTo = PMailTo.add<web::Memo>("edMailTo");
    web::Button& btnFillMailTo = PMailTo.add<web::Button>("btnFillMailTo");
    web::Edit& edSubject = tsEmail.add<web::Edit>("edSubject");
    web::Memo& edBody = tsEmail.add<web::Memo>("edBody");
    web::Edit& edAttachment = tsEmail.add<web::Edit>("edAttachment");
    web::Button& btnSendEmail = tsEmail.add<web::Button>("btnSendEmail");
    web::TabSheet& tsSms = pcSend.addPage("tsSms", "");
    web::Panel& PSmsTo = tsSms.add<web::Panel>("PSmsTo");
    web::Memo& edSmsTo = PSmsTo.add<web::Memo>("edSmsTo");
    web::Button& btnFillSmsTo = PSmsTo.add<web::Button>("btnFillSmsTo");
    web::Memo& edMessage = tsSms.add<web::Memo>("edMessage");
    web::Button& btnSendSms = tsSms.add<web::Button>("btnSendSms");
    web::TabSheet& tsResults = pcSend.addPage("tsResults", "");
    web::Label& lblResults = tsResults.add<web::Label>("lblResults");
    web::Grid& GResults = tsResults.add<web::Grid>("GResults");

    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::Button& btnCancel = PBottom.add<web::Button>("btnCancel");

    // Checked, Cust_id, Cust_Name, Email, Phone_1: the guests of the last search.
    web::DataSet Guests;
    // Recipient, Sent, Result: each recipient's outcome of the last send.
    web::DataSet Results;

    // The tabs and boxes as the hotel's settings have them.
    void Start();
    TGuestSearch SearchInputs() const;
    // Refuses a wrong guest range (the list stays as it was), else replaces the list.
    void Search();
    // The bill-date range (either calendar's dates); 0 clears an end.
    void SetDates(int from, int to);
    void ToggleCurrent();
    void SetAll(bool checked);
    // Appends the ticked rows' e-mails (or mobile numbers) to their box, each once.
    void AddTickedEmails();
    void AddTickedMobiles();
    // Send to every recipient of the box (first filled from the ticked rows when empty).
    void SendEmail();
    void SendSms();
    int TickedCount() const;

private:
    void pickDate(bool to, bool hijri);
    void showDates();
    void showRange();
    void addTicked(web::Memo& box, const char* field);
    // Sends to one recipient after the other, the progress shown meanwhile.
    std::vector<TSendOutcome> sendEach(const std::vector<std::string>& recipients,
                                       const std::function<TSendOutcome(const std::string&)>& one);
    void showOutcomes(const std::vector<TSendOutcome>& outcomes, const std::string& channel);
    void countTicks();
    int dateFrom_ = 0;
    int dateTo_ = 0;
};

// Opens the screen (needs "Open" on "Mail_Sender").
void OpenMailSender();

// Fills the main menu's "(Mail - SMS) Sender " item; called once at program start.
void RegisterMailSenderForms();
