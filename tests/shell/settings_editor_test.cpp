#include "shell/settings_editor.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "picture_samples.h"
#include "settings_fixture.h"
#include "shell/user_security.h"
#include "support/currency_print.h"

using customertest::rights;
using shelltest::filesIn;

namespace {

class SettingsEditorTest : public settingstest::SettingsFormTest {
protected:
    void uploadLogo(TSettingsGeneral* f, const std::string& bytes = shelltest::tinyPng()) {
        shelltest::sendUpload(
            ts().session(), [&](web::UploadedFile& file) { ts().run([&] { f->upLogo.onUpload(file); }); }, bytes,
            "logo.png");
    }
    std::vector<std::string> photos() { return filesIn(shelltest::photoFolder(m().StartFolder)); }
    int timeOut(int bill) {
        return static_cast<int>(
            scalar("SELECT Time_out FROM Bills_b WHERE Hotel_id = ? AND Bill_id = ?", {bill > 100 ? 2 : 1, bill})
                .toInt());
    }
};

}  // namespace

TEST_P(SettingsEditorTest, SavesThePagesAndSetsOpenStaysToTheDayEnd) {
    store([](TAppSetupDataRec& r) {
        r.Taxpercentage = db::Currency::fromInt(15);
        r.UseTotalsAproxHieghtHalf = true;
        r.AutoExtentionLimit = 3;
    });
    addStay(1, 1, 5, "101");
    addStay(2, 1, 5, "102", /*checkedOut*/ true);
    addStay(101, 1, 5, "101", false, /*hotel*/ 2);
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xTaxPercent.text(), "15");
    EXPECT_EQ(f->xDayEnd.time(), 1400);
    EXPECT_TRUE(f->chUseTotalsAprox.checked());
    EXPECT_EQ(f->rgRounding.itemIndex(), 1);
    EXPECT_EQ(f->xFirmName.text(), "إسم المنشأة");
    EXPECT_FALSE(f->Devices.tsTemic.visible());

    // Category 2 proposes 2.5 %, which can still be overwritten.
    ts().type(f->cbHotelRate, "2: Second Category").fire(f->cbHotelRate, "change");
    EXPECT_EQ(f->xBaladyPercent.text(), "2.5");
    ts().type(f->xTaxPercent, "15.5");  // refused by the digits filter: 15 stays
    ts().type(f->xTourismFee, "1.25").type(f->xFirmName, "").type(f->xFirmNameE, "Palm Hotel");
    ts().type(*f->CreditFooter[0], "Thank you").type(f->xCreditSerial, "0").type(f->xCustomerSingleE, "Guest");
    ts().type(f->chUseTotalsAprox, false).fire(f->chUseTotalsAprox, "change");
    ts().type(f->chCheckAutoExtention, true).fire(f->chCheckAutoExtention, "change");
    ts().type(f->xAutoExtentionLimit, "4");
    ts().click(f->btnOk);
    EXPECT_EQ(shown<TSettingsGeneral>(), nullptr);

    const TAppSetupDataRec r = stored();
    EXPECT_EQ(r.Taxpercentage, db::Currency::fromInt(15));
    EXPECT_EQ(r.HotelRatedata, "2");
    EXPECT_EQ(r.HotelRate, "2: Second Category");
    EXPECT_EQ(r.TaxbaladyPercent.toString(), "2.5");
    EXPECT_EQ(r.Taxpercentage2.toString(), "1.25");
    EXPECT_EQ(r.FirmInfo.FirmName, "إسم المنشأة") << "an emptied firm name keeps the stored one";
    EXPECT_EQ(r.FirmInfo.FirmNameE, "Palm Hotel");
    EXPECT_EQ(r.AdviseFooter[0], "Thank you");
    EXPECT_EQ(r.Numbering[0], 1) << "a serial start below 1 is 1";
    EXPECT_EQ(r.CustomerSingleNameE, "Guest");
    EXPECT_FALSE(r.UseTotalsAproxNearstInt || r.UseTotalsAproxHieghtHalf) << "rounding off clears both";
    EXPECT_TRUE(r.CheckAutoExtentionLimit);
    EXPECT_EQ(r.AutoExtentionLimit, 4);
    EXPECT_TRUE(r.RestrictCheckInDate);
    EXPECT_EQ(m().SetupData.FirmInfo.FirmNameE, "Palm Hotel") << "the session's record follows";
    EXPECT_EQ(timeOut(1), 1400);
    EXPECT_EQ(timeOut(2), 1200) << "a checked-out row keeps its time";
    EXPECT_EQ(timeOut(101), 1200) << "another hotel's row too";
}

