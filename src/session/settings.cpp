/*
 * Moves a hotel's settings between table Settings and the record TAppSetupDataRec. Load and save
 * walk one registry, whose entries tie a row id to a member, a default text and flags; HotelRows
 * reads and writes the rows and seals or opens the secret ones, while assignMember and memberText
 * convert between row text and member type. The full and the desktop-lock load store the default
 * of a row they miss, so they change the database too; PeekHotelSettings only reads. Loads of the
 * record throw SettingsLoadError, saves report failure as false.
 */
#include "session/settings.h"

#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include "foundation/ini_file.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"

namespace {

// --- Registry ------------------------------------------------------------------------------------

enum : unsigned {
    // Bits for the last argument of S, combined with |. With neither of the two user bits the row
    // is the hotel's, and with neither of the two default bits the default is the fixed text.
    kGivenUser = 1u << 0,
    kSessionUser = 1u << 1,
    kStrict = 1u << 2,
    kNotSaved = 1u << 3,
    kSecret = 1u << 4,
    kBackgroundDefault = 1u << 5,
    kUnitsCountDefault = 1u << 6,
};

// Spreads the flag bits over the fields of an entry. kSessionUser | kStrict is 2 + 4 = 6: the
// owner is the session's user, the Boolean is strict, and the entry is saved, not secret and has a
// fixed default. Where both user bits are given, kGivenUser wins.
TSettingDef S(int id, const char* name, TSettingMember member, const char* defaultText, unsigned flags = 0) {
    TSettingDef d;
    d.Setting_id = id;
    d.Setting_name = name;
    d.Member = member;
    d.Default = defaultText;
    d.Owner = (flags & kGivenUser)     ? TSettingOwner::GivenUser
              : (flags & kSessionUser) ? TSettingOwner::SessionUser
                                       : TSettingOwner::Hotel;
    d.StrictBoolean = flags & kStrict;
    d.Saved = !(flags & kNotSaved);
    d.Secret = flags & kSecret;
    d.DefaultKind = (flags & kBackgroundDefault)   ? TSettingDefault::Background
                    : (flags & kUnitsCountDefault) ? TSettingDefault::UnitsCount
                                                   : TSettingDefault::Fixed;
    return d;
}

// Makes an accessor for a member, nested paths included. The unary plus turns the lambda into a
// plain function pointer whose return type is the member's; that picks the alternative of
// TSettingMember, and assignMember and memberText later choose their conversion by it.
#define M(path) TSettingMember(+[](TAppSetupDataRec & r) -> auto& { return r.path; })

// The one list of settings: id, row name, member, default text and flags. Load and save both walk
// it; nothing else names a setting. The SMS gateway and mail host defaults are placeholders under
// the reserved example.com domain, so nothing is sent anywhere until the hotel sets its own host.
const std::vector<TSettingDef>& registry() {
    // Rows are found by id, not by name, which is why 249 and 356 can carry the same name; an id
    // in use must not be given to another setting, since stored rows refer to it. Names count from
    // 1 and members from 0, and AdviseFooter is flat with five texts a group: AdviseFooter[2][1]
    // is (2 - 1) * 5 + (1 - 1) = 5. A default has to convert to its member's type, or the load of
    // a hotel without that row throws.
    static const std::vector<TSettingDef> defs = {
        S(100, "SetupData.FirmInfo.FirmName", M(FirmInfo.FirmName), "إسم المنشأة"),
        S(101, "SetupData.FirmInfo.Address", M(FirmInfo.Address), "العنوان"),
        S(102, "SetupData.FirmInfo.Phone", M(FirmInfo.Phone), "الهاتف"),
        S(103, "SetupData.FirmInfo.Fax", M(FirmInfo.Fax), "الفاكس"),
        S(108, "LockDesktop", M(LockDesktop), "False", kGivenUser),
        S(109, "Recalc_UserID", M(Recalc_UserID), "0", kGivenUser),
        S(110, "Recalc_StartDate", M(Recalc_StartDate), "0", kGivenUser),
        S(111, "Recalc_StartTime", M(Recalc_StartTime), "0", kGivenUser),
        S(112, "Recalc_EndDate", M(Recalc_EndDate), "0", kGivenUser),
        S(113, "Recalc_EndTime", M(Recalc_EndTime), "0", kGivenUser),
        S(114, "Recalc_TimeOut", M(Recalc_TimeOut), "5", kGivenUser),
        S(115, "CurrNames[1]", M(CurrNames[0]), "ريال"),
        S(116, "CurrNames[2]", M(CurrNames[1]), "ريالان"),
        S(117, "CurrNames[3]", M(CurrNames[2]), "ريالات"),
        S(118, "CurrNames[4]", M(CurrNames[3]), "ريالاً"),
        S(135, "AutoPreparing", M(AutoPreparing), "True"),
        S(136, "DayStart", M(DayStart), "600"),
        S(137, "DayEnd", M(DayEnd), "1400"),
        S(138, "UseDayCheck", M(UseDayCheck), "True"),
        S(139, "RestrictIdentity", M(RestrictIdentity), "True"),
        S(140, "AllowDues", M(AllowDues), "True"),
        S(141, "AllowInsuranceCashBook", M(AllowInsuranceCashBook), "False"),
        S(142, "AutoValidateRes", M(AutoValidateRes), "True"),
        S(143, "RestrictCheckInDate", M(RestrictCheckInDate), "True"),
        S(144, "RunCreditsAdviseAfterRent", M(RunCreditsAdviseAfterRent), "True"),
        S(145, "DesktopBackground", M(DesktopBackground), "", kSessionUser | kBackgroundDefault),
        S(147, "UnitFontInfo", M(UnitFontInfo), "", kSessionUser),
        S(148, "StatusFontInfo", M(StatusFontInfo), "", kSessionUser),
        S(149, "UseActionToolbar", M(UseActionToolbar), "True", kSessionUser),
        S(150, "UseTransactionToolbar", M(UseTransactionToolbar), "True", kSessionUser | kStrict),
        S(151, "AutoCheckOut", M(AutoCheckOut), "False"),
        S(152, "LinkToTelvarin", M(LinkToTelvarin), "False"),
        S(153, "TelvarinPath", M(TelvarinPath), ""),
        S(155, "LinkToAccounts", M(LinkToAccounts), "False"),
        S(156, "AccountsPath", M(AccountsPath), ""),
        S(157, "AccFirm_id", M(AccFirm_id), "0"),
        S(158, "AccYear_id", M(AccYear_id), "0"),
        S(159, "AccCust", M(AccCust), "0"),
        S(160, "AccCash", M(AccCash), "0"),
        S(161, "AccBank", M(AccBank), "0"),
        S(162, "AccSales", M(AccSales), "0"),
        S(163, "AccUser", M(AccUser), "0"),
        S(164, "TimeAM_PM", M(TimeAM_PM), "False", kSessionUser),
        S(171, "CheckAutoExtentionLimit", M(CheckAutoExtentionLimit), "False"),
        S(172, "AutoExtentionLimit", M(AutoExtentionLimit), "0"),
        S(174, "Numbering[1]", M(Numbering[0]), "1"),
        S(175, "Numbering[2]", M(Numbering[1]), "1"),
        S(176, "Numbering[3]", M(Numbering[2]), "1"),
        S(180, "AdviseFooter[1][1]", M(AdviseFooter[0]), ""),
        S(181, "AdviseFooter[1][2]", M(AdviseFooter[1]), ""),
        S(182, "AdviseFooter[1][3]", M(AdviseFooter[2]), ""),
        S(183, "AdviseFooter[1][4]", M(AdviseFooter[3]), ""),
        S(184, "AdviseFooter[1][5]", M(AdviseFooter[4]), ""),
        S(185, "AdviseFooter[2][1]", M(AdviseFooter[5]), ""),
        S(186, "AdviseFooter[2][2]", M(AdviseFooter[6]), ""),
        S(187, "AdviseFooter[2][3]", M(AdviseFooter[7]), ""),
        S(188, "AdviseFooter[2][4]", M(AdviseFooter[8]), ""),
        S(189, "AdviseFooter[2][5]", M(AdviseFooter[9]), ""),
        S(198, "Mail.IsSentToCust", M(Mail.IsSentToCust), "False"),
        S(200, "Tesa.ComNo", M(Tesa.ComNo), "1"),
        S(201, "Tesa.BaudRate", M(Tesa.BaudRate), "1200"),
        S(202, "Tesa.Eject", M(Tesa.Eject), "True"),
        S(203, "Tesa.Delay", M(Tesa.Delay), "500"),
        S(204, "Tesa.TimeOut", M(Tesa.TimeOut), "5"),
        S(205, "Tesa.Encoder", M(Tesa.Encoder), "1"),
        S(206, "ShowHijriInReport", M(ShowHijriInReport), "False"),
        S(215, "SMSDomainName", M(SMSDomainName), "sms.example.com"),
        S(216, "SMSUserName", M(SMSUserName), ""),
        S(217, "SMSPassword", M(SMSPassword), "", kSecret),
        S(218, "SMSAllow", M(SMSAllow), "False"),
        S(219, "SMSLang", M(SMSLang), "1"),
        S(220, "smsUniFormat", M(smsUniFormat), "False"),
        S(221, "AutoMailSendLastDate", M(AutoMailSendLastDate), "0"),
        S(222, "AllowMailSender", M(AllowMailSender), "0", kStrict),
        S(223, "Mail.SenderAdress", M(Mail.SenderAdress), "0"),
        S(224, "Mail.SenderPassword", M(Mail.SenderPassword), "0", kSecret),
        S(225, "Mail.Host", M(Mail.Host), "smtp.example.com"),
        S(226, "Mail.Port", M(Mail.Port), "587"),
        S(228, "Mail.BCC", M(Mail.BCC), ""),
        S(229, "Mail.CC", M(Mail.CC), ""),
        S(241, "zk.ComNo", M(zk.ComNo), "1"),
        S(242, "zk.BaudRate", M(zk.BaudRate), "9600"),
        S(243, "zk.ISUsbConn", M(zk.ISUsbConn), "True"),
        S(244, "zk.IsSerialConn", M(zk.IsSerialConn), "False"),
        S(245, "RoomHasSingleBillCustomer", M(RoomHasSingleBillCustomer), "True"),
        S(246, "UseTotalsAproxNearstInt", M(UseTotalsAproxNearstInt), "False"),
        S(247, "UseTotalsAproxHieghtHalf", M(UseTotalsAproxHieghtHalf), "False"),
        S(248, "Taxpercentage", M(Taxpercentage), "0"),
        S(249, "SetupData.FirmInfo.TaxNumber", M(FirmInfo.TaxNumber), ""),
        S(250, "SMSSenderName", M(SMSSenderName), ""),
        S(257, "SMSISSendSTomanger", M(SMSISSendSTomanger), "False"),
        S(258, "SMSManNumbers", M(SMSManNumbers), ""),
        S(259, "SMSManAfterReservation", M(SMSManAfterReservation), "False"),
        S(260, "SMSManAfterRent", M(SMSManAfterRent), "False"),
        S(261, "SMSManAfterCheckout", M(SMSManAfterCheckout), "False"),
        S(262, "SMSManAfterChangeRoom", M(SMSManAfterChangeRoom), "False"),
        S(263, "SMSManEndDaySummary", M(SMSManEndDaySummary), "False"),
        S(264, "SMSManEndDayTime", M(SMSManEndDayTime), ""),
        S(265, "AutoSMSSendLastDate", M(AutoSMSSendLastDate), "0"),
        S(266, "SMSManSendHeader", M(SMSManSendHeader), "False"),
        S(267, "SMSManSendCustomer", M(SMSManSendCustomer), "False"),
        S(268, "SMSManSendUnitData", M(SMSManSendUnitData), "False"),
        S(269, "SMSManSendReservations", M(SMSManSendReservations), "False"),
        S(270, "SMSManSendFooter", M(SMSManSendFooter), "False"),
        S(271, "SMSManHeaderStr", M(SMSManHeaderStr), ""),
        S(272, "SMSManfooterStr", M(SMSManfooterStr), ""),
        S(273, "SMSISSendSToCust", M(SMSISSendSToCust), "False"),
        S(274, "SMSCustAfterReservation", M(SMSCustAfterReservation), "False"),
        S(275, "SMSCustAfterRent", M(SMSCustAfterRent), "False"),
        S(276, "SMSCustAfterCheckout", M(SMSCustAfterCheckout), "False"),
        S(277, "SMSCustAfterChangeRoom", M(SMSCustAfterChangeRoom), "False"),
        S(278, "SMSCustSendHeader", M(SMSCustSendHeader), "False"),
        S(279, "SMSCustSendCustomer", M(SMSCustSendCustomer), "False"),
        S(280, "SMSCustSendUnitData", M(SMSCustSendUnitData), "False"),
        S(281, "SMSCustSendReservations", M(SMSCustSendReservations), "False"),
        S(282, "SMSCustSendFooter", M(SMSCustSendFooter), "False"),
        S(283, "SMSCustHeaderStr", M(SMSCustHeaderStr), ""),
        S(284, "SMSCustfooterStr", M(SMSCustfooterStr), ""),
        S(290, "Mail.ISSendToManager", M(Mail.ISSendToManager), "False"),
        S(291, "Mail.SendMAfterRes", M(Mail.SendMAfterRes), "False"),
        S(292, "Mail.SendMfterChangeRoom", M(Mail.SendMfterChangeRoom), "False"),
        S(293, "Mail.SendMfterCheckout", M(Mail.SendMfterCheckout), "False"),
        S(294, "Mail.SendMEndDaySummary", M(Mail.SendMEndDaySummary), "False"),
        S(295, "Mail.SendMEndDayDetails", M(Mail.SendMEndDayDetails), "False"),
        S(296, "Mail.sendTime", M(Mail.sendTime), ""),
        S(297, "Mail.ManagerEmails", M(Mail.ManagerEmails), ""),
        S(299, "Mail.SendCustAfterRes", M(Mail.SendCustAfterRes), "False"),
        S(300, "Mail.SendCustfterChangeRoom", M(Mail.SendCustfterChangeRoom), "False"),
        S(301, "Mail.SendCustfterCheckout", M(Mail.SendCustfterCheckout), "False"),
        S(302, "SMSManSendInvData", M(SMSManSendInvData), "False"),
        S(303, "SMSCustSendInvData", M(SMsCustSendInvData), "False"),
        S(304, "AutoMailSendLastTime", M(AutoMailSendLastTime), "0", kNotSaved),
        S(305, "AutoSMSSendLastTime", M(AutoSMSSendLastTime), "0", kNotSaved),
        S(306, "HotelRate", M(HotelRate), ""),
        S(307, "HotelRatedata", M(HotelRatedata), "0"),
        S(308, "TaxbaladyPercent", M(TaxbaladyPercent), "0"),
        S(309, "Snapchat", M(Snapchat), ""),
        S(310, "Instagram", M(Instagram), ""),
        S(311, "WhatsApp", M(WhatsApp), ""),
        S(312, "LogoPath", M(LogoPath), ""),
        S(313, "SetupData.FirmInfo.FirmNamee", M(FirmInfo.FirmNameE), "Company name"),
        S(314, "SetupData.FirmInfo.Addresse", M(FirmInfo.AddressE), "Adress"),
        S(315, "RoomCost_include_taxs", M(RoomCost_include_taxs), "False", kStrict),
        S(316, "UnitSinglename", M(UnitSinglename), ""),
        S(317, "UnitPloralname", M(UnitPloralname), ""),
        S(318, "CustomerSingleName", M(CustomerSingleName), ""),
        S(319, "CustomerPloralName", M(CustomerPloralName), ""),
        S(320, "UnitSinglenameE", M(UnitSinglenameE), ""),
        S(321, "UnitPloralnameE", M(UnitPloralnameE), ""),
        S(322, "CustomerSingleNameE", M(CustomerSingleNameE), ""),
        S(323, "CustomerPloralNameE", M(CustomerPloralNameE), ""),
        S(324, "UseMaxUnitPrice", M(UseMaxUnitPrice), "False", kStrict),
        S(325, "ShowBackupReservasion", M(ShowBackupReservasion), "False", kStrict),
        S(326, "Taxpercentage2", M(Taxpercentage2), "0"),
        S(330, "UseSCTH", M(UseSCTH), "False", kStrict),
        S(331, "SCTH_UserId", M(SCTH_UserId), ""),
        S(332, "SCTH_Password", M(SCTH_Password), "", kSecret),
        S(333, "SCTH_ApiKey", M(SCTH_ApiKey), "", kSecret),
        S(334, "SCTH_PMS", M(SCTH_PMS), ""),
        S(335, "SCTH_MainURL", M(SCTH_MainURL), ""),
        S(336, "UseMunicipalityPlatform", M(UseMunicipalityPlatform), "False", kStrict),
        S(337, "Municipality_AccessToken", M(Municipality_AccessToken), "", kSecret),
        S(338, "Municipality_MainURL", M(Municipality_MainURL), ""),
        S(339, "Municipality_PMS", M(Municipality_PMS), ""),
        S(340, "Man_NameAr", M(Man_NameAr), ""),
        S(341, "Man_NameEn", M(Man_NameEn), ""),
        S(342, "Man_Mobile", M(Man_Mobile), ""),
        S(343, "Man_City", M(Man_City), ""),
        S(344, "Man_Fax", M(Man_Fax), ""),
        S(345, "Man_Phone", M(Man_Phone), ""),
        S(346, "Man_Email", M(Man_Email), ""),
        S(347, "Man_CommercialRecord", M(Man_CommercialRecord), ""),
        S(348, "Man_LicenseNumber", M(Man_LicenseNumber), ""),
        S(349, "Man_Street", M(Man_Street), ""),
        S(350, "Man_District", M(Man_District), ""),
        S(351, "Man_LocationDescription", M(Man_LocationDescription), ""),
        S(352, "Man_LocationLat", M(Man_LocationLat), "0"),
        S(353, "Man_LocationLng", M(Man_LocationLng), "0"),
        S(354, "Man_RoomsCount", M(Man_RoomsCount), "", kUnitsCountDefault),
        S(355, "UseZakateRestriction", M(UseZakateRestriction), "False", kStrict),
        S(356, "SetupData.FirmInfo.TaxNumber", M(VatNumber), "", kNotSaved),
        S(357, "AddTaxNoForCustomer", M(AddTaxNoForCustomer), "False", kStrict),
        S(358, "Channel", M(Channel), ""),
        S(374, "AutoSyncLastDate", M(AutoSyncLastDate), "0"),
        S(375, "CustMustPayBeforeCheckIN", M(CustMustPayBeforeCheckIN), "False", kStrict),
        S(376, "CustMustPayFullBeforeCheckIN", M(CustMustPayFullBeforeCheckIN), "False", kStrict),
        S(377, "AccClearing", M(AccClearing), "0"),
    };
    return defs;
}

#undef M

// --- Log -----------------------------------------------------------------------------------------

std::mutex logMutex;
SettingsLogFunction logFunction;

void writeLog(const std::string& line) {
    // The function is copied under the lock and called after it is released, so it may log or call
    // SetSettingsLog itself without a deadlock, and a slow one does not hold up other threads.
    SettingsLogFunction fn;
    {
        std::lock_guard lock(logMutex);
        fn = logFunction;
    }
    // Without a function of its own a line goes to the daily log of the session the thread serves: a
    // secret another server's key sealed would otherwise fail silently.
    if (fn)
        fn(line);
    else
        FoundationDailyLog(line);
}

// --- Value texts ---------------------------------------------------------------------------------

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The whole text as a number of type T, blanks around and a leading "+" allowed.
template <class T>
std::optional<T> parseNumber(std::string_view text) {
    // from_chars takes neither leading blanks nor a plus sign, so both go first: " +12 " gives 12.
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // end must reach the end of the text, or "12x" would pass as 12. A value too large for T sets
    // ec and is refused rather than cut.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

[[noreturn]] void conversionError(const TSettingDef& def, std::string_view text, const char* type) {
    throw SettingsLoadError(def.Setting_id, "Setting " + std::to_string(def.Setting_id) + " \"" + def.Setting_name +
                                                "\": '" + std::string(text) + "' is not a valid " + type);
}

// Stores a row's text into the member, converted to the member's type.
void assignMember(const TSettingDef& def, TAppSetupDataRec& setup, const std::string& text) {
    // The reference the accessor returns fixes T, and if constexpr compiles just the branch for
    // that type; the last one takes floating-point members. A member is changed only after its
    // text has converted, so a throw leaves its old value.
    std::visit(
        [&](auto member) {
            auto& target = member(setup);
            using T = std::remove_reference_t<decltype(target)>;
            if constexpr (std::is_same_v<T, std::string>) {
                target = text;
            } else if constexpr (std::is_same_v<T, int>) {
                auto v = parseNumber<int>(text);
                if (!v) conversionError(def, text, "integer");
                target = *v;
            } else if constexpr (std::is_same_v<T, bool>) {
                if (!def.StrictBoolean) {
                    // The lenient form never fails: "True" in any case, "1" and "-1" are true, and
                    // everything else is false, an empty text, "2" and " True " with its blanks
                    // included.
                    target = iequals(text, "True") || text == "1" || text == "-1";
                } else {
                    // The strict form trims and accepts a number as well: "2" is true and "0.0"
                    // false, while "yes" and an empty text throw.
                    const std::string_view t = trimBlanks(text);
                    if (iequals(t, "True")) {
                        target = true;
                    } else if (iequals(t, "False")) {
                        target = false;
                    } else {
                        auto v = parseNumber<double>(t);
                        if (!v) conversionError(def, text, "Boolean");
                        target = *v != 0;
                    }
                }
            } else if constexpr (std::is_same_v<T, db::Currency>) {
                auto v = db::Currency::parse(text);
                if (!v) conversionError(def, text, "amount");
                target = *v;
            } else {
                auto v = parseNumber<double>(text);
                if (!v) conversionError(def, text, "number");
                target = *v;
            }
        },
        def.Member);
}

std::string memberText(const TSettingDef& def, const TAppSetupDataRec& setup) {
    // The accessors hand out references for loading; saving only reads through them.
    auto& rec = const_cast<TAppSetupDataRec&>(setup);
    // The reverse of assignMember, with the same choice by type. A Boolean is written in one
    // spelling, so a row that held "-1" holds "True" after the next save.
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = member(rec);
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return value;
            } else if constexpr (std::is_same_v<T, int>) {
                return std::to_string(value);
            } else if constexpr (std::is_same_v<T, bool>) {
                return SettingBoolText(value);
            } else if constexpr (std::is_same_v<T, db::Currency>) {
                return value.toString();
            } else {
                return db::formatDouble(value);
            }
        },
        def.Member);
}

