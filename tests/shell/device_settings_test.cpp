/*
 * Drives the device pages of the general settings form as a browser would and checks what the
 * settings then hold. Each test puts a record in with store(), opens the form with open(), types
 * into its controls, clicks btnOk and reads the record back with stored(). store() has to come
 * before open(), since the form shows what is stored when it opens. Raw rows, the daily log and
 * the text sent to the browser are searched as well, because a stored secret may appear in none of
 * them in plain text.
 */
#include "shell/device_settings.h"

#include <gtest/gtest.h>

#include "session/setting_secrets.h"
#include "settings_fixture.h"

namespace {

// Adds nothing of its own: store, open, stored, rawValue, ts and dailyLog come from the base, and
// the subclass gives the tests here a suite name of their own.
class DeviceSettingsTest : public settingstest::SettingsFormTest {};

// Secret values nobody would type by chance.
constexpr const char* kSmsSecret = "sms-Pa55-7e1f";
// The five values all differ, so a secret that comes back in the wrong field fails its comparison,
// and a failure message names the one that leaked.
constexpr const char* kMailSecret = "mail-Pa55-93c2";
constexpr const char* kScthSecret = "scth-Pa55-0d4b";
constexpr const char* kScthKey = "scth-KEY-5a6e";
constexpr const char* kMunToken = "mun-TOKEN-b8f0";

}  // namespace

// What a control shows and what the record holds differ by a conversion, checked here in both
// directions. Port choices count from 0 and stored ports from 1: a stored 8 selects index 7, and
// choosing index 2 stores 3.
TEST_P(DeviceSettingsTest, PagesConvertTheirValues) {
    store([](TAppSetupDataRec& r) {
        r.Tesa.ComNo = 8;
        r.SMSLang = 1;
        r.zk.ISUsbConn = true;
        r.zk.IsSerialConn = false;
        // Has no leading zero. The edit reads it as 905, hours times 100 plus minutes, and the
        // save writes "09:05" although nothing is typed into it.
        r.SMSManEndDayTime = "9:05";
    });
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    TDeviceSettingsPages& d = f->Devices;
    EXPECT_EQ(d.rgTesaCom.itemIndex(), 7) << "a stored 8 shows Com8";
    EXPECT_EQ(d.rgSMSLang.itemIndex(), 1) << "anything but 2 is English";
    EXPECT_EQ(d.rgZkConn.itemIndex(), 0);
    EXPECT_FALSE(d.rgZkCom.enabled()) << "the port choice only for the serial port";
    EXPECT_EQ(d.xManEndDayTime.time(), 905);
    // Neither the baud rate nor the mail port is set by the lambda above, so these are the values
    // shown when a test leaves them alone.
    EXPECT_EQ(d.cbTesaBaud.text(), "1200");
    EXPECT_EQ(d.xMailPort.text(), "587");
    EXPECT_FALSE(d.gbSMS.enabled()) << "SMS is off";

    // The value is typed first and the change event then lets the form react, which enables the
    // SMS group before the fields inside it are filled.
    ts().type(d.chSMSAllow, true).fire(d.chSMSAllow, "change");
    EXPECT_TRUE(d.gbSMS.enabled());
    // One choice stands for two stored flags: index 0 is USB and index 1 the serial port, so a
    // save has to set IsSerialConn and also clear ISUsbConn.
    ts().type(d.rgZkConn, 1).fire(d.rgZkConn, "change");
    EXPECT_TRUE(d.rgZkCom.enabled());
    ts().type(d.chSMSToManager, true).fire(d.chSMSToManager, "change");
    ts().type(d.rgTesaCom, 2).type(d.cbTesaBaud, "9600").type(d.xTesaDelay, "250").type(d.chTesaEject, false);
    ts().type(d.rgSMSLang, 0).type(d.chManInvData, true).type(d.xSMSDomain, "gw.example.org");
    ts().type(d.rgZkCom, 3).type(d.cbZkBaud, "115200");
    for (web::CheckBox* box : {&d.chUseMunicipality, &d.chMailAllow, &d.chMailToManager})
        ts().type(*box, true).fire(*box, "change");
    ts().type(d.xManLat, "24.713612").type(d.xManLng, "-46.67").type(d.xManRoomsCount, "40");
    ts().type(d.xMailSendTime, "23:15").type(d.xMailPort, "465");
    ts().click(f->btnOk);

    const TAppSetupDataRec r = stored();
    EXPECT_EQ(r.Tesa.ComNo, 3) << "Com3 stores 3";
    EXPECT_EQ(r.Tesa.BaudRate, 9600);
    EXPECT_EQ(r.Tesa.Delay, 250);
    EXPECT_FALSE(r.Tesa.Eject);
    EXPECT_TRUE(r.SMSAllow);
    EXPECT_EQ(r.SMSLang, 2) << "Arabic stores 2";
    EXPECT_EQ(r.SMSDomainName, "gw.example.org");
    EXPECT_TRUE(r.SMSManSendInvData);
    EXPECT_FALSE(r.SMsCustSendInvData) << "the two invoice boxes are apart";
    EXPECT_TRUE(r.zk.IsSerialConn);
    EXPECT_FALSE(r.zk.ISUsbConn);
    EXPECT_EQ(r.zk.ComNo, 4);
    EXPECT_EQ(r.zk.BaudRate, 115200);
    // The doubles are compared as currency text, because a binary fraction such as 24.7136 has no
    // exact double and a direct comparison could fail on its last bits. The negative longitude
    // checks that the sign survives.
    EXPECT_EQ(db::Currency::fromDouble(r.Man_LocationLat).toString(), "24.7136") << "kept to four decimals";
    EXPECT_EQ(db::Currency::fromDouble(r.Man_LocationLng).toString(), "-46.67");
    EXPECT_EQ(r.Man_RoomsCount, 40);
    EXPECT_EQ(r.Mail.sendTime, "23:15");
    EXPECT_EQ(r.Mail.Port, 465);
    EXPECT_EQ(r.SMSManEndDayTime, "09:05");
}