TEST_P(SettingsEditorTest, BadValuesStopTheSaveAndKeepTheDatabase) {
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    const std::string before = rawValue(313);
    ts().type(f->Devices.chMailAllow, true).fire(f->Devices.chMailAllow, "change");
    ts().type(f->xFirmNameE, "Changed").type(f->Devices.xMailPort, "");
    ts().click(f->btnOk);
    EXPECT_EQ(lastMessage(), "Please enter a whole number: Port");
    ASSERT_NE(shown<TSettingsGeneral>(), nullptr);
    ts().type(f->Devices.xMailPort, "587").type(f->xDayStart, "");
    ts().click(f->btnOk);
    EXPECT_EQ(lastMessage(), "Please enter the day start and end times.");
    EXPECT_EQ(rawValue(313), before);
    ASSERT_NE(shown<TSettingsGeneral>(), nullptr);
    // A text that is no number does not even reach the edit, and stops the save it came with.
    ts().type(f->Devices.chUseMunicipality, true).fire(f->Devices.chUseMunicipality, "change");
    ts().type(f->xDayStart, "07:30").type(f->Devices.xManLat, "-");
    ts().click(f->btnOk);
    EXPECT_EQ(lastMessage(), "\"Location Latitude\" takes a number: \"-\" was not taken.");
    EXPECT_EQ(rawValue(313), before);
    ASSERT_NE(shown<TSettingsGeneral>(), nullptr);
    ts().click(f->btnOk);
    EXPECT_EQ(stored().DayStart, 730);
    EXPECT_EQ(stored().FirmInfo.FirmNameE, "Changed");
    EXPECT_EQ(stored().Man_LocationLat, 0);
}

// A box shows a stored number shortened (the VAT percent whole, the location to four decimals) and
// gives back the stored one, to its last digit, to a Save that never touched it, and to a box typed
// over with the text it shows (in either language's digits); a text typed is the value, through the
// box's own rule (a whole percent, a coordinate to four decimals).
TEST_P(SettingsEditorTest, AnUntouchedBoxKeepsTheStoredNumberAndATypedOneIsTheTypedValue) {
    const db::Currency storedVat = *db::Currency::parse("15.5");
    struct Case {
        std::vector<std::string> vat, lat;  // typed in turn, each with an event of its own
        db::Currency savedVat;
        std::string savedLat;
    };
    const Case cases[] = {
        {{}, {}, storedVat, "24.713552"},
        {{"15"}, {"24.7136"}, storedVat, "24.713552"},
        {{"١٥"}, {"٢٤.٧١٣٦"}, storedVat, "24.713552"},
        {{"16", "15"}, {"24.7", "24.7136"}, db::Currency::fromInt(15), "24.7136"},
        {{"20"}, {"24.713612"}, db::Currency::fromInt(20), "24.7136"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.vat) + " " + testing::PrintToString(c.lat));
        store([&](TAppSetupDataRec& r) {
            r.Taxpercentage = storedVat;
            r.UseMunicipalityPlatform = true;
            r.Man_LocationLat = 24.713552;
            r.Man_LocationLng = -46.675296;
        });
        TSettingsGeneral* f = open();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->xTaxPercent.text(), "15");
        EXPECT_EQ(f->Devices.xManLat.text(), "24.7136");
        for (std::size_t i = 0; i < std::max(c.vat.size(), c.lat.size()); ++i) {
            if (i < c.vat.size()) ts().type(f->xTaxPercent, c.vat[i]);
            if (i < c.lat.size()) ts().type(f->Devices.xManLat, c.lat[i]);
            ts().fire(f->xTaxPercent, "change");
        }
        ts().click(f->btnOk);
        ASSERT_EQ(shown<TSettingsGeneral>(), nullptr) << lastMessage();
        const TAppSetupDataRec r = stored();
        EXPECT_EQ(r.Taxpercentage, c.savedVat);
        EXPECT_EQ(db::formatDouble(r.Man_LocationLat), c.savedLat);
        EXPECT_EQ(db::formatDouble(r.Man_LocationLng), "-46.675296") << "never touched";
    }

    // The whole-number rule is the typed percent's: a fraction typed past the browser is refused.
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    ts().type(f->xTaxPercent, "15.5");
    ts().click(f->btnOk);
    EXPECT_NE(shown<TSettingsGeneral>(), nullptr);
    EXPECT_EQ(stored().Taxpercentage, db::Currency::fromInt(20));
}