// --- The hotel's rows ----------------------------------------------------------------------------

int storedUser(int user) {
    // User 0 is mapped to -1, the number under which the hotel's own rows are stored. HotelRows
    // passes user numbers through here on reading and on writing, so that both meet at one key; a
    // second pass changes nothing.
    return user == 0 ? -1 : user;
}

// Which user's row holds the setting: GivenUser takes the number the caller passes, SessionUser
// the one in the context, even when the caller passes another. With userId 7 and CurrentUserID 3,
// LockDesktop is row 108 of user 7 and TimeAM_PM row 164 of user 3.
int userOf(const TSettingDef& def, int userId, const TSettingsContext& context) {
    switch (def.Owner) {
        case TSettingOwner::GivenUser: return storedUser(userId);
        case TSettingOwner::SessionUser: return storedUser(context.CurrentUserID);
        case TSettingOwner::Hotel: break;
    }
    return -1;
}

bool isSecret(int settingId) {
    // An id outside the registry is not secret, so ReadHotelSetting and WriteHotelSetting keep
    // such a value in the clear.
    const TSettingDef* def = FindSetting(settingId);
    return def && def->Secret;
}

// The rows of one hotel held in memory for one operation: read once, looked up by key, and kept
// in step with what the operation writes.
class HotelRows {
public:
    // Keeps references to the connection and the context, so both must outlive it. The map starts
    // empty: call readAll or readOne before read, or read takes a stored row for missing and
    // overwrites it with the default. write needs neither.
    HotelRows(db::Connection& conn, const TSettingsContext& context, int hotel)
        : conn_(conn), context_(context), hotel_(hotel) {}

