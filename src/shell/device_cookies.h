#pragma once

// A browser that logged in keeps a device cookie for its user: a long-lived, HttpOnly cookie naming
// the data source, the hotel and the user name, the user's id and the trust epoch of his row when it
// was given, signed with a key of the server that never leaves it. A login try for that user from that
// browser is counted against the cookie alone; every other try at the user's name counts against the
// account's budget for browsers it has not logged in from, so a stranger's guesses make only the
// user's new browsers wait, never one he has logged in from.
//
// The epoch is a keyed digest of what of the row ends the trust when it changes: the stored password,
// the expiry and a key the row's "Forget this user's browsers" renews (ReadLoginTrust). A cookie whose
// id or epoch is not the row's now (the password changed, the user expired, deleted and made again
// under the name, his browsers forgotten) is no cookie: the browser is a new one until its next login.
// Cookies of the form before ids and epochs never verify, so each browser is new once.
//
// The key is 32 random bytes in VireltanWeb.devicekey beside the program INI file, or where its
// [Secrets] DeviceKeyFile names (servers of one hotel share it, as they share the settings key), made
// owner-only at its first use. Deleting it makes every browser a new one.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TSettingSecretKey;

inline constexpr const char* kDeviceKeyFileName = "VireltanWeb.devicekey";
inline constexpr const char* kDeviceKeyFileKey = "DeviceKeyFile";

// The account a login try names, as its budgets and cookies know it: the data source (without regard
// to case), the hotel number and the user name as typed (trimmed, without regard to case), whether or
// not such a user exists.
std::string LoginAccountKey(std::string_view dataSource, int hotel, std::string_view userName);

class TDeviceCookies {
public:
    static constexpr std::chrono::hours kLife{24 * 365};
    static constexpr std::string_view kPrefix = "vwd_";
    // A browser keeps the cookies of the few users it logged in as last: one for every account a shared
    // desk ever logged in as would grow its requests' headers past what the server reads.
    static constexpr std::size_t kPerBrowser = 4;

    // What a cookie of this server stands for.
    struct Trust {
        std::string Device;  // the browser's device id
        int UserId = 0;      // the user row it was given to
        std::string Epoch;   // that row's trust epoch then
    };

    explicit TDeviceCookies(std::shared_ptr<const TSettingSecretKey> key);

    // The cookie's name for an account: one per user a browser logged in as, named so that nothing of
    // the account shows in it.
    std::string Name(const std::string& account) const;
    // A new cookie value for the account's user row and its epoch: a device id of its own, the time,
    // the user, the epoch, the account, the signature.
    std::string Issue(const std::string& account, int userId, const std::string& epoch, std::int64_t nowUnix) const;
    // What a value this server issued for this account within kLife stands for; nothing for any other
    // value (forged, damaged, another account's, too old, of the form before epochs). Whether its user
    // and epoch are still the row's is for the caller, who has the database.
    std::optional<Trust> Verify(const std::string& account, std::string_view value, std::int64_t nowUnix) const;
    // What a cookie of this server stands for as a browser holds it, under its name: the account it
    // names, whose cookie name that is. Whether its user and epoch are still the row's is for a login.
    std::optional<Trust> VerifyAsNamed(std::string_view name, std::string_view value, std::int64_t nowUnix) const;
    // The trust epoch of a row's facts (TLoginTrust::Facts): keyed, so a cookie shows nothing of the row.
    std::string Epoch(std::string_view facts) const;
    // When a value of this form was issued, read without checking it (0 for anything else): which of a
    // browser's cookies is the oldest.
    static std::int64_t IssuedAt(std::string_view value);

private:
    std::shared_ptr<const TSettingSecretKey> key_;
};

// The device cookies of the server whose start folder this is (its [Secrets] DeviceKeyFile). Throws
// SettingSecretError when the key file cannot be made or read.
TDeviceCookies DeviceCookiesOf(const std::filesystem::path& startFolder);

// The device a request's cookies prove, checked by their signatures alone (no database): the device id
// of the first of its device cookies (at most twice a browser's few are looked at) that this server
// issued within their life, under the name of the account it names; empty for none. For the server's
// room of pages (web::ServerOptions::deviceOf).
std::string DeviceOfCookies(const TDeviceCookies& cookies, const std::map<std::string, std::string>& sent,
                            std::int64_t nowUnix);