// The hotel's three percents go onto every bill and tax invoice: each is from 0 to 100 with at most two
// decimals. Its box takes no sign and holds "100.00"; a percent beyond 100 or finer than a halala is refused
// at Ok in the session's language, naming the box, and nothing is saved; a percent of two decimals is saved
// whole and shown again as saved. A stored percent outside still opens (and is refused at Ok until put right).
TEST_P(SettingsEditorTest, EveryPercentIsFromZeroToAHundredWithTwoDecimals) {
    store([](TAppSetupDataRec& r) {
        r.Taxpercentage = db::Currency::fromInt(15);
        r.TaxbaladyPercent = *db::Currency::parse("2.5");
    });
    const struct {
        const char* box;
        const char* typed;
        const char *said, *saidA;  // none: saved
    } cases[] = {
        {"xBaladyPercent", "-5", "Municipality fee  percentage", "نسبة رسوم البلدية"},
        {"xTourismFee", "-1.5", "Tourism fee", "رسوم السياحة"},
        {"xBaladyPercent", "100.01", "The value of \"Municipality fee  percentage:\" must be between 0 and 100.",
         "يجب أن تكون قيمة \"نسبة رسوم البلدية :\" بين 0 و 100."},
        {"xTaxPercent", "101", "The value of \"Value Added  Tax  percentage :\" must be between 0 and 100.",
         "يجب أن تكون قيمة \"نسبة ضريبة القيمة المضافة :\" بين 0 و 100."},
        {"xTourismFee", "12.755",
         "\"Tourism fee\" takes a percent with at most two decimals: 12.755 cannot be kept. Correct the percent.",
         "\"رسوم السياحة\" يقبل نسبة بمنزلتين عشريتين على الأكثر: لا يمكن حفظ 12.755. صحّح النسبة."},
        {"xBaladyPercent", "12.75", nullptr, nullptr},
        {"xTourismFee", "100.00", nullptr, nullptr},
        {"xTaxPercent", "100", nullptr, nullptr},
    };
    for (const bool arabic : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (arabic ? " Arabic" : " English"));
            m().IsRTL = arabic;
            ts().run([&] { ts().session().setArabic(arabic); });
            const TAppSetupDataRec before = stored();
            TSettingsGeneral* f = open();
            ASSERT_NE(f, nullptr);
            for (web::Edit* e : {&f->xTaxPercent, &f->xBaladyPercent, &f->xTourismFee})
                EXPECT_EQ(e->maxLength(), 6) << "\"100.00\" and \"12.75\" fit";
            web::Edit& box = *dynamic_cast<web::Edit*>(f->find(c.box));
            ts().type(box, c.typed);
            // A sign is refused by the box itself, the rest by Ok.
            const std::string typedSaid = lastMessage();
            ts().click(f->btnOk);
            if (c.said) {
                const std::string want = arabic ? c.saidA : c.said;
                EXPECT_TRUE(typedSaid.find(want) != std::string::npos || lastMessage().find(want) != std::string::npos)
                    << typedSaid << " | " << lastMessage();
                EXPECT_EQ(stored().TaxbaladyPercent, before.TaxbaladyPercent);
                EXPECT_EQ(stored().Taxpercentage2, before.Taxpercentage2);
                EXPECT_EQ(stored().Taxpercentage, before.Taxpercentage);
                if (TSettingsGeneral* still = shown<TSettingsGeneral>()) ts().click(still->btnCancel);
                continue;
            }
            ASSERT_EQ(shown<TSettingsGeneral>(), nullptr) << lastMessage();
            f = open();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(dynamic_cast<web::Edit*>(f->find(c.box))->text(), db::Currency::parse(c.typed)->toString())
                << "shown as saved";
            ts().click(f->btnCancel);
        }
    EXPECT_EQ(stored().TaxbaladyPercent, *db::Currency::parse("12.75"));
    EXPECT_EQ(stored().Taxpercentage2, db::Currency::fromInt(100));

    // A percent stored outside the rule (by hand, or before it) still opens as it stands.
    store([](TAppSetupDataRec& r) { r.TaxbaladyPercent = *db::Currency::parse("-2.5"); });
    m().IsRTL = false;
    ts().run([&] { ts().session().setArabic(false); });
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xBaladyPercent.text(), "-2.5");
    ts().click(f->btnOk);
    EXPECT_NE(lastMessage().find("between 0 and 100"), std::string::npos) << lastMessage();
    EXPECT_EQ(stored().TaxbaladyPercent, *db::Currency::parse("-2.5"));
}