    // Every row of the hotel, of every user and department. Throws db::Error.
    void readAll() {
        take(conn_.query("SELECT Setting_id, User_ID, Dept_ID, Setting_value FROM Settings WHERE Hotel_id = ?",
                         {hotel_}));
    }
    void readOne(int settingId, int user, int dept) {
        take(
            conn_.query("SELECT Setting_id, User_ID, Dept_ID, Setting_value FROM Settings "
                        "WHERE Hotel_id = ? AND Setting_id = ? AND User_ID = ? AND Dept_ID = ?",
                        {hotel_, settingId, storedUser(user), dept}));
    }

    // The row's value text; a missing row is written with the default, a null value gives the
    // default. makeDefault runs only when the default is needed.
    template <class MakeDefault>
    std::string read(int settingId, std::string_view name, MakeDefault&& makeDefault, int dept, int user) {
        user = storedUser(user);
        auto it = rows_.find({settingId, user, dept});
        if (it == rows_.end()) {
            // The default is stored at once under the same key, and returned in the clear even
            // when write seals it. A failed write is logged there and does not change the answer.
            std::string def = makeDefault();
            write(settingId, name, def, dept, user);
            return def;
        }
        // The row exists but holds null: nothing is written, and the default serves this read
        // only.
        if (!it->second) return makeDefault();
        const std::string& stored = *it->second;
        // The key is asked for only when a sealed secret is met, so reading plain rows needs no
        // key file. A secret still in the clear passes as it stands.
        if (!isSecret(settingId) || !TSettingSecretKey::IsSealed(stored)) return stored;
        try {
            if (auto plain = context_.Key()->Open(stored)) return *plain;
            writeLog("Settings: setting " + std::to_string(settingId) + " does not open with the settings key");
        } catch (const std::exception& e) {
            writeLog("Settings: " + std::string(e.what()));
        }
        // Kept sealed, so that a save writes it back unchanged rather than losing it.
        return stored;
    }

