#pragma once

// The reservation lists (TListRes, screen "List_Reservations"): the hotel's live reservations,
// newest first, and, with the setting ShowBackupReservasion, the backup (over-booking) ones on a
// second tab; every unit's or one unit's. From a row the operator edits the reservation, cancels
// it (with the tourism platform's cancellation), turns it into a rent, adjusts its deposit and
// prints the tab. A long tab holds its newest rows and says so under them (web::readListRows); its
// print reads the whole filter.
//
// A reservation's money lies in vouchers whose Bill_id is minus its Trans_id; its credit is what
// they took in less what they paid back. A reservation holding a credit of either sign cannot be
// cancelled until the vouchers balance.
//
// Every permission is checked on opening and again on each action; every value reaches SQL bound.

#include <functional>
#include <string>

#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/db/variant.h"
#include "platform/web/web.h"

// The room board's tile refresh: gets the unit whose reservations changed.
using TResListCallback = std::function<void(const db::Variant& unitId)>;

// Credits less debits of the reservation's live vouchers of types 0 to 2; 0 on any error.
db::Currency ReservationCredit(int HotelId, db::Currency TransId);

class TListRes : public web::Form {
public:
    TListRes();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Label& lblUser = FormCap.add<web::Label>("lblUser");
    web::PageControl& pcLists = add<web::PageControl>("pcLists");
    web::TabSheet& tsRes = pcLists.addPage("tsRes", "");
    web::Panel& PTools = tsRes.add<web::Panel>("PTools");
    web::Button& btnRent = PTools.add<web::Button>("btnRent");
    web::Button& btnEdit = PTools.add<web::Button>("btnEdit");
    web::Button& btnDel = PTools.add<web::Button>("btnDel");
    web::Button& btnAdjust = PTools.add<web::Button>("btnAdjust");
    web::Button& btnPrint = PTools.add<web::Button>("btnPrint");
    web::Button& btnRefresh = PTools.add<web::Button>("btnRefresh");
    web::Grid& G = tsRes.add<web::Grid>("G");
    web::TabSheet& tsBackup = pcLists.addPage("tsBackup", "");
    web::Panel& PBTools = tsBackup.add<web::Panel>("PBTools");
    web::Button& btnBRent = PBTools.add<web::Button>("btnBRent");
    web::Button& btnBEdit = PBTools.add<web::Button>("btnBEdit");
    web::Button& btnBDel = PBTools.add<web::Button>("btnBDel");
    web::Button& btnBPrint = PBTools.add<web::Button>("btnBPrint");
    web::Button& btnBRefresh = PBTools.add<web::Button>("btnBRefresh");
    web::Grid& g2 = tsBackup.add<web::Grid>("g2");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::Button& btnClose = PBottom.add<web::Button>("btnClose");

    web::DataSet db;   // "List_Reservations": Reservations
    web::DataSet db4;  // "List_Reservations4": BackupReservations
    Tx60MsgHolder Fx;

    std::string UnitId;  // empty: every unit
    TResListCallback Callback;

    // Column visibility, the lists, the tab and the empty-list box.
    void InitLists();
    void LoadReservations();
    void LoadBackupReservations();
    // One handler for the row buttons of both tabs.
    void Button_Click(web::Button& button);

private:
    void load(bool backup);
    void rowChanged(bool backup);
    void rentRow(bool backup);
    void editRow(bool backup);
    void deleteRow(bool backup);
    void adjustRow();
    void printTab(bool backup);
};

// Needs "Open" on "List_Reservations". UnitId empty lists every unit's reservations; the callback
// (may be empty) hears of each cancelled reservation's unit.
void OpenListReservations(const std::string& UnitId, TResListCallback Callback);

// ---- Shared with the reservation search ---------------------------------------------------------------

