#pragma once

// Sender bill data: everything about one rent bill or one reservation that the tourism-authority and
// municipality senders turn into their messages — the stay rows, the reservation, the guest, the unit
// type, the expense items, the platform ids already held and the rent dues — gathered into a
// TUnitSBills. This only gathers and computes; the senders build the messages, set the platform's
// create/update flags and keep the objects of one sending in a TBillsList.
//
// Callers set the ids and mode flags, call RecalcUnitInfo and read the records.

#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/currency.h"

class TUniMainModule;

struct TUnitData {
    std::string mUnit_ID;
    int mUnit_Type = 0;
    std::string mUnit_TypeNameA, mUnit_TypeNameE;
    int mSCTHRoomType_Id = 0;
    int Capacity = 0;     // the type's UCapacityMax
    int maxCapacity = 0;  // the type's UCapacityMin
};

struct TCustomerRec {
    db::Currency Cust_ID;
    int nationalityCode = 0;  // 901 when the nationality has no platform code, 900 without a nationality
    int gender = 0;
    int customerType = 0;
    int purposeOfVisit = 0;
    int dateOfBirth = 0;
};

// One service row of the bill as the platform takes it.
struct texpenseItem {
    int expenseDate = 0;
    int itemNumber = 0;  // the service id
    int RowNumber = 0;
    int expenseTypeId = 0;
    db::Currency unitPrice;  // the row's amount, Qty × Cost (the item carries no quantity of its own)
    db::Currency Discount;
    db::Currency VAT;  // on unitPrice
    db::Currency MunicipalityTax;
    db::Currency GrandTotal;  // unitPrice + VAT
    short paymentType = 0;
    short CUFlag = 0;  // 1 create, 2 update (sent before)
    bool Sent = false;
};

struct texpenseItems {
    db::Currency Bill_ID;
    std::vector<texpenseItem> ex;
};

struct StatusInfoRec {
    int StatusID = 0;
    std::string StatusNamea, StatusNamee;
    std::string Hinta[5], Hinte[5];
};

// The platform's create/update flags, set by the senders.
struct TScthFlags {
    bool IS_Res_CR = false, IS_Res_UP = false;
    bool Is_RentCheckIN_Cr = false, Is_RentCheckIN_Up = false;
    bool Is_RentCheckout_CR = false, Is_RentCheckout_UP = false;
    bool IS_BookingExpenseDetails_CR = false, IS_BookingExpenseDetails_UP = false;
    bool IS_OccupanyUpdate = false;
    bool Is_IS_CancelBooking_Cr = false, Is_IS_CancelBooking_Up = false;
};

// One stay row with the bill's totals.
struct RentInfoRec : TScthFlags {
    int SCTH_RentTypeId = 0;
    TUnitData unitData;
    TCustomerRec CustData;
    texpenseItems expenseItems;
    int StatusID = 0;
    db::Currency mcurRentBill_ID, mcurRentRow_ID, mcurRentCust;
    std::string mstrRentCusta, mstrRentCuste;
    int miRentFirstDate = 0, miRentLastDate = 0;
    int miRentDateIn = 0, miRentDateOut = 0, miRentTimeIn = 0, miRentTimeOut = 0;
    int RequiredCapacity = 0;
    db::Currency mcurRentRateExtraDay, mcurRentRateDecreasedDay;
    int miRentRateType = 0;
    int miRenTfrxeq = 0;  // the frequency; the platform's day count once gathered for it
    db::Currency mCurRentRate;
    db::Currency miTotalCost_a;  // total with taxes
    db::Currency miTotalCost_b;  // stay cost after the special discount
    db::Currency miTotalCost_c;  // services
    db::Currency miTotalCredits, miTotalDues;
    int miRentCapacity = 0;
    StatusInfoRec mStatusInfo;
    bool mCalc_First_Day = false;
    db::Currency mCalc_First_Day_Amount;
    bool mCalc_last_Day = false;
    db::Currency mCalc_Last_Day_Amount;
    db::Currency mSpecial_disc;
    db::Currency Added_Tax_amount, Added_Tax_Perc, Added_Tax_amount2, Added_Tax_Perc2;
    db::Currency Tax_Balady_amount, Tax_Balady_Perc;
    db::Currency miNetCost;
    std::string TransactionID, CorrelationID;
    std::string ConvertedRes_TransactionID, ConvertedRes_CorrelationID;
    bool Checked_out = false;
    int SCTH_PaymentType = 0;
    int cancelReason = 0;
    bool cancelWithCharges = false;
    db::Currency DailyRoomRate, TotalRoomRate;
    int TotalDurationDays = 0;
    db::Currency Last_Municipality_Id;
    std::string Last_Municipality_RequestId;
    int ResRoomDaysNo = 0;
    db::Currency MunicipalityTotalRate;
};