    bool write(int settingId, std::string_view name, std::string_view value, int dept, int user) {
        user = storedUser(user);
        try {
            std::string stored(value);
            // A text already sealed is not sealed again: read hands back such a text when it could
            // not open it. If the key cannot be had, the throw comes before the statement runs, so
            // the secret is not stored in the clear.
            if (isSecret(settingId) && !TSettingSecretKey::IsSealed(stored)) stored = context_.Key()->Seal(value);
            // The values passed to exec follow this order. Dept_ID and User_ID are both integers,
            // so a swap would compile and write the wrong row.
            static const std::vector<std::string> columns = {"Hotel_id", "Setting_id",   "Dept_ID",
                                                             "User_ID",  "Setting_name", "Setting_value"};
            static const std::vector<std::string> keys = {"Hotel_id", "Setting_id", "Dept_ID", "User_ID"};
            conn_.exec(conn_.dialect().upsert("Settings", columns, keys),
                       {hotel_, settingId, dept, user, std::string(name), stored});
            // Changed only after the statement has succeeded, so the map does not hold what the
            // table refused. Its key has user before department, the other way round than the
            // statement.
            rows_[{settingId, user, dept}] = std::move(stored);
            return true;
        } catch (const std::exception& e) {
            writeLog(std::string("CopyStreamToFile1:") + e.what());
            return false;
        }
    }

private:
    void take(const db::Recordset& rs) {
        // Both queries select their columns in the order used here. A null value is kept as an
        // entry with nothing in it, so that read can tell it from a row that does not exist.
        for (const auto& row : rs.rows()) {
            const db::Variant& value = row[3];
            rows_[{static_cast<int>(row[0].toInt()), static_cast<int>(row[1].toInt()),
                   static_cast<int>(row[2].toInt())}] =
                value.isNull() ? std::nullopt : std::optional<std::string>(value.toString());
        }
    }