// The secret edits open empty, so an empty one has to mean "unchanged" at the save; read as "clear
// it", any save of another field would wipe all five.
TEST_P(DeviceSettingsTest, SecretsNeverReachTheBrowserAndChangeOnlyWhenTyped) {
    store([](TAppSetupDataRec& r) {
        r.SMSPassword = kSmsSecret;
        r.Mail.SenderPassword = kMailSecret;
        r.SCTH_Password = kScthSecret;
        r.SCTH_ApiKey = kScthKey;
        r.Municipality_AccessToken = kMunToken;
    });
    // Reads the rows as they lie in the table, because stored() hands the secrets back in plain
    // text. Row 332 is the one of SCTH_Password and is looked at again after the new value is
    // typed.
    for (int id : {217, 224, 332, 333, 337})
        EXPECT_TRUE(TSettingSecretKey::IsSealed(rawValue(id))) << id << " is stored sealed";

    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    TDeviceSettingsPages& d = f->Devices;
    for (web::Edit* e : {&d.xSMSPassword, &d.xMailPassword, &d.xSCTHPassword, &d.xSCTHApiKey, &d.xMunToken}) {
        EXPECT_EQ(e->text(), "") << e->name();
        EXPECT_TRUE(e->prop("password") == true) << e->name();
        EXPECT_NE(e->prop("placeholder").get<std::string>(), "") << e->name() << " says a value is stored";
    }

    // Saved without typing: every secret stays.
    ts().type(d.chSMSAllow, true).fire(d.chSMSAllow, "change");
    // A field beside the secrets is changed so that the save can be seen to have happened;
    // otherwise unchanged secrets could also mean that nothing was written.
    ts().type(d.xSMSUser, "hotel1");
    ts().click(f->btnOk);
    TAppSetupDataRec r = stored();
    EXPECT_EQ(r.SMSUserName, "hotel1");
    EXPECT_EQ(r.SMSPassword, kSmsSecret);
    EXPECT_EQ(r.Mail.SenderPassword, kMailSecret);
    EXPECT_EQ(r.SCTH_Password, kScthSecret);
    EXPECT_EQ(r.SCTH_ApiKey, kScthKey);
    EXPECT_EQ(r.Municipality_AccessToken, kMunToken);

    // A typed secret replaces the stored one and is stored sealed.
    f = open();
    ASSERT_NE(f, nullptr);
    // The variable d still refers to the pages of the form opened first, so the new form is
    // reached through f->Devices.
    ts().type(f->Devices.chUseSCTH, true).fire(f->Devices.chUseSCTH, "change");
    ts().type(f->Devices.xSCTHPassword, "new-Scth-4411");
    ts().click(f->btnOk);
    r = stored();
    EXPECT_EQ(r.SCTH_Password, "new-Scth-4411");
    EXPECT_EQ(r.SMSPassword, kSmsSecret);
    EXPECT_TRUE(TSettingSecretKey::IsSealed(rawValue(332)));
    // The row is also searched for part of the typed text, so that a sealed mark in front of a
    // plain value would not pass.
    EXPECT_EQ(rawValue(332).find("new-Scth"), std::string::npos);

    // Taken last, so that both openings and both saves lie before the search.
    const std::string sent = sentText();
    for (const char* secret : {kSmsSecret, kMailSecret, kScthSecret, kScthKey, kMunToken, "new-Scth-4411"})
        EXPECT_EQ(sent.find(secret), std::string::npos) << secret << " was sent to the browser";
}

