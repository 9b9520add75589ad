/*
 * Keeps the key of the stored secrets and works with it through libsodium. FromFile hands out the
 * key of a path from a cache held for the process; on a miss it creates the file if there is none,
 * reads it back and wraps the bytes in a shared object. Seal and Open turn a text into its stored
 * form and back, Mac and VerifyMac sign and check a message. These four only read the key, so
 * sessions can share one object.
 */
#include "session/setting_secrets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/base64.h"

namespace {

// The static runs sodium_init once, even with several threads arriving together. It returns 1 when
// the library was already started, so only a negative result fails, and that result is kept: later
// calls throw too.
void initSodium() {
    static const int rc = sodium_init();
    if (rc < 0) throw SettingSecretError("Settings key: the crypto library could not start");
}

std::string sysError(const std::string& what, const std::filesystem::path& path) {
    return "Settings key: " + what + " " + path.string() + ": " + std::strerror(errno);
}

// Owns one file descriptor and closes it when the scope ends, by a throw as well. A negative one
// means nothing was opened; copying is barred so that none is closed twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// write may take fewer bytes than given: with 20 of 32 taken, the loop goes on with the other 12.
// A call broken off by a signal is repeated.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a new key file. The key is written under a name of this process and then linked into
// place, so a reader never sees a half-written key and two processes starting together agree on
// one key: the loser of the race reads the winner's file.
void createKeyFile(const std::filesystem::path& path) {
    std::array<unsigned char, TSettingSecretKey::kKeySize> key;
    randombytes_buf(key.data(), key.size());
    const std::filesystem::path tmp = path.string() + ".new." + std::to_string(::getpid());
    {
        Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            sodium_memzero(key.data(), key.size());
            throw SettingSecretError(sysError("cannot create", tmp));
        }
        // A file left by an earlier run under the same name keeps its old mode; make it private.
        ::fchmod(fd.get(), 0600);
        // fsync comes before link so that the final name is not given to bytes that are still only
        // in the cache.
        const bool ok = writeAll(fd.get(), key.data(), key.size()) && ::fsync(fd.get()) == 0;
        sodium_memzero(key.data(), key.size());
        if (!ok) {
            ::unlink(tmp.c_str());
            throw SettingSecretError(sysError("cannot write", tmp));
        }
    }
    // link() fails when the key appeared meanwhile, so an existing key is never replaced.
    const int rc = ::link(tmp.c_str(), path.c_str());
    // unlink may change errno, so the one from link is kept and put back for sysError.
    const int err = errno;
    ::unlink(tmp.c_str());
    if (rc != 0 && err != EEXIST) {
        errno = err;
        throw SettingSecretError(sysError("cannot create", path));
    }
}

std::array<unsigned char, TSettingSecretKey::kKeySize> readKeyFile(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw SettingSecretError(sysError("cannot open", path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw SettingSecretError(sysError("cannot read", path));
    // Only exactly 32 raw bytes pass; the same key with a newline after it has 33 and is refused.
    if (st.st_size != static_cast<off_t>(TSettingSecretKey::kKeySize))
        throw SettingSecretError("Settings key: " + path.string() + " is not a key file");
    // The key must stay the owner's alone even when the file was copied in with wider rights.
    if ((st.st_mode & 077) != 0) ::fchmod(fd.get(), 0600);
    std::array<unsigned char, TSettingSecretKey::kKeySize> key;
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sodium_memzero(key.data(), key.size());
            throw SettingSecretError(sysError("cannot read", path));
        }
        got += static_cast<std::size_t>(n);
    }
    return key;
}

}  // namespace

std::shared_ptr<const TSettingSecretKey> TSettingSecretKey::FromFile(const std::filesystem::path& path) {
    initSodium();
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<const TSettingSecretKey>> keys;
    // Held while the file is made and read too: threads of one process share the pid and so the
    // temporary name in createKeyFile. A throw caches nothing, so the next call tries again.
    std::lock_guard lock(mutex);
    if (auto it = keys.find(path); it != keys.end()) return it->second;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) createKeyFile(path);
    auto key = readKeyFile(path);
    auto result = std::make_shared<const TSettingSecretKey>(key);
    sodium_memzero(key.data(), key.size());
    keys.emplace(path, result);
    return result;
}

TSettingSecretKey::TSettingSecretKey(const std::array<unsigned char, kKeySize>& key) : key_(key) {
    initSodium();
}

TSettingSecretKey::~TSettingSecretKey() {
    sodium_memzero(key_.data(), key_.size());
}

std::string TSettingSecretKey::Mac(std::string_view message) const {
    static_assert(crypto_auth_KEYBYTES == kKeySize);
    std::string mac(crypto_auth_BYTES, '\0');
    crypto_auth(reinterpret_cast<unsigned char*>(mac.data()), reinterpret_cast<const unsigned char*>(message.data()),
                message.size(), key_.data());
    return mac;
}

bool TSettingSecretKey::VerifyMac(std::string_view message, std::string_view mac) const {
    // crypto_auth_verify reads crypto_auth_BYTES from the pointer whatever the view's length, so
    // the size is checked first.
    return mac.size() == crypto_auth_BYTES &&
           crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac.data()),
                              reinterpret_cast<const unsigned char*>(message.data()), message.size(), key_.data()) == 0;
}

std::string TSettingSecretKey::Seal(std::string_view plain) const {
    // Layout: 24 bytes of nonce, 16 of authentication tag, then as many as the text has; a text of
    // 10 bytes makes a box of 50.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key_.data());
    return std::string(kSealedSettingPrefix) +
           Base64Encode(std::string_view(reinterpret_cast<const char*>(box.data()), box.size()));
}

std::optional<std::string> TSettingSecretKey::Open(std::string_view stored) const {
    if (!IsSealed(stored)) return std::string(stored);
    std::string box;
    try {
        box = Base64Decode(stored.substr(kSealedSettingPrefix.size()));
    } catch (const Base64Error&) {
        return std::nullopt;
    }
    // Without this test the sizes below would wrap: 30 - 24 - 16 is below zero in an unsigned
    // type. A box of exactly 40 bytes holds an empty text.
    if (box.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(box.data());
    std::string plain(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes + crypto_secretbox_NONCEBYTES,
                                   box.size() - crypto_secretbox_NONCEBYTES, bytes, key_.data()) != 0)
        return std::nullopt;
    return plain;
}
