/*
 * Builds, names and checks the signed cookie values that tie a browser to a login account. Issue
 * joins seven parts with dots, the last a MAC over signedPart's text; Verify splits them, rebuilds
 * that text and then tests account and age. VerifyAsNamed takes the account out of the value
 * itself, so DeviceOfCookies can walk a request's cookies without knowing the user. Names,
 * signatures and epochs share one key, kept apart by the word each signed text starts with.
 */
#include "shell/device_cookies.h"

#include <sodium.h>

#include <charconv>
#include <vector>

#include "foundation/ini_file.h"
#include "foundation/text_utils.h"
#include "session/setting_secrets.h"

namespace {

// Sent as the first part and signed too, so changing it ends every cookie already issued.
constexpr std::string_view kVersion = "2";
// Version, device, issue time, user id, epoch, account, MAC. None may hold a dot, or split would
// count too many.
constexpr std::size_t kParts = 7;

std::string base64Url(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Nothing for text that is not wholly base64: given an end pointer, sodium stops at a foreign
// character without failing, so the end is compared.
std::optional<std::string> fromBase64Url(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The parts are views into the text and must not outlive it. Empty parts are kept: "a..b" gives
// "a", "" and "b".
std::vector<std::string_view> split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// The one layout both Issue and Verify sign. The account has '|' inside it and stands last, so the
// fields before it keep their places.
std::string signedPart(std::string_view device, std::string_view issued, std::string_view userId,
                       std::string_view epoch, std::string_view account) {
    std::string part = "device|" + std::string(kVersion);
    for (std::string_view field : {device, issued, userId, epoch, account}) part += "|" + std::string(field);
    return part;
}

// The whole text must be the number: "12x", an empty text and a value too big for Int all fail.
template <class Int>
bool readNumber(std::string_view text, Int& out) {
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && at == text.data() + text.size();
}

}  // namespace

// For example " HotelDb", 3 and "Desk1 " give "HOTELDB|3|desk1". Only A to Z are lowered in the
// name; other letters stay as typed.
std::string LoginAccountKey(std::string_view dataSource, int hotel, std::string_view userName) {
    std::string name = Trim(userName);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return UpperCaseAscii(Trim(dataSource)) + "|" + std::to_string(hotel) + "|" + name;
}

TDeviceCookies::TDeviceCookies(std::shared_ptr<const TSettingSecretKey> key) : key_(std::move(key)) {}

std::string TDeviceCookies::Name(const std::string& account) const {
    const std::string mac = key_->Mac("name|" + account);
    // Eight bytes make 16 hex digits; the 17th place is for the NUL sodium writes.
    std::string hex(17, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(mac.data()), 8);
    hex.resize(16);
    return std::string(kPrefix) + hex;
}

std::string TDeviceCookies::Issue(const std::string& account, int userId, const std::string& epoch,
                                  std::int64_t nowUnix) const {
    // A fresh id at each call, even for the same browser and user; its 32 hex digits are the
    // length Verify asks for.
    unsigned char id[16];
    randombytes_buf(id, sizeof id);
    std::string device(2 * sizeof id + 1, '\0');
    sodium_bin2hex(device.data(), device.size(), id, sizeof id);
    device.resize(2 * sizeof id);
    const std::string issued = std::to_string(nowUnix);
    const std::string user = std::to_string(userId);
    return std::string(kVersion) + "." + device + "." + issued + "." + user + "." + epoch + "." + base64Url(account) +
           "." + base64Url(key_->Mac(signedPart(device, issued, user, epoch, account)));
}

std::optional<TDeviceCookies::Trust> TDeviceCookies::Verify(const std::string& account, std::string_view value,
                                                            std::int64_t nowUnix) const {
    // Bounds the work of splitting, decoding and signing before any of it starts.
    if (value.size() > 1024) return std::nullopt;
    const std::vector<std::string_view> parts = split(value, '.');
    if (parts.size() != kParts || parts[0] != kVersion || parts[1].size() != 32) return std::nullopt;
    std::int64_t issued = 0;
    int userId = 0;
    if (!readNumber(parts[2], issued) || !readNumber(parts[3], userId)) return std::nullopt;
    const auto named = fromBase64Url(parts[5]);
    const auto mac = fromBase64Url(parts[6]);
    if (!named || !mac) return std::nullopt;
    // Signs the number texts as they were received, not as parsed, so another spelling of the same
    // number fails.
    if (!key_->VerifyMac(signedPart(parts[1], parts[2], parts[3], parts[4], *named), *mac)) return std::nullopt;
    // Another user's cookie, copied under this user's name, is no cookie of his.
    if (*named != account) return std::nullopt;
    const std::int64_t life = std::chrono::duration_cast<std::chrono::seconds>(kLife).count();
    // An issue time up to 300 seconds ahead of this clock still passes; kLife is 31,536,000
    // seconds.
    if (issued > nowUnix + 300 || nowUnix - issued > life) return std::nullopt;
    return Trust{std::string(parts[1]), userId, std::string(parts[4])};
}

std::optional<TDeviceCookies::Trust> TDeviceCookies::VerifyAsNamed(std::string_view name, std::string_view value,
                                                                   std::int64_t nowUnix) const {
    const std::vector<std::string_view> parts = split(value, '.');
    if (parts.size() != kParts) return std::nullopt;
    const auto account = fromBase64Url(parts[5]);
    // The account is only a claim here; Verify below checks its signature.
    if (!account || Name(*account) != name) return std::nullopt;
    return Verify(*account, value, nowUnix);
}

std::string DeviceOfCookies(const TDeviceCookies& cookies, const std::map<std::string, std::string>& sent,
                            std::int64_t nowUnix) {
    std::size_t looked = 0;
    // The map is sorted, so names with the prefix lie together. Failed cookies count as looked at
    // too, eight at most.
    for (auto it = sent.lower_bound(std::string(TDeviceCookies::kPrefix));
         it != sent.end() && it->first.starts_with(TDeviceCookies::kPrefix) && looked < 2 * TDeviceCookies::kPerBrowser;
         ++it, ++looked)
        if (const auto trust = cookies.VerifyAsNamed(it->first, it->second, nowUnix)) return trust->Device;
    return {};
}

std::string TDeviceCookies::Epoch(std::string_view facts) const {
    // Half of the signature is plenty to tell epochs apart, and keeps the cookie short.
    return base64Url(key_->Mac("epoch|" + std::string(facts)).substr(0, 16));
}

std::int64_t TDeviceCookies::IssuedAt(std::string_view value) {
    // A value of the form before epochs is 0: the oldest, the first to go.
    const std::vector<std::string_view> parts = split(value, '.');
    // Good only for sorting by age: no signature is checked.
    std::int64_t issued = 0;
    if (parts.size() != kParts || parts[0] != kVersion) return 0;
    return readNumber(parts[2], issued) ? issued : 0;
}

TDeviceCookies DeviceCookiesOf(const std::filesystem::path& startFolder) {
    // As the settings key: an absolute path, or one relative to the start folder.
    const std::string named =
        Trim(IniFile((startFolder / "VireltanWeb.ini").string()).ReadString(kSettingKeySection, kDeviceKeyFileKey, ""));
    // An absolute path on the right of "/" replaces the start folder.
    const std::filesystem::path file =
        named.empty() ? startFolder / kDeviceKeyFileName : (startFolder / named).lexically_normal();
    return TDeviceCookies(TSettingSecretKey::FromFile(file));
}
