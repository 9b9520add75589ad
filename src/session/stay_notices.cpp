/*
 * Builds the SMS text about a stay and finds the guest's number to send it to. The hotel's
 * settings are first reduced to one set of switches and texts, for the managers or for the guest,
 * so a single composer serves both. Nothing is sent here.
 */
#include "session/stay_notices.h"

#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"

// The values fill TStaySmsPieces by position. Several neighbours are bools, so a changed order
// there still compiles but switches the wrong pieces; the reservations switch governs Period.
TStaySmsPieces ManagerSmsPieces(const TAppSetupDataRec& s) {
    return {s.SMSManSendHeader,  s.SMSManHeaderStr,        s.SMSManSendCustomer, s.SMSManSendUnitData,
            s.SMSManSendInvData, s.SMSManSendReservations, s.SMSManSendFooter,   s.SMSManfooterStr};
}

TStaySmsPieces GuestSmsPieces(const TAppSetupDataRec& s) {
    return {s.SMSCustSendHeader,  s.SMSCustHeaderStr,        s.SMSCustSendCustomer, s.SMSCustSendUnitData,
            s.SMsCustSendInvData, s.SMSCustSendReservations, s.SMSCustSendFooter,   s.SMSCustfooterStr};
}

// Appends the pieces in a fixed order. In English, header "H", guest "A" and footer "F" with the
// other pieces off give "H-Guest A-F"; without a header the text starts with "-".
std::string ComposeStaySms(TUniMainModule& m, const TStaySmsPieces& p, const TStayNoticeFigures& f) {
    const bool english = m.SetupData.SMSLang == 1;
    auto label = [english](const char* e, const char* a) { return std::string(english ? e : a); };
    auto money = [](db::Currency c) { return c.toString(); };
    std::string t = p.Header ? p.HeaderText : std::string();
    if (p.Customer) t += "-" + label("Guest ", "النزيل ") + f.GuestName;
    if (p.Unit) t += "-" + label("Unit ", "الوحدة _") + f.UnitId + " " + f.UnitTypeName;
    if (p.Invoice) {
        const std::string end = "\n\r";
        t += "-" + label("Invoice no ", "فاتورة رقم ") + f.BillId.toString(0) + end;
        t += "-" + label("Rental cost ", "تكلفة الإيجار ") + money(f.RentCost) + end;
        t += "-" + label("Services ", " تكلفة الخدمات ") + money(f.Services) + end;
        t += "-" + label("Total cost ", "إجمالي التكلفة  ") + money(f.Total) + end;
        t += "-" + label("Credits  ", "إجمالي المسدد ") + money(f.Credits) + end;
        // PayBack changes only the label; the amount is printed as it stands in Dues, sign
        // included.
        t += "-" + (f.PayBack ? label("Pay-back ", "المرتجع ") : label("Dues ", "المتبقي ")) + money(f.Dues) + end;
    }
    if (p.Period)
        t += "-" + label("Stay Period  ", "مدة الاقامة ") + label("IN ", "دخول  ") + DateIntToDashText(m, f.DateIn) +
             " " + label("Out ", "خروج ") + DateIntToDashText(m, f.DateOut);
    if (p.Footer) t += "-" + p.FooterText;
    return t;
}

std::string GuestSmsNumber(TUniMainModule& m, db::Currency custId) {
    std::string phone =
        Trim(MainDLookup(m, "Customers", "Phone_1", "(Hotel_ID = ?) and Cust_Id = ?", {m.CurrentHotelID, custId})
                 .toString());
    const CharSet separators(" ,-;_");
    // The empty test must come first, since front() needs a character. Just one separator is
    // dropped: "-555;777" becomes "555;777", which yields "555".
    if (!phone.empty() && separators.contains(phone.front())) phone.erase(0, 1);
    std::string number = Trim(NextWord(phone, separators));
    // A stored "0" counts as no number.
    return number == "0" ? std::string() : number;
}