TEST_P(SettingsEditorTest, ExistingDataLocksOptionsUntilUnlocked) {
    store([](TAppSetupDataRec& r) { r.UseZakateRestriction = true; });
    addStay(1, 1, 5, "101");
    exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 1, 20240701, 0, 5)");
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time) VALUES "
        "(1, 0, 1, 20240701, 0, 900)");
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->chUseDayCheck.enabled());
    EXPECT_FALSE(f->PDayTimes.enabled());
    EXPECT_FALSE(f->chRoomSingleBill.enabled());
    EXPECT_TRUE(f->xInvoiceSerial.prop("readOnly") == true);
    EXPECT_TRUE(f->xCreditSerial.prop("readOnly") == true);
    EXPECT_FALSE(f->xDebitSerial.prop("readOnly") == true) << "no outlay vouchers yet";
    EXPECT_FALSE(f->chZakat.enabled()) << "compliance, once on, stays on";

    // The administrator login is cancelled; a wrong code and the shipped one change nothing, the
    // site's own code unlocks.
    ts().click(f->btnChangeDay);
    ts().click(shown<TSecAdminLogin>()->btnCancel);
    ts().type(shown<TSettingsMaintenanceCode>()->xCode, "QAX-71K*29M").click(shown<TSettingsMaintenanceCode>()->btnOk);
    EXPECT_FALSE(f->chUseDayCheck.enabled()) << "the shipped code opens nothing";
    EXPECT_NE(lastMessage().find("--set-maintenance-code"), std::string::npos) << lastMessage();
    IniFile(ProgramIniFile()).WriteString("Defaults", "MaintenanceCode", EncodeLetterPairs("s1te-c0de-of-test"));
    for (const char* code : {"wrong", "s1te-c0de-of-test"}) {
        ts().click(f->btnChangeDay);
        TSecAdminLogin* login = shown<TSecAdminLogin>();
        ASSERT_NE(login, nullptr);
        ts().click(login->btnCancel);
        TSettingsMaintenanceCode* ask = shown<TSettingsMaintenanceCode>();
        ASSERT_NE(ask, nullptr);
        ts().type(ask->xCode, code).click(ask->btnOk);
    }
    EXPECT_TRUE(f->chUseDayCheck.enabled());
    EXPECT_TRUE(f->PDayTimes.enabled());
    EXPECT_EQ(sentText().find("QAX-71K"), std::string::npos) << "the code never goes back to the browser";

    ts().type(f->xDayEnd, "13:00").type(f->chZakat, false);
    ts().click(f->btnOk);
    EXPECT_EQ(stored().DayEnd, 1300);
    EXPECT_TRUE(stored().UseZakateRestriction);
}