// A reservation row as an action takes it when its button is pressed; later steps never look at
// the grid again (it may have been reloaded under an open dialog).
struct TResRowValues {
    int HotelId = 0;
    db::Currency TransId, MainTransId, CustId, AttBillId, MainSuBillId, ConvertedBillId;
    std::string UnitId, AttUnitsId, MainSuUnitsId;
    db::Currency Rate;
    int Freq = 0, UserId = 0, DateIn = 0;
    bool Deleted = false, Converted = false, IsAttachedRoom = false;
};
TResRowValues ResRowValues(const web::DataSet& ds);

// "Rent" may be pressed: the unit has a tile that is not rented, the row is the tile's next
// reservation or arrives today, and the row is not converted yet.
bool ReservationRentAllowed(const TResRowValues& row);

// What the conversion question adds for a reservation arriving after today (on a line of its own),
// or nothing: the clerk may go on, knowing the stay starts now.
std::string EarlyArrivalNote(const TResRowValues& row, bool backup);

// Turns the reservation into a rent and reports it to the tourism platform. A reservation that did
// not convert (another session took it, or the conversion failed) shows why and stops there, with no
// bill recalculated, no tile touched and nothing sent. userId books the new rent.
// Returns the new bill, 0 when nothing was converted.
db::Currency ConvertReservation(const TResRowValues& row, int userId, bool backup, bool successBox,
                                std::function<void()> afterSend);

// Takes the reservation's charge off the guest's ledger (dated today) and flags it deleted; true when
// the flag was written.
bool SoftDeleteReservation(const TResRowValues& row, bool backup, int today);

// The cancellation with the tourism platform: asks for nothing more, sends, and runs onCancelled
// after the sender form closed with "Ok" on a successful send, or at once when the link is off;
// onStopped (may be empty) when the sender form closed otherwise.
void SendReservationCancel(const TResRowValues& row, bool backup, int reasonId, bool withCharges,
                           std::function<void()> onCancelled, std::function<void()> onStopped = {});

// The texts both reservation screens show.
namespace restext {
inline constexpr const char* NoRightE = "You do not have permission to do this task";
inline constexpr const char* NoRightA = "ليس لديك الصلاحية لعمل هذه الوظيفة";
inline constexpr const char* ConvertQuestionE = "Reservation number (@) will be converted to rent.";
inline constexpr const char* ConvertQuestionA = "سيتم تحويل الحجز رقم (@) إلى تأجير.";
inline constexpr const char* DeleteQuestionE = "System  will delete Reservation no";
inline constexpr const char* DeleteQuestionA = "سيتم حذف الحجز رقم ";
inline constexpr const char* HasCreditE = "Reservation number (@) has credit, plz adjust it before delete.";
inline constexpr const char* HasCreditA = "الحجز رقم (@) به قيمة مسدده، برجاء تسوية الحجز قبل إلغاءه.";
inline constexpr const char* MustSettleE = "The Credit Value must paid back or adjusted.";
inline constexpr const char* MustSettleA = "القيمة المدفوعة يجب ردها للعميل أو تسويتها.";
inline constexpr const char* ConvertedE = "This group converted to rent can not be edited ";
inline constexpr const char* ConvertedA = "هذه المجموعة تم تحويلها لايجار لا يمكن التعديل";
inline constexpr const char* DoneE = "done";
inline constexpr const char* DoneA = "تم ";
// Our own: a conversion that produced no bill, and a delete whose flag was not written.
inline constexpr const char* NotConvertedE = "The reservation was not converted to a rent.";
inline constexpr const char* NotConvertedA = "لم يتم تحويل الحجز إلى تأجير.";
inline constexpr const char* NotDeletedE = "The reservation was not deleted.";
inline constexpr const char* NotDeletedA = "لم يتم حذف الحجز.";
}  // namespace restext

// Opens the reservation form of the table on the unit and reservation (0: a new one), with no
// callback.
void OpenReservationForm(bool backup, const std::string& unitId, db::Currency transId);