// Whoever may save the settings could otherwise point a service at a listener of his own and
// receive its stored secret with the next message: a new address takes the secret away unless it
// is typed with it.
TEST_P(DeviceSettingsTest, AServicePointedElsewhereLosesItsStoredSecret) {
    // Each secret is stored together with its address, as its fate hangs on whether the address
    // typed later differs. The SMS gateway and the SCTH address move, the municipality's is typed
    // again unchanged, and the mail host moves along with a new password.
    store([](TAppSetupDataRec& r) {
        r.SMSDomainName = "gw.example.org";
        r.SMSPassword = kSmsSecret;
        r.Mail.Host = "smtp.example.org";
        r.Mail.SenderPassword = kMailSecret;
        r.SCTH_MainURL = "https://platform.example.org/api";
        r.SCTH_Password = kScthSecret;
        r.SCTH_ApiKey = kScthKey;
        r.Municipality_MainURL = "https://balady.example.org";
        r.Municipality_AccessToken = kMunToken;
    });
    TSettingsGeneral* f = open();
    ASSERT_NE(f, nullptr);
    TDeviceSettingsPages& d = f->Devices;
    ts().type(d.chSMSAllow, true).fire(d.chSMSAllow, "change");
    ts().type(d.chUseSCTH, true).fire(d.chUseSCTH, "change");
    ts().type(d.chUseMunicipality, true).fire(d.chUseMunicipality, "change");
    ts().type(d.chMailAllow, true).fire(d.chMailAllow, "change");
    // The one SCTH address covers two secrets, so moving it has to empty both the password and the
    // key.
    ts().type(d.xSMSDomain, "listener.example.net").type(d.xSCTHURL, "http://10.0.0.9:8080/");
    ts().type(d.xMunURL, "https://balady.example.org").type(d.xMailHost, "smtp.example.org");
    // The mail host moves too, with its password typed again.
    ts().type(d.xMailHost, "mail.example.net").type(d.xMailPassword, "typed-Again-77");
    ts().click(f->btnOk);
    const TAppSetupDataRec r = stored();
    EXPECT_EQ(r.SMSDomainName, "listener.example.net");
    EXPECT_EQ(r.SMSPassword, "");
    EXPECT_EQ(r.SCTH_MainURL, "http://10.0.0.9:8080/");
    EXPECT_EQ(r.SCTH_Password, "");
    EXPECT_EQ(r.SCTH_ApiKey, "");
    EXPECT_EQ(r.Municipality_AccessToken, kMunToken) << "its address did not change";
    EXPECT_EQ(r.Mail.Host, "mail.example.net");
    EXPECT_EQ(r.Mail.SenderPassword, "typed-Again-77");
    // A move that costs a stored secret is logged with the user's name. The mail move is not,
    // because its password came with it, and no secret, old or typed, may stand in the log.
    const std::string log = dailyLog();
    EXPECT_NE(log.find("Settings: the SMS gateway changed from \"gw.example.org\" to \"listener.example.net\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the tourism platform's address changed"), std::string::npos) << log;
    EXPECT_NE(log.find(", by " + m().CurrentUserName()), std::string::npos) << log;
    EXPECT_EQ(log.find("the mail host"), std::string::npos) << "its password was typed with it";
    for (const char* secret : {kSmsSecret, kScthSecret, kScthKey, "typed-Again-77"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Another port of the same host may be another program listening: the mail password goes with the
// host and port together.
TEST_P(DeviceSettingsTest, TheMailPasswordIsKeptOnlyForTheSameHostAndPort) {
    // The third host differs only by a trailing space, which does not count as a move, so the
    // password stays.
    const struct {
        const char* host;
        const char* port;
        const char* kept;
    } cases[] = {
        {"smtp.example.org", "587", kMailSecret},
        {"smtp.example.org", "2525", ""},
        {"smtp.example.org ", "587", kMailSecret},
    };
    for (const auto& c : cases) {
        // Stored anew in each round, because the second case empties the password and the third
        // would otherwise start without one.
        store([](TAppSetupDataRec& r) {
            r.AllowMailSender = true;
            r.Mail.Host = "smtp.example.org";
            r.Mail.Port = 587;
            r.Mail.SenderPassword = kMailSecret;
        });
        TSettingsGeneral* f = open();
        ASSERT_NE(f, nullptr);
        TDeviceSettingsPages& d = f->Devices;
        ts().type(d.xMailHost, c.host).type(d.xMailPort, c.port).click(f->btnOk);
        EXPECT_EQ(stored().Mail.SenderPassword, c.kept) << c.port;
    }
    const std::string log = dailyLog();
    EXPECT_NE(log.find("the mail host changed from \"smtp.example.org:587\" to \"smtp.example.org:2525\""),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(kMailSecret), std::string::npos);
}

// A TEST_P body runs only through an instantiation, which supplies its parameters; this one does
// so for the whole suite.
VW_INSTANTIATE_ENGINES(DeviceSettingsTest);
