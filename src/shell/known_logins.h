#pragma once

// The addresses each account logged in from, kept in a file of the server's files folder so that a
// restart forgets none: a stranger who holds an account with wrong passwords cannot keep its user
// out of an address he logged in from before. The file holds a hash of each account and address
// with the day it was last used, not the names; an entry unused for a year goes, and beyond the
// most recent kMostEntries the oldest go.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

class TKnownLoginAddresses {
public:
    static constexpr std::size_t kMostEntries = 20000;
    static constexpr int kForgetAfterDays = 365;
    static constexpr const char* kFileName = "KnownLogins.dat";

    explicit TKnownLoginAddresses(std::string file) : file_(std::move(file)) {}

    bool Known(const std::string& account, const std::string& address);
    // Writes the file when the entry is new or was last used another day; throws std::system_error
    // when it cannot be written.
    void Remember(const std::string& account, const std::string& address);
    // The day numbers are days since 1970 (tests give their own).
    bool Known(const std::string& account, const std::string& address, int today);
    void Remember(const std::string& account, const std::string& address, int today);
    // Drops what was read: the next use reads the file again.
    void Unload();

private:
    void loadLocked(int today);

    std::string file_;
    std::mutex mu_;
    bool loaded_ = false;
    std::unordered_map<std::string, int> lastDay_;
};

// The store of a files folder (ending with "/"), one per folder in the process.
TKnownLoginAddresses& KnownLoginAddresses(const std::string& filesFolder);
// Drops what the process loaded, as a restart does: the next use reads the files again. For tests.
void ForgetLoadedKnownLoginAddresses();