    db::Connection& conn_;
    const TSettingsContext& context_;
    int hotel_;
    std::map<std::tuple<int, int, int>, std::optional<std::string>> rows_;  // (id, user, dept) -> value
};

std::string defaultText(const TSettingDef& def, db::Connection& conn, const TSettingsContext& context) {
    switch (def.DefaultKind) {
        // StartFolder is joined as text, so it has to end in a separator for this path; Key joins
        // with the filesystem operator and does not depend on that.
        case TSettingDefault::Background: return context.StartFolder + "files/Graphics/Background/Back_01.jpg";
        case TSettingDefault::UnitsCount:
            try {
                // Counted only when the row is missing or null. For a missing row, read then
                // stores the number, so later loads take the stored one and do not follow the
                // table Units.
                return std::to_string(conn.scalar("SELECT COUNT(*) FROM Units").toInt());
            } catch (const std::exception&) {
                return "0";
            }
        case TSettingDefault::Fixed: break;
    }
    return def.Default;
}

template <class Filter>
void loadSettings(db::Connection& conn, const TSettingsContext& context, TAppSetupDataRec& setup, int hotelId,
                  int userId, int deptId, Filter&& filter) {
    HotelRows rows(conn, context, hotelId);
    try {
        rows.readAll();
    } catch (const std::exception& e) {
        throw SettingsLoadError(0, std::string("Settings: ") + e.what());
    }
    for (const TSettingDef& def : registry()) {
        if (!filter(def)) continue;
        // The default goes in as a function so that its cost, a query for UnitsCount, arises only
        // when read needs it. The row is sought with deptId and the owner's number; one absent
        // under that key is created there.
        const std::string text = rows.read(
            def.Setting_id, def.Setting_name, [&] { return defaultText(def, conn, context); }, deptId,
            userOf(def, userId, context));
        // A text that does not convert throws here and ends the load: members of earlier entries
        // are already set, later ones keep what they had.
        assignMember(def, setup, text);
    }
}

