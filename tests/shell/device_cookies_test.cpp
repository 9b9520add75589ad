#include "shell/device_cookies.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <map>

#include "session/setting_secrets.h"

namespace device_cookies_test {

std::shared_ptr<const TSettingSecretKey> keyOf(unsigned char fill) {
    std::array<unsigned char, TSettingSecretKey::kKeySize> bytes;
    bytes.fill(fill);
    return std::make_shared<const TSettingSecretKey>(bytes);
}

std::vector<std::string> partsOf(const std::string& value) {
    std::vector<std::string> parts(1);
    for (char c : value)
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ".") + p;
    return out;
}

std::string base64Url(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.size() - 1);
    return out;
}

// A value vouches for its account, the user row and the epoch it was given under, and nothing else: any
// field altered, another account's name, another server's key, the form before epochs and an old value
// are no cookie.
TEST(DeviceCookiesTest, AValueStandsForItsUserAndEpochAndNoFieldOfItCanBeAltered) {
    const TDeviceCookies cookies(keyOf(7));
    const std::string account = LoginAccountKey("Demo", 1, "Sara");
    const std::int64_t now = 1'800'000'000;
    const std::string epoch = cookies.Epoch("11\nhash\n0\n0\n0\n0\nkey\n");
    EXPECT_EQ(epoch, cookies.Epoch("11\nhash\n0\n0\n0\n0\nkey\n"));
    EXPECT_NE(epoch, cookies.Epoch("11\nhash\n0\n0\n1\n1\nkey\n"));
    EXPECT_NE(epoch, TDeviceCookies(keyOf(8)).Epoch("11\nhash\n0\n0\n0\n0\nkey\n")) << "keyed: a cookie shows no row";

    const std::string value = cookies.Issue(account, 11, epoch, now);
    const auto trust = cookies.Verify(account, value, now + 60);
    ASSERT_TRUE(trust);
    EXPECT_EQ(trust->UserId, 11);
    EXPECT_EQ(trust->Epoch, epoch);
    EXPECT_EQ(trust->Device.size(), 32u);
    EXPECT_NE(cookies.Verify(account, cookies.Issue(account, 11, epoch, now), now)->Device, trust->Device);
    EXPECT_EQ(TDeviceCookies::IssuedAt(value), now);

    const std::vector<std::string> parts = partsOf(value);
    ASSERT_EQ(parts.size(), 7u);
    const std::pair<std::size_t, std::string> altered[] = {
        {1, std::string(32, 'a')},                                                            // another device
        {2, std::to_string(now + 1)},                                                         // another time
        {3, "12"},                                                                            // another user row
        {4, cookies.Epoch("11\nhash2\n0\n0\n0\n0\nkey\n")},                                   // another epoch
        {5, base64Url(LoginAccountKey("Demo", 1, "Omar"))},                                   // another account
        {6, parts[6].substr(0, parts[6].size() - 1) + (parts[6].back() == 'A' ? "B" : "A")},  // the signature
    };
    for (const auto& [at, text] : altered) {
        std::vector<std::string> changed = parts;
        changed[at] = text;
        EXPECT_FALSE(cookies.Verify(account, joined(changed), now)) << "field " << at;
    }
    // The form before epochs: version, device, time, account, signature.
    EXPECT_FALSE(cookies.Verify(account, joined({"1", parts[1], parts[2], parts[5], parts[6]}), now));
    EXPECT_EQ(TDeviceCookies::IssuedAt(joined({"1", parts[1], parts[2], parts[5], parts[6]})), 0);
    EXPECT_FALSE(cookies.Verify(LoginAccountKey("Demo", 1, "Omar"), value, now));
    EXPECT_FALSE(TDeviceCookies(keyOf(8)).Verify(account, value, now));
    const std::int64_t life = std::chrono::duration_cast<std::chrono::seconds>(TDeviceCookies::kLife).count();
    EXPECT_FALSE(cookies.Verify(account, value, now + life + 1));
}

// The server's room of pages asks which device a request's cookies prove before any database is open:
// a cookie of this server under its own account's name does, as long as it lives; one moved under another
// account's name, forged, of another server or too old does not, nor a cookie of another kind.
TEST(DeviceCookiesTest, ARequestsCookiesProveItsDeviceBySignatureAlone) {
    const TDeviceCookies cookies(keyOf(7));
    const std::string sara = LoginAccountKey("Demo", 1, "Sara"), omar = LoginAccountKey("Demo", 1, "Omar");
    const std::int64_t now = 1'800'000'000;
    const std::string value = cookies.Issue(sara, 11, cookies.Epoch("facts"), now);
    const std::string device = cookies.Verify(sara, value, now)->Device;
    const std::int64_t life = std::chrono::duration_cast<std::chrono::seconds>(TDeviceCookies::kLife).count();
    const struct {
        std::map<std::string, std::string> sent;
        std::int64_t at;
        std::string device;
    } cases[] = {
        {{{cookies.Name(sara), value}, {"CurrentDBName", "Demo"}}, now, device},
        {{{cookies.Name(omar), value}}, now, ""},
        {{{cookies.Name(sara), value + "x"}}, now, ""},
        {{{TDeviceCookies(keyOf(8)).Name(sara), TDeviceCookies(keyOf(8)).Issue(sara, 11, "e", now)}}, now, ""},
        {{{cookies.Name(sara), value}}, now + life + 1, ""},
        {{{"vwsid", value}, {"XUserName", value}}, now, ""},
        {{{cookies.Name(omar), "junk"}, {cookies.Name(sara), value}}, now, device},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceOfCookies(cookies, c.sent, c.at), c.device) << ::testing::PrintToString(c.sent);
}

}  // namespace device_cookies_test
