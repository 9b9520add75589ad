#pragma once

// The one door to the tourism authority's hotels platform. Reservations, check-ins, check-outs,
// service charges, cancellations and the hotel's occupancy are reported through
// SendToTourismPlatform; it gathers the data, has the message built, posts it with basic
// authentication and the gateway's API key, reads the answer, writes one SCTH_Loger row per call,
// stores the platform's ids back on the bill or reservation, retries once with the other
// create/update flag when the platform asks, and shows the rows of the send in the sender form.
//
// Every failure is a failure: a refused or timed-out connection, an answer that is not JSON or an
// error code. The log row keeps what was sent and what came back (or why nothing came); secrets
// (the password and the API key) never reach the log or the screen.
//
// All of it runs on the session's thread and blocks it for at most the HTTP time-outs of the
// program INI (section "SCTH", keys "ConnectTimeout" and "Timeout", in seconds; 10 and 30 when
// unset).

#include <functional>
#include <string>
#include <string_view>

#include "integrations/scth_log_view.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

// The operation words of SendToTourismPlatform, compared without regard to case.
namespace ScthOperation {
inline constexpr std::string_view SendReservasion = "SendReservasion";
inline constexpr std::string_view Rent = "Rent";
inline constexpr std::string_view Services = "Services";
inline constexpr std::string_view Checkout = "Checkout";
inline constexpr std::string_view FullCheckout = "FullCheckout";
inline constexpr std::string_view CancelBackupRes = "CancelBackupRes";
inline constexpr std::string_view CancelRes = "CancelRes";
inline constexpr std::string_view Occupacy = "Occupacy";
}  // namespace ScthOperation

// The service names, compared without regard to case; each selects the message and the gateway path.
namespace ScthService {
inline constexpr std::string_view createOrUpdateBooking = "createOrUpdateBooking";
inline constexpr std::string_view CancelBooking = "CancelBooking";
inline constexpr std::string_view BookingExpenseDetails = "BookingExpenseDetails";
inline constexpr std::string_view OccupancyUpdate = "OccupancyUpdate";
inline constexpr std::string_view OccupancyUpdate2 = "OccupancyUpdate2";
inline constexpr std::string_view Dayclose = "Dayclose";
}  // namespace ScthService

// The path appended to SCTH_MainURL for a service; empty for an unknown one.
std::string ScthGatewayPath(std::string_view service);

// One call of SendToTourismPlatform.
struct TScthSendParams {
    // Called with the sender form's modal result when it closes.
    std::function<void(int result)> Callback;
    std::string Operation;
    int HotelId = 0;               // the caller's hotel; the sender works on the session's current hotel
    db::Currency SecondId;         // a second reservation or bill treated like the first; 0 for none
    db::Currency MainId;           // the reservation (Trans_id) or bill (Bill_id); 0 for occupancy
    bool UpdateOccupancy = false;  // after a successful send, report the occupancy too
    bool IsBackup = false;         // the reservation lies in BackupReservations
    std::string ServiceName;
    int CancelReasonId = 0;
    bool IsRent = false, IsCheckout = false, IsServices = false;
    bool Spare13 = false, Spare14 = false;  // like the three above, they only ask for the occupancy
    bool WithCharges = false;               // a cancellation with charges
    int ReportDate = 0;                     // yyyymmdd of an occupancy or day close; 0 automatic
    std::string BookingNumbers;
};

// True when the last step of the operation succeeded; true at once with UseSCTH off (nothing is
// built, sent, logged or shown). An automatic day close (service "Dayclose", ReportDate 0) before
// the setting DayStart or after today's successful one returns false without sending or showing.
// Otherwise the sender form shows the rows of this send modally, and Callback gets its result.
bool SendToTourismPlatform(const TScthSendParams& p);

// One platform call and its follow-ups.
struct TScthDispatch {
    int HotelId = 0;
    bool IsReservation = false;  // Id is a reservation, else a bill
    db::Currency Id;
    bool IsBackup = false;
    std::string ServiceName;
    int CancelReasonId = 0;
    bool IsRent = false, IsCheckout = false, IsServices = false;
    bool AsBooking = false;  // a bill reported as a booking (transaction type "1")
    bool ForceFlagUpdate = false, ForceFlagCr = false;
    bool WithCharges = false;
    int ReportDate = 0;
    std::string BookingNumbers;
};

class TTouristSenderForm;

// Success of the call (or of its one retry). Raises web::UserError for service charges of a bill
// not checked out, or whose check-out never reached the platform: nothing is sent or logged then.
bool DispatchTourismOperation(TTouristSenderForm& form, const TScthDispatch& d);

// Posts a message body to the service's gateway path and returns the answer's text. Never raises:
// a failed transfer, an HTTP error status without a body or a missing URL gives "SystemError:" and
// the reason.
std::string PostTourismRequest(TTouristSenderForm& form, const std::string& service, const std::string& body);

// The rows written by one send, shown modally at its end.
class TTouristSenderForm : public web::Form {
public:
    TTouristSenderForm();

    web::Panel& pnlCaption = add<web::Panel>("pnlCaption");
    web::Label& lblCaption = pnlCaption.add<web::Label>("lblCaption");
    web::Label& pnlState = add<web::Label>("pnlState");  // the running operation's title
    web::Memo& Memo1 = add<web::Memo>("Memo1");          // last request, hidden
    web::Memo& Memo2 = add<web::Memo>("Memo2");          // last answer, hidden
    web::Edit& edGetURL = add<web::Edit>("edGetURL");    // last URL, hidden
    TScthLogView& log = add<TScthLogView>("log");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // The SCTH_Id values written by the current send, joined by ","; starts as "0".
    std::string IdList = "0";
    // The result of the last dispatch.
    bool LastResult = false;
    // A new send: the id list back to "0", the grid emptied.
    void StartSend();
    // The rows of the id list, newest first.
    void ReloadRows();
    // Writes the trimmed last answer to the program INI ("Result", "OutPut") and closes.
    void Finish(int result);
};

// The login's automatic day close and the board's reports, connected at start.
void RegisterTourismSender();