template <class Filter>
bool saveSettings(db::Connection& conn, const TSettingsContext& context, const TAppSetupDataRec& setup, int hotelId,
                  int userId, Filter&& filter) {
    try {
        HotelRows rows(conn, context, hotelId);
        bool all = true;
        for (const TSettingDef& def : registry()) {
            // Entries flagged kNotSaved are loaded but not saved, so a changed member does not
            // reach its row: 304, 305 and 356.
            if (!def.Saved || !filter(def)) continue;
            // write stands before && so that it runs even after an earlier failure: one bad row
            // makes the result false but does not keep the others from being saved. The rows go to
            // department 0, and nothing is undone here.
            all =
                rows.write(def.Setting_id, def.Setting_name, memberText(def, setup), 0, userOf(def, userId, context)) &&
                all;
        }
        return all;
    } catch (const std::exception&) {
        return false;
    }
}

// Picks the entries kept per given user, 108 to 114. Adding kGivenUser to another entry would
// bring it into the desktop-lock load and save too.
bool isDesktopLock(const TSettingDef& def) {
    return def.Owner == TSettingOwner::GivenUser;
}

}  // namespace

TDaySettings DaySettingsOf(const TAppSetupDataRec& setup) {
    // The braces fill the fields by position, here and in TotalRoundingOf, so a new field order in
    // either struct has to be followed in its function.
    return {setup.DayStart, setup.DayEnd, setup.UseDayCheck};
}