struct ReservationInfoRec : TScthFlags {
    TUnitData unitData;
    TCustomerRec CustData;
    db::Currency mcurReservationTransID, mcurReservationCust, mCurReservationCredit;
    std::string mstrReservationCusta, mstrReservationCuste;
    int miReservationVoucherID = 0;
    int miReservationDateIn = 0, miReservationDateOut = 0, miReservationTimeIn = 0, miReservationTimeOut = 0;
    int miReservationRateType = 0, miReservationFreq = 0;
    int SCTH_RentTypeId = 0;
    db::Currency mCurReservationRate;
    int miFutureReservetionsCount = 0;
    std::string mstrFutureReservationsTexta, mstrFutureReservationsTexte;
    db::Currency miTotalDues, miNetCost;
    bool IsBackup = false;
    std::string TransactionID, CorrelationID;
    int RequiredCapacity = 0;
    db::Currency Added_Tax_amount, Added_Tax_Perc, Added_Tax_amount2, Added_Tax_Perc2;
    db::Currency Tax_Balady_amount, Tax_Balady_Perc;
    int cancelReason = 0;
    int SCTH_PaymentType = 0;
    bool cancelWithCharges = false;
    db::Currency DailyRoomRate, totalRoomRate;
    int TotalDurationDays = 0;
};

class TUnitSBills {
public:
    db::Currency Bill_ID;  // the rent bill; 0 or less for none
    int RowID = 0;         // its stay row to describe
    int Hotel_ID = 0;
    db::Currency ResBill_ID;   // the reservation; 0 or less for none
    db::Currency ResBill_IDC;  // a second reservation id kept for the caller
    db::Currency Last_Municipality_Id;
    std::string Last_Municipality_RequestId;
    // The condition that selects the reservation rows, with "?" for each value of ResBillParams;
    // empty selects the reservation ResBill_ID.
    std::string ResBillCri;
    db::Params ResBillParams;
    // The caller's condition of the rent rows, kept for the caller.
    std::string RentBillCri;
    db::Params RentBillParams;
    bool ISSCTH = false;  // gather the tourism platform's details
    bool IsRent = false;
    int BillDate = 0;
    db::Currency BookingNumber;   // the reservation the bill came from
    bool IsMunicipality = false;  // every stay row of the bill, for the municipality platform
    bool IsBackupReservation = false, IsReservation = false;
    RentInfoRec RentInfo;
    std::vector<RentInfoRec> RentInfos;
    ReservationInfoRec ReservationInfo;
    ReservationInfoRec BackupReservationInfo;

    // A new object with every field zero, empty or false.
    static TUnitSBills CreateBillUnit();
    // Empties the texts.
    void InitializeUnitobject();
    // Gathers for the ids and flags set: the reservation and the backup reservation when ResBill_ID is
    // positive, the rent and its dues when Bill_ID is. RecalcBill is not used. Reads that find nothing
    // leave zeros and empty texts. False when a read failed (logged "RecalcUnitInfo:", the message kept
    // in LastErrorMsg); what was gathered before stays.
    bool RecalcUnitInfo(TUniMainModule& m, bool RecalcBill = false);
    // The rent totals of RentInfo; nothing when Bill_ID is not positive. Raises db::Error.
    void CalculateRentDues(TUniMainModule& m);
    // The unit type of unit.mUnit_ID in the object's hotel. Raises db::Error.
    void GetUnitTypData(TUniMainModule& m, TUnitData& unit);
};

struct TBillsList {
    std::vector<TUnitSBills> vBills;
};
