#pragma once

// Encryption of the secret settings (passwords, API keys and tokens of the outside services) at
// rest in table Settings. A sealed value is "enc1:" followed by the Base64 of a random nonce and
// the secretbox ciphertext; a value without that prefix is one written in the clear before
// encryption existed, taken as it stands until the next save seals it.
//
// The key is 32 random bytes in a file beside the program INI file, or where its [Secrets] KeyFile
// names (servers of several start folders on one database share one key so), created on first use
// readable and writable by the owner only. Losing the file makes the stored secrets unreadable: they
// then have to be typed in again.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The key file's name in the server's start folder, beside VireltanWeb.ini.
inline constexpr const char* kSettingKeyFileName = "VireltanWeb.key";
inline constexpr std::string_view kSealedSettingPrefix = "enc1:";
// Where the program INI file names another key file.
inline constexpr const char* kSettingKeySection = "Secrets";
inline constexpr const char* kSettingKeyFileKey = "KeyFile";

// The key file cannot be made, read or is not a key.
class SettingSecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSettingSecretKey {
public:
    static constexpr std::size_t kKeySize = 32;

    // The key of the file, made when the file does not exist yet. Keys are kept per path for the
    // life of the process, so every session shares one read of the file. Throws SettingSecretError.
    static std::shared_ptr<const TSettingSecretKey> FromFile(const std::filesystem::path& path);
    // A key held only in memory (tests).
    explicit TSettingSecretKey(const std::array<unsigned char, kKeySize>& key);
    ~TSettingSecretKey();
    TSettingSecretKey(const TSettingSecretKey&) = delete;
    TSettingSecretKey& operator=(const TSettingSecretKey&) = delete;

    // The stored form of a value: a fresh nonce each time, so equal values do not look equal.
    std::string Seal(std::string_view plain) const;
    // The value of a stored text: a sealed text opened, a clear text as it stands; nothing when a
    // sealed text does not open with this key (another key, damaged text).
    std::optional<std::string> Open(std::string_view stored) const;

    static bool IsSealed(std::string_view stored) { return stored.starts_with(kSealedSettingPrefix); }

    // A keyed signature of a message (HMAC-SHA-512-256, 32 bytes), and whether one is the message's.
    std::string Mac(std::string_view message) const;
    bool VerifyMac(std::string_view message, std::string_view mac) const;

private:
    std::array<unsigned char, kKeySize> key_;
};
