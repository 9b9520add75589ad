#pragma once

// The hotel's settings: the record each session holds (SetupData), the registry that ties every
// member to its row of table Settings, and the operations that load and save them.
//
// Rows of Settings hold texts, one row per (Hotel_id, Setting_id, User_ID, Dept_ID). User_ID is -1
// for the hotel's rows (a caller's 0 is stored as -1), the given user for the desktop-lock group
// (108 to 114) and the session's logged-in user for the display preferences (145, 147 to 150, 164).
// Dept_ID is 0. Booleans are written "True" / "False".

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/business_days.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "session/setting_secrets.h"

struct TCreditFooter {
    std::string Footer1, Footer2, Footer3, Footer4, Footer5;
};

struct TDebitsFooter {
    std::string Footer1, Footer2, Footer3, Footer4, Footer5;
};

struct TFirmInfo {
    std::string FirmName;
    std::string Address;
    std::string FirmNameE;
    std::string AddressE;
    std::string Phone;
    std::string Fax;
    TCreditFooter CRFooter;
    TDebitsFooter DebFoorer;
    std::string TaxNumber;
};

struct TTesa {
    int ComNo = 0;
    int BaudRate = 0;
    bool Eject = false;
    int Delay = 0;
    int TimeOut = 0;
    int Encoder = 0;
};

struct Tzk {
    int ComNo = 0;
    int BaudRate = 0;
    bool ISUsbConn = false;
    bool IsSerialConn = false;
};

struct TMail {
    std::string SenderAdress;
    std::string SenderPassword;
    std::string Host;
    int Port = 0;
    std::string BCC;
    std::string CC;
    bool ISSendToManager = false;
    bool SendMAfterRes = false;
    bool SendMfterChangeRoom = false;
    bool SendMfterCheckout = false;
    bool SendMEndDaySummary = false;
    bool SendMEndDayDetails = false;
    std::string sendTime;
    std::string ManagerEmails;
    bool IsSentToCust = false;
    bool SendCustAfterRes = false;
    bool SendCustfterChangeRoom = false;
    bool SendCustfterCheckout = false;
};

// A font of the look settings; no setting row fills it.
struct TSetupFont {
    std::string Name;
    int Size = 0;
    int Color = 0;
    bool Bold = false;
    bool Italic = false;
};