TEST_P(SettingsEditorTest, PagesFollowRightsAndSavingKeepsWhatOthersChanged) {
    store([](TAppSetupDataRec& r) {
        r.FirmInfo.FirmNameE = "Firm-Of-Record";
        r.SCTH_MainURL = "https://platform.example/api";
        r.SCTH_UserId = "platform-user-7";
        r.SMSDomainName = "sms-gw.example";
        r.Mail.Host = "smtp.example";
        r.AdviseFooter[0] = "Footer-Shown";
    });
    permissions({rights("Settings_General", false), rights("Settings_Vouchers", true)});
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    // The pages he may not see reach the browser empty.
    const std::string sent = sentText();
    for (const char* hidden :
         {"Firm-Of-Record", "platform.example", "platform-user-7", "sms-gw.example", "smtp.example", "xFirmName"})
        EXPECT_EQ(sent.find(hidden), std::string::npos) << hidden;
    EXPECT_NE(sent.find("Footer-Shown"), std::string::npos) << "a page he may see is sent";
    EXPECT_FALSE(f->tsGeneral.visible());
    EXPECT_FALSE(f->Devices.tsSMS.visible()) << "credentials follow the general page's right";
    EXPECT_TRUE(f->tsVouchers.visible());
    EXPECT_TRUE(f->tsDesktop.visible()) << "a registered page the stored rights do not mention stays open";
    EXPECT_FALSE(f->tsFirm.visible()) << "the firm's page follows the general page's right";
    EXPECT_EQ(f->pc.prop("active"), 2) << "the first page the user may see";

    // Meanwhile another session changes a general setting and a stamp of the automatic mail.
    store([](TAppSetupDataRec& r) {
        r.Taxpercentage = db::Currency::fromInt(5);
        r.AutoMailSendLastDate = 20240630;
    });
    ts().type(f->xDebitSerial, "500");
    ts().click(f->btnOk);
    const TAppSetupDataRec r = stored();
    EXPECT_EQ(r.Numbering[1], 500);
    EXPECT_EQ(r.Taxpercentage, db::Currency::fromInt(5));
    EXPECT_EQ(r.AutoMailSendLastDate, 20240630);
}

TEST_P(SettingsEditorTest, PagesWithoutTheirRightNeitherShowNorSaveWhatTheBrowserSends) {
    permissions(
        {rights("Settings_General", false), rights("Settings_Vouchers", false), rights("Settings_Desktop", false)});
    const TAppSetupDataRec before = stored();
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    for (const web::TabSheet* t :
         {&f->tsGeneral, &f->tsFirm, &f->tsNaming, &f->tsVouchers, &f->tsDesktop, &f->Devices.tsSMS, &f->Devices.tsMail,
          &f->Devices.tsSCTH, &f->Devices.tsMunicipality})
        EXPECT_FALSE(t->visible()) << t->name();

    // A crafted request may still carry the hidden pages' boxes: the firm's name and tax number
    // go onto every tax invoice.
    ts().type(f->xTaxPercent, "20").type(f->chAllowDues, !before.AllowDues).type(f->xCreditSerial, "900");
    ts().type(f->Devices.chSMSAllow, !before.SMSAllow).type(f->Devices.xSMSUser, "intruder");
    ts().type(f->xFirmName, "Intruder Ltd").type(f->xTaxNumber, "399999999900003").type(f->xUnitSingle, "Cell");
    ts().click(f->btnOk);
    // Nothing the user may change, so nothing to save: Ok leaves as Cancel does.
    EXPECT_EQ(shown<TSettingsGeneral>(), nullptr);
    const TAppSetupDataRec r = stored();
    EXPECT_EQ(r.FirmInfo.FirmName, before.FirmInfo.FirmName);
    EXPECT_EQ(r.FirmInfo.TaxNumber, before.FirmInfo.TaxNumber);
    EXPECT_EQ(r.UnitSinglename, before.UnitSinglename);
    EXPECT_EQ(r.Taxpercentage, before.Taxpercentage);
    EXPECT_EQ(r.AllowDues, before.AllowDues);
    EXPECT_EQ(r.Numbering[0], before.Numbering[0]);
    EXPECT_EQ(r.SMSAllow, before.SMSAllow);
    EXPECT_EQ(r.SMSUserName, before.SMSUserName);
}