TTotalRounding TotalRoundingOf(const TAppSetupDataRec& setup) {
    return {setup.UseTotalsAproxNearstInt, setup.UseTotalsAproxHieghtHalf};
}

std::span<const TSettingDef> SettingsRegistry() {
    return registry();
}

const TSettingDef* FindSetting(int settingId) {
    // Built on the first call, in a thread-safe way, from pointers into the registry; they hold
    // because that vector is const and never grows. emplace keeps the first entry should an id be
    // listed twice.
    static const std::map<int, const TSettingDef*> byId = [] {
        std::map<int, const TSettingDef*> m;
        for (const TSettingDef& def : registry()) m.emplace(def.Setting_id, &def);
        return m;
    }();
    auto it = byId.find(settingId);
    return it == byId.end() ? nullptr : it->second;
}

std::string SettingBoolText(bool value) {
    return value ? "True" : "False";
}

std::shared_ptr<const TSettingSecretKey> TSettingsContext::Key() const {
    // First match wins: a key given in memory, then a key file given by path, then the one the INI
    // file names, and last the default file name in the start folder. Only the last two read the
    // INI file, and they do so on every call.
    if (SecretKey) return SecretKey;
    if (!SecretKeyFile.empty()) return TSettingSecretKey::FromFile(SecretKeyFile);
    const std::filesystem::path start(StartFolder);
    // Servers of several start folders on one database name one key here; a key of each folder's
    // own could not open what another server sealed.
    const std::string named =
        Trim(IniFile((start / "VireltanWeb.ini").string()).ReadString(kSettingKeySection, kSettingKeyFileKey, ""));
    if (named.empty()) return TSettingSecretKey::FromFile(start / kSettingKeyFileName);
    // A relative name counts from the start folder and an absolute one replaces it. Normalizing
    // makes spellings of one path equal, which matters as FromFile caches by path: "/srv/a" with
    // "../shared.key" gives "/srv/shared.key", the same as from "/srv/b".
    return TSettingSecretKey::FromFile((start / named).lexically_normal());
}