// The settings of the session's hotel. Members start empty; a load fills every member that has a
// setting id and leaves the others empty.
//
// The secret members (SMSPassword, Mail.SenderPassword, SCTH_Password, SCTH_ApiKey,
// Municipality_AccessToken) hold the decrypted values. They exist only in the server's memory:
// forms must never send them to a browser (show a placeholder and write a new value only when the
// user types one).
struct TAppSetupDataRec {
    std::string Version;
    std::string Storage_path;
    int BackupLastDate = 0;
    bool DoBackup = false;
    std::string BackupPath;
    int BackupCount = 0;
    TFirmInfo FirmInfo;
    std::array<std::string, 10> AdviseFooter;  // items 1..10 at 0..9
    std::array<std::string, 4> CurrNames;      // items 1..4 at 0..3
    std::array<int, 3> Numbering{};            // items 1..3 at 0..2
    bool LockDesktop = false;
    int Recalc_UserID = 0;
    int Recalc_StartDate = 0;
    int Recalc_StartTime = 0;
    int Recalc_EndDate = 0;
    int Recalc_EndTime = 0;
    int Recalc_TimeOut = 0;
    bool AutoPreparing = false;
    int DayStart = 0;
    int DayEnd = 0;
    bool UseDayCheck = false;
    bool RestrictIdentity = false;
    bool AllowDues = false;
    bool AllowInsuranceCashBook = false;
    bool AutoValidateRes = false;
    bool RestrictCheckInDate = false;
    bool RunCreditsAdviseAfterRent = false;
    bool AutoCheckOut = false;
    bool TimeAM_PM = false;
    std::string DesktopBackground;
    std::string UnitFontInfo;
    std::string StatusFontInfo;
    bool UseActionToolbar = false;
    bool UseTransactionToolbar = false;
    bool LinkToTelvarin = false;
    std::string TelvarinPath;
    bool LinkToAccounts = false;
    std::string AccountsPath;
    int AccFirm_id = 0;
    int AccYear_id = 0;
    db::Currency AccCust;
    db::Currency AccCash;
    db::Currency AccBank;
    db::Currency AccSales;
    int AccUser = 0;
    // The account of what other hotels of the chain owe this one and it owes them: a payment taken here
    // for another hotel's guest is due to that hotel, one taken there for a guest here is due from it.
    db::Currency AccClearing;
    std::string LogoPath;
    bool CheckAutoExtentionLimit = false;
    int AutoExtentionLimit = 0;
    TTesa Tesa;
    Tzk zk;
    bool ShowHijriInReport = false;
    bool RoomHasSingleBillCustomer = false;
    bool UseTotalsAproxNearstInt = false;
    bool UseTotalsAproxHieghtHalf = false;
    db::Currency Taxpercentage;
    db::Currency Taxpercentage2;
    bool AllowMailSender = false;
    int AutoMailSendLastDate = 0;
    int AutoMailSendLastTime = 0;
    TMail Mail;
    bool UseHijri = false;
    int AutoSMSSendLastTime = 0;
    bool SMSAllow = false;
    int AutoSMSSendLastDate = 0;
    std::string SMSDomainName;
    std::string SMSUserName;
    std::string SMSPassword;
    int SMSLang = 0;
    bool smsUniFormat = false;
    std::string SMSSenderName;
    bool SMSISSendSTomanger = false;
    std::string SMSManNumbers;
    bool SMSManAfterReservation = false;
    bool SMSManAfterRent = false;
    bool SMSManAfterCheckout = false;
    bool SMSManAfterChangeRoom = false;
    bool SMSManEndDaySummary = false;
    std::string SMSManEndDayTime;
    bool SMSManSendHeader = false;
    bool SMSManSendCustomer = false;
    bool SMSManSendUnitData = false;
    bool SMSManSendReservations = false;
    bool SMSManSendFooter = false;
    bool SMSManSendInvData = false;
    std::string SMSManHeaderStr;
    std::string SMSManfooterStr;
    bool SMSISSendSToCust = false;
    bool SMSCustAfterReservation = false;
    bool SMSCustAfterRent = false;
    bool SMSCustAfterCheckout = false;
    bool SMSCustAfterChangeRoom = false;
    bool SMSCustSendHeader = false;
    bool SMSCustSendCustomer = false;
    bool SMSCustSendUnitData = false;
    bool SMSCustSendReservations = false;
    bool SMSCustSendFooter = false;
    bool SMsCustSendInvData = false;
    std::string SMSCustHeaderStr;
    std::string SMSCustfooterStr;
    std::string HotelRate;
    std::string HotelRatedata;
    db::Currency TaxbaladyPercent;
    std::string Snapchat;
    std::string Instagram;
    std::string WhatsApp;
    bool RoomCost_include_taxs = false;
    std::string UnitSinglename;
    std::string CustomerSingleName;
    std::string UnitPloralname;
    std::string CustomerPloralName;
    std::string UnitSinglenameE;
    std::string CustomerSingleNameE;
    std::string UnitPloralnameE;
    std::string CustomerPloralNameE;
    bool UseMaxUnitPrice = false;
    bool ShowBackupReservasion = false;
    bool UseSCTH = false;
    std::string SCTH_UserId;
    std::string SCTH_Password;
    std::string SCTH_ApiKey;
    std::string SCTH_PMS;
    std::string SCTH_MainURL;
    bool UseMunicipalityPlatform = false;
    std::string Municipality_AccessToken;
    std::string Municipality_MainURL;
    std::string Municipality_PMS;
    std::string Man_NameAr;
    std::string Man_NameEn;
    std::string Man_Mobile;
    std::string Man_City;
    std::string Man_Fax;
    std::string Man_Phone;
    std::string Man_Email;
    std::string Man_CommercialRecord;
    std::string Man_LicenseNumber;
    std::string Man_Street;
    std::string Man_District;
    std::string Man_LocationDescription;
    double Man_LocationLat = 0;
    double Man_LocationLng = 0;
    int Man_RoomsCount = 0;
    std::string VatNumber;
    bool UseZakateRestriction = false;
    bool AddTaxNoForCustomer = false;
    bool CustMustPayBeforeCheckIN = false;
    bool CustMustPayFullBeforeCheckIN = false;
    std::string Channel;
    int Maincolor = 0;
    int Tocolor = 0;
    int FromColor = 0;
    int buttonColors = 0;
    int Hovercolor = 0;
    int MenuBackground = 0;
    int CornerRadius = 0;
    int Rounding = 0;
    bool Transparent = false;
    bool Flat = false;
    TSetupFont fontbutton;
    std::string MSStyleName;
    int MSStylei = 0;
    bool UseglassButton = false;
    std::string BorderSkinName;
    bool UseCurvey = false;
    int CurvyBackColor = 0;
    std::string CurvyFont_;
    TSetupFont CurvyFont;
    int AutoSyncLastDate = 0;
};

// The business-day and rounding settings of the record, as the day arithmetic takes them.
TDaySettings DaySettingsOf(const TAppSetupDataRec& setup);
TTotalRounding TotalRoundingOf(const TAppSetupDataRec& setup);

// --- Registry ------------------------------------------------------------------------------------

// Whose row a setting is.
enum class TSettingOwner {
    Hotel,        // shared by every user of the hotel (User_ID -1)
    GivenUser,    // the user passed to the operation: the desktop lock and the board's stamps
    SessionUser,  // the session's logged-in user: display preferences
};

// A default that is not a fixed text.
enum class TSettingDefault {
    Fixed,
    Background,  // the start folder + "files/Graphics/Background/Back_01.jpg"
    UnitsCount,  // the number of rows of table Units
};