// The window holds by the right of the first page it shows: once that goes, the window closes at its
// next event, and so do the administrator's dialogs it opened, checking no password.
TEST_P(SettingsEditorTest, TheWindowAndItsAdministratorDialogsCloseWithTheRightOfItsPage) {
    const auto generalGone = [this] {
        permissions({rights("Settings_General", false), rights("Settings_Vouchers", true)});
    };
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnAdminPassword);
    TSecAdminPassword* pw = shown<TSecAdminPassword>();
    ASSERT_NE(pw, nullptr);
    generalGone();
    ts().type(pw->F1, "wrong").click(pw->btnOk);
    EXPECT_EQ(shown<TSecAdminPassword>(), nullptr);
    EXPECT_EQ(shown<TSettingsGeneral>(), nullptr) << "the window goes as it comes back on top";
    for (const std::string& m : ts().messages()) EXPECT_EQ(m.find("Incorrect admin password"), std::string::npos);
    EXPECT_NE(lastMessage().find("You no longer have permission to open"), std::string::npos) << lastMessage();

    permissions({});
    f = open();
    ASSERT_NE(f, nullptr);
    generalGone();
    ts().click(f->btnChangeDay);
    EXPECT_EQ(shown<TSecAdminLogin>(), nullptr);
    EXPECT_EQ(shown<TSettingsGeneral>(), nullptr);

    // Opened without the general page, it holds by the vouchers page's right.
    f = open();
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->tsGeneral.visible());
    permissions({rights("Settings_General", false), rights("Settings_Vouchers", false)});
    ts().type(f->xDebitSerial, "500").click(f->btnOk);
    EXPECT_EQ(shown<TSettingsGeneral>(), nullptr);
    EXPECT_NE(stored().Numbering[1], 500);
}

// A user who may only look has nothing to save; an editor whose right went while he typed keeps his
// window and what he typed, with the refusal.
TEST_P(SettingsEditorTest, OkWithoutAnyEditRightLeavesOrKeepsWhatWasTyped) {
    const auto lookOnly = [this] {
        permissions({rights("Settings_General", true, false, false, false),
                     rights("Settings_Vouchers", true, false, false, false),
                     rights("Settings_Desktop", true, false, false, false)});
    };
    const TAppSetupDataRec before = stored();
    lookOnly();
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnOk);
    EXPECT_EQ(shown<TSettingsGeneral>(), nullptr);
    EXPECT_NE(lastMessage(), "You do not have permission to change the settings.");

    permissions({rights("Settings_General", true)});
    f = open();
    ASSERT_NE(f, nullptr);
    ts().type(f->xFirmNameE, "Palm Hotel");
    lookOnly();
    ts().click(f->btnOk);
    ASSERT_EQ(shown<TSettingsGeneral>(), f);
    EXPECT_EQ(f->xFirmNameE.text(), "Palm Hotel");
    EXPECT_EQ(lastMessage(), "You do not have permission to change the settings.");
    EXPECT_EQ(stored().FirmInfo.FirmNameE, before.FirmInfo.FirmNameE);
}