void LoadHotelSettings(db::Connection& conn, const TSettingsContext& context, TAppSetupDataRec& setup, int HotelId,
                       int UserId, int DeptId) {
    // Takes the whole registry, kNotSaved entries too. Per-user entries follow two numbers: UserId
    // for the desktop lock, context.CurrentUserID for the session's own.
    loadSettings(conn, context, setup, HotelId, UserId, DeptId, [](const TSettingDef&) { return true; });
}

bool SaveHotelSettings(db::Connection& conn, const TSettingsContext& context, const TAppSetupDataRec& setup,
                       int HotelId, int UserId) {
    // Opens no transaction of its own: a caller who wants all rows or none has to start one and
    // roll it back on false.
    return saveSettings(conn, context, setup, HotelId, UserId, [](const TSettingDef&) { return true; });
}

void LoadDesktopLockSettings(db::Connection& conn, const TSettingsContext& context, TAppSetupDataRec& setup,
                             int HotelId, int UserId, int DeptId) {
    // Fetches the hotel's rows in one query but converts only the desktop-lock ones, so a bad text
    // in another setting does not stop it.
    loadSettings(conn, context, setup, HotelId, UserId, DeptId, isDesktopLock);
}

bool SaveDesktopLockSettings(db::Connection& conn, const TSettingsContext& context, const TAppSetupDataRec& setup,
                             int HotelId, int UserId, std::optional<std::chrono::milliseconds> patience) {
    // A board's recompute stamps these twice: one transaction is one turn among the file engine's
    // writers and one flush to disk, where a row at a time took seven of each.
    try {
        // Inside a transaction of the caller no second one is started; the rows are then committed
        // or undone with the caller's, and patience is not used.
        const bool nested = conn.inTransaction();
        std::optional<db::Transaction> tx = [&]() -> std::optional<db::Transaction> {
            if (nested) return std::nullopt;
            return db::Transaction::begin(conn, patience);
        }();
        if (!nested && !tx) return false;
        // Leaves before commit: in a transaction of its own, one failed row gives up the whole
        // stamp. A nested call only reports false, and the caller decides about the rows already
        // written.
        if (!saveSettings(conn, context, setup, HotelId, UserId, isDesktopLock)) return false;
        if (tx) tx->commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void PeekHotelSettings(db::Connection& conn, TAppSetupDataRec& setup, int HotelId, std::span<const int> SettingIds) {
    // Only the hotel-wide rows, user -1 and department 0, are asked for. Nothing is written and no
    // key is used, so a sealed secret would arrive in the member sealed.
    std::map<int, std::optional<std::string>> rows;
    try {
        const db::Recordset rs = conn.query(
            "SELECT Setting_id, Setting_value FROM Settings WHERE Hotel_id = ? AND User_ID = -1 AND Dept_ID = 0",
            {HotelId});
        for (const auto& row : rs.rows())
            rows[static_cast<int>(row[0].toInt())] =
                row[1].isNull() ? std::nullopt : std::optional<std::string>(row[1].toString());
    } catch (const std::exception& e) {
        throw SettingsLoadError(0, std::string("Settings: ") + e.what());
    }
    for (int id : SettingIds) {
        const TSettingDef* def = FindSetting(id);
        if (!def) continue;
        const auto it = rows.find(id);
        // A missing and a null row both give the entry's fixed Default text; the defaults that
        // defaultText computes are not worked out here.
        assignMember(*def, setup, it != rows.end() && it->second ? *it->second : std::string(def->Default));
    }
}

std::string ReadHotelSetting(db::Connection& conn, const TSettingsContext& context, int HotelId, int SettingId,
                             std::string_view SettingName, std::string_view Default, int DeptId, int UserId) {
    try {
        HotelRows rows(conn, context, HotelId);
        rows.readOne(SettingId, UserId, DeptId);
        return rows.read(
            SettingId, SettingName, [&] { return std::string(Default); }, DeptId, UserId);
    } catch (const std::exception&) {
        // Unlike the loads of the record, a failed query is not reported: the caller gets Default,
        // and no row is written.
        return std::string(Default);
    }
}

bool WriteHotelSetting(db::Connection& conn, const TSettingsContext& context, int HotelId, int SettingId,
                       std::string_view SettingName, std::string_view Value, int DeptId, int UserId) {
    // No read is needed first, as write finds the row by its key. SettingId decides through the
    // registry whether a clear Value is sealed.
    HotelRows rows(conn, context, HotelId);
    return rows.write(SettingId, SettingName, Value, DeptId, UserId);
}

SettingsLogFunction SetSettingsLog(SettingsLogFunction log) {
    std::lock_guard lock(logMutex);
    // The old function is handed back so that a caller can restore it later. A writeLog that
    // copied it before the exchange may still call it afterwards, so what it uses must live on a
    // little longer.
    return std::exchange(logFunction, std::move(log));
}
