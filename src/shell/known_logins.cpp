/*
 * Answers from memory whether an account was seen at an address lately, with a file behind it.
 * KnownLoginAddresses hands out one store per folder; a store reads its file at first use, and
 * Remember rewrites it whole when an entry's day changes. Each store's mutex guards its map and
 * storesMutex the table of stores; where both are held, storesMutex is taken first.
 */
#include "shell/known_logins.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "foundation/ini_file.h"

namespace {

int daysSince1970() {
    using namespace std::chrono;
    return static_cast<int>(floor<days>(system_clock::now()).time_since_epoch().count());
}

std::string entryOf(const std::string& account, const std::string& address) {
    // The line break keeps apart pairs that would otherwise join to one text, such as "ab" with
    // "c" and "a" with "bc". The 16 hash bytes give 32 hex digits, the length loadLocked demands.
    const std::string text = account + '\n' + address;
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

std::mutex storesMutex;
std::map<std::string, std::unique_ptr<TKnownLoginAddresses>>& stores() {
    static std::map<std::string, std::unique_ptr<TKnownLoginAddresses>> all;
    return all;
}

}  // namespace

void TKnownLoginAddresses::loadLocked(int today) {
    if (loaded_) return;
    // Set before reading, so a missing file counts as an empty store and is not tried again until
    // Unload.
    loaded_ = true;
    std::ifstream in(file_);
    int day = 0;
    std::string entry;
    while (in >> day >> entry)
        if (today - day <= kForgetAfterDays && entry.size() == 32) lastDay_[entry] = std::max(lastDay_[entry], day);
}

bool TKnownLoginAddresses::Known(const std::string& account, const std::string& address) {
    return Known(account, address, daysSince1970());
}

bool TKnownLoginAddresses::Known(const std::string& account, const std::string& address, int today) {
    std::lock_guard lk(mu_);
    loadLocked(today);
    auto it = lastDay_.find(entryOf(account, address));
    // An entry last used on day 20000 is known through day 20365, and no longer on 20366 even
    // while it is still in memory.
    return it != lastDay_.end() && today - it->second <= kForgetAfterDays;
}

void TKnownLoginAddresses::Remember(const std::string& account, const std::string& address) {
    Remember(account, address, daysSince1970());
}

void TKnownLoginAddresses::Remember(const std::string& account, const std::string& address, int today) {
    std::lock_guard lk(mu_);
    loadLocked(today);
    int& day = lastDay_[entryOf(account, address)];
    if (day == today) return;
    day = today;
    std::vector<std::pair<int, std::string>> kept;
    kept.reserve(lastDay_.size());
    for (const auto& [entry, last] : lastDay_)
        if (today - last <= kForgetAfterDays) kept.emplace_back(last, entry);
    // The day leads each pair, so descending order puts the newest first and the cut drops the
    // oldest.
    std::sort(kept.begin(), kept.end(), std::greater<>());
    if (kept.size() > kMostEntries) kept.resize(kMostEntries);
    lastDay_.clear();
    std::ostringstream out;
    for (const auto& [last, entry] : kept) {
        lastDay_[entry] = last;
        out << last << ' ' << entry << '\n';
    }
    ReplaceFileAtomically(file_, out.str());
}

void TKnownLoginAddresses::Unload() {
    std::lock_guard lk(mu_);
    loaded_ = false;
    lastDay_.clear();
}

TKnownLoginAddresses& KnownLoginAddresses(const std::string& filesFolder) {
    std::lock_guard lk(storesMutex);
    auto& store = stores()[filesFolder];
    if (!store) store = std::make_unique<TKnownLoginAddresses>(filesFolder + TKnownLoginAddresses::kFileName);
    return *store;
}

void ForgetLoadedKnownLoginAddresses() {
    std::lock_guard lk(storesMutex);
    for (auto& [folder, store] : stores()) store->Unload();
}