// Open shows a page; saving it needs Edit. A page shown read-only keeps what the database holds
// whatever the browser sends, and the pages the user may change are saved.
TEST_P(SettingsEditorTest, APageOpenWithoutEditIsShownButNotSaved) {
    permissions({rights("Settings_General", true, false, false, false), rights("Settings_Vouchers", true)});
    const TAppSetupDataRec before = stored();
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    for (const web::TabSheet* t : {&f->tsGeneral, &f->tsFirm, &f->tsNaming, &f->Devices.tsSCTH})
        EXPECT_TRUE(t->visible()) << t->name();
    EXPECT_FALSE(f->xFirmName.enabled()) << "shown read-only";
    EXPECT_FALSE(f->Devices.xSCTHURL.enabled()) << "shown read-only";
    EXPECT_TRUE(f->xDebitSerial.enabled());

    ts().type(f->xFirmName, "Intruder Ltd").type(f->xTaxPercent, "20").type(f->Devices.xSCTHURL, "http://10.0.0.9/");
    ts().type(f->xDebitSerial, "700");
    ts().click(f->btnOk);
    const TAppSetupDataRec r = stored();
    EXPECT_EQ(r.FirmInfo.FirmName, before.FirmInfo.FirmName);
    EXPECT_EQ(r.Taxpercentage, before.Taxpercentage);
    EXPECT_EQ(r.SCTH_MainURL, before.SCTH_MainURL);
    EXPECT_EQ(r.Numbering[1], 700) << "the page he may change is saved";
}

TEST_P(SettingsEditorTest, LogoIsKeptWithOk) {
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    uploadLogo(f);
    const std::string name = f->LogoPath();
    ASSERT_EQ(name.size(), 36u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m().StartFolder) / "files" / "Photos" / name));
    EXPECT_EQ(stored().LogoPath, "") << "nothing is stored before Ok";
    ts().click(f->btnOk);
    EXPECT_EQ(stored().LogoPath, name);

    f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->imgLogo.prop("url").get<std::string>(), "");
    ts().click(f->btnDelLogo);
    ASSERT_EQ(ts().openDialog()["text"], "The Logo Will be Deleted");
    ts().answer(web::mrYes);
    EXPECT_EQ(f->imgLogo.prop("url").get<std::string>(), "");
    ts().click(f->btnCancel);
    EXPECT_EQ(stored().LogoPath, name) << "Cancel keeps the stored logo";
}

TEST_P(SettingsEditorTest, TheCloseBoxAsksAboutChangedSettingsAndANewLogo) {
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    ts().closeForm(*f);
    EXPECT_TRUE(ts().openDialog().is_null()) << "nothing changed, nothing asked";
    EXPECT_EQ(shown<TSettingsGeneral>(), nullptr);

    f = open();
    ASSERT_NE(f, nullptr);
    uploadLogo(f);
    ts().closeForm(*f);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrNo);
    EXPECT_EQ(stored().LogoPath, "");

    f = open();
    ASSERT_NE(f, nullptr);
    ts().type(f->xFirmNameE, "Palm Hotel").closeForm(*f);
    ts().answer(web::mrYes);
    EXPECT_EQ(shown<TSettingsGeneral>(), nullptr);
    EXPECT_EQ(stored().FirmInfo.FirmNameE, "Palm Hotel");
}

// A logo is kept only for a user who may change the firm's page, only while the form may still save
// it, and a picture it replaced before Ok goes at once.
TEST_P(SettingsEditorTest, AnUnsavedLogoLeavesNoFileBehind) {
    permissions({rights("Settings_General", true, true, /*edit*/ false)});
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->upLogo.enabled());
    uploadLogo(f);
    EXPECT_EQ(f->LogoPath(), "");
    EXPECT_EQ(photos(), std::vector<std::string>{});
    ts().click(f->btnCancel);

    permissions({});
    f = open();
    ASSERT_NE(f, nullptr);
    uploadLogo(f, "logo");
    EXPECT_EQ(lastMessage(), shelltest::kNotAPicture);
    uploadLogo(f);
    uploadLogo(f);
    EXPECT_EQ(photos(), std::vector<std::string>{f->LogoPath()}) << "the first upload was replaced before Ok";
    ts().click(f->btnCancel);
    ts().run([] {});
    EXPECT_EQ(photos(), std::vector<std::string>{});

    f = open();
    ASSERT_NE(f, nullptr);
    uploadLogo(f);
    ts().click(f->btnOk);
    ts().run([] {});
    EXPECT_EQ(photos(), std::vector<std::string>{stored().LogoPath});
}

VW_INSTANTIATE_ENGINES(SettingsEditorTest);