// Where a setting lives in the record; the alternative also gives the value's type.
using TSettingMember =
    std::variant<std::string& (*)(TAppSetupDataRec&), int& (*)(TAppSetupDataRec&), bool& (*)(TAppSetupDataRec&),
                 db::Currency& (*)(TAppSetupDataRec&), double& (*)(TAppSetupDataRec&)>;

struct TSettingDef {
    int Setting_id = 0;
    const char* Setting_name = "";
    TSettingMember Member;
    const char* Default = "";  // the text written for a missing row
    TSettingOwner Owner = TSettingOwner::Hotel;
    // Booleans: "True" (any case), "1" and "-1" are true, anything else false. A strict Boolean
    // takes "True"/"False" in any case or a number (non-zero true) and refuses any other text.
    bool StrictBoolean = false;
    bool Saved = true;    // written by SaveHotelSettings
    bool Secret = false;  // stored sealed with the settings key
    TSettingDefault DefaultKind = TSettingDefault::Fixed;
};

// Every setting, in the order of loading.
std::span<const TSettingDef> SettingsRegistry();
// nullptr for an id without a setting.
const TSettingDef* FindSetting(int settingId);

// "True" / "False", as Booleans are stored.
std::string SettingBoolText(bool value);

// --- Load and save -------------------------------------------------------------------------------

// What the session gives every settings operation beyond its arguments.
struct TSettingsContext {
    int CurrentUserID = 0;    // owner of the display preferences
    std::string StartFolder;  // the server's start folder, ending with "/"
    // The key of the secret settings; empty means [Secrets] KeyFile of the start folder's program
    // INI file (absolute, or relative to the start folder), else StartFolder + kSettingKeyFileName.
    std::filesystem::path SecretKeyFile;
    // Overrides the key (tests); the file is not touched then.
    std::shared_ptr<const TSettingSecretKey> SecretKey;

    // The key, read from (or created in) its file on first use. Throws SettingSecretError.
    std::shared_ptr<const TSettingSecretKey> Key() const;
};

// A load that cannot go on: the hotel's rows cannot be read, or a stored text does not convert to
// its member's type (a non-numeric text in an integer or money setting, an empty text in DayStart,
// a text that is no Boolean for a strict Boolean). The members read before it stay filled.
class SettingsLoadError : public std::runtime_error {
public:
    SettingsLoadError(int settingId, const std::string& message) : std::runtime_error(message), SettingId(settingId) {}
    int SettingId;  // 0 when the rows could not be read
};

// Fills every member that has a setting id from the hotel's rows, creating missing rows with their
// defaults. UserId owns the desktop-lock group. Throws SettingsLoadError.
void LoadHotelSettings(db::Connection& conn, const TSettingsContext& context, TAppSetupDataRec& setup, int HotelId,
                       int UserId, int DeptId = 0);
// Writes every setting but 304, 305 and 356. A row that cannot be written is logged and skipped.
// False when the rows could not be read or the save ended early.
bool SaveHotelSettings(db::Connection& conn, const TSettingsContext& context, const TAppSetupDataRec& setup,
                       int HotelId, int UserId);
// The same for LockDesktop and the Recalc_ stamps (108 to 114) only. They are saved together or not
// at all; with a patience, not at all (false) when the file engine's writer turn does not come
// within it.
void LoadDesktopLockSettings(db::Connection& conn, const TSettingsContext& context, TAppSetupDataRec& setup,
                             int HotelId, int UserId, int DeptId = 0);
bool SaveDesktopLockSettings(db::Connection& conn, const TSettingsContext& context, const TAppSetupDataRec& setup,
                             int HotelId, int UserId, std::optional<std::chrono::milliseconds> patience = std::nullopt);

// The given settings of the hotel (its own rows, not a user's) as they stand, without writing a row: a
// missing row or a null value gives the setting's default. For a look at another hotel's settings;
// secret settings stay sealed. Throws SettingsLoadError.
void PeekHotelSettings(db::Connection& conn, TAppSetupDataRec& setup, int HotelId, std::span<const int> SettingIds);

// One setting's value text, its row created with Default when missing; Default also stands for a
// null value. Never throws: a failure gives Default.
std::string ReadHotelSetting(db::Connection& conn, const TSettingsContext& context, int HotelId, int SettingId,
                             std::string_view SettingName, std::string_view Default, int DeptId, int UserId);
// Updates or inserts one setting's row. Never throws: a failure is logged ("CopyStreamToFile1:" and
// the message) and gives false.
bool WriteHotelSetting(db::Connection& conn, const TSettingsContext& context, int HotelId, int SettingId,
                       std::string_view SettingName, std::string_view Value, int DeptId, int UserId);

// Where the settings operations write their log lines instead of the daily log of the session the
// thread serves (the default, an empty function). Returns the function installed before.
using SettingsLogFunction = std::function<void(const std::string& line)>;
SettingsLogFunction SetSettingsLog(SettingsLogFunction log);
