/*
 * Keeps the process-wide lists of screens and named procedures, and converts a user's rights
 * between records, "|" texts and integers. TextToUserInfo parses the two texts into a user and a
 * permission list, which CheckScreenPermission searches once the screen list has confirmed that
 * the key exists. Writers and readers of a text depend on the same field order, so changing one
 * means changing the other. The functions that read or extend a list take its lock themselves, and
 * neither mutex is recursive, so none of them may be called while that lock is held.
 */
#include "foundation/screen_registry.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>

#include "foundation/boxes.h"
#include "foundation/daily_log.h"
#include "foundation/text_utils.h"
#include "platform/web/user_error.h"

namespace {

// Written at program start and read by every session afterwards; the lock only makes a late
// registration safe.
struct Registry {
    std::shared_mutex mutex;
    std::vector<TScreen_List> entries;
    // Runs on the first call of registry(), so the standard screens precede anything
    // RegisterScreen appends. As ScreenName takes the first match, a later entry with a standard
    // key cannot replace its title there.
    Registry() {
        auto standard = StandardScreens();
        entries.assign(standard.begin(), standard.end());
    }
};

Registry& registry() {
    // A local static is built once even if several threads arrive together, so the constructor
    // needs no lock.
    static Registry r;
    return r;
}

struct ProcRegistry {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::function<void()>>> procs;
};

ProcRegistry& procRegistry() {
    static ProcRegistry r;
    return r;
}

// Yields one field more than there are bars: "a||b" gives "a", "" and "b", and an empty text gives
// one empty field. The fields are views into text, which must outlive them.
std::vector<std::string_view> splitBars(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

const char* flagText(bool b) {
    return b ? "TRUE" : "FALSE";
}

// The runtime's text-to-Boolean as the account text uses it: "True" in any case or a number other
// than 0. Anything else is false rather than an error, so a damaged text never ends a login.
bool textToBool(std::string_view text) {
    std::string_view t = TrimView(text);
    if (SameText(t, "true")) return true;
    if (t.empty()) return false;
    // Steps over one sign, so "-1" is true while "-0" and a lone "+" are false.
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return false;
    bool nonZero = false;
    for (; i < t.size(); ++i) {
        // Only digits are looked at and no number is built, so a very long one cannot overflow;
        // "1x" and "1.5" are false.
        if (t[i] < '0' || t[i] > '9') return false;
        if (t[i] != '0') nonZero = true;
    }
    return nonZero;
}

// A screen checked with an unregistered key is refused on every call; the log needs it once per key
// (and process) to point at the missing entry, not a line per click.
void logUnregisteredKey(std::string_view key) {
    static std::mutex mutex;
    // The transparent comparison lets contains() take the string_view without building a string
    // first.
    static std::set<std::string, std::less<>> logged;
    {
        // The inner block ends the lock before the log is written, so a slow write does not hold
        // up other threads. The key is stored first, so two threads asking at once still produce
        // one line.
        std::lock_guard lock(mutex);
        if (logged.contains(key)) return;
        logged.emplace(key);
    }
    WriteAppLog("Permission refused: the screen key \"" + std::string(key) +
                "\" is not registered, so no user can be given rights to it.");
}

}  // namespace

// --- Screen registry ----------------------------------------------------------------------------

void RegisterScreen(std::string_view key, std::string_view screenNameE, std::string_view screenNameA) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.entries.push_back({std::string(key), std::string(screenNameE), std::string(screenNameA)});
}

std::vector<TScreen_List> ScreenRegistry() {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    // The copy is made before the lock is released, so callers can walk it while others register
    // screens.
    return r.entries;
}

std::string ScreenName(std::string_view key, bool arabic) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    for (const auto& e : r.entries)
        if (e.Key == key) return arabic ? e.ScreenNameA : e.ScreenNameE;
    // A registered screen with an empty title gives the same result, so use IsScreenRegistered to
    // test for a key.
    return {};
}

std::string ScreenTitles(std::string_view key, bool arabic) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    std::vector<std::string> titles;
    for (const auto& e : r.entries) {
        if (e.Key != key) continue;
        std::string t = Trim(arabic ? e.ScreenNameA : e.ScreenNameE);
        // Titles are compared after trimming and with regard to case: "Rooms", " Rooms" and
        // "Guests" end up as "Rooms / Guests".
        if (std::find(titles.begin(), titles.end(), t) == titles.end()) titles.push_back(std::move(t));
    }
    std::string out;
    for (const auto& t : titles) out += (out.empty() ? "" : " / ") + t;
    return out;
}

// --- Permission test ----------------------------------------------------------------------------

bool IsScreenRegistered(std::string_view key) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    return std::any_of(r.entries.begin(), r.entries.end(), [key](const TScreen_List& e) { return e.Key == key; });
}

bool CheckScreenPermission(std::span<const TzSecUsersFormPreviliges> permissions, bool loggedIn,
                           std::string_view screenKey, std::string_view action) {
    if (!loggedIn) return false;
    // A key without an entry never reaches the permission grid, so nobody could ever have been
    // refused it: allowing it would leave that screen open to every user.
    if (!IsScreenRegistered(screenKey)) {
        logUnregisteredKey(screenKey);
        return false;
    }
    // The first entry with the key settles the answer, as every path below the key test returns;
    // later duplicates are not consulted. Keys must match exactly, whereas action words may differ
    // in case.
    for (const auto& e : permissions) {
        if (e.ScreenKey != screenKey) continue;
        if (SameText(action, kActionOpen)) return e.CanOperate;
        if (SameText(action, kActionAdd)) return e.CanAdd;
        if (SameText(action, kActionEdit)) return e.CanEdit;
        if (SameText(action, kActionDelete)) return e.CanDel;
        return false;
    }
    // Reached only by a registered key that the list lacks. To forbid such a screen, the list must
    // hold an entry for it with the right set to false; leaving it out grants every action.
    return true;
}

// --- User names ---------------------------------------------------------------------------------

bool IsValidUserName(std::string_view name) {
    // The cast matters where char is signed: the bytes of Arabic letters in UTF-8 would be
    // negative there and count as less than 32. An empty name passes.
    for (char c : name)
        if (c == '|' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return true;
}

void CheckUserName(std::string_view name) {
    if (!IsValidUserName(name)) throw web::UserError(kInvalidUserNameE, kInvalidUserNameA);
}

// --- Account and permission texts ---------------------------------------------------------------

std::string AccountToText(const TzSecUserInfo& user) {
    const auto& p = user.secUser;
    std::string t;
    t += user.ISCustomer ? "-1" : "0";
    t += '|' + std::to_string(user.User_id);
    t += '|' + user.User_name;
    t += '|' + std::to_string(user.Parent_ID);
    // The order must match the rights array in TextToAccount. User 7 "Ann" in group 2, no
    // customer, with only the first right gives "0|7|Ann|2|TRUE" followed by five times "|FALSE".
    for (bool b : {p.CanAddGroup, p.CanDelGroup, p.CanAddUser, p.CanDelUser, p.CanEditPerm, p.CanViewUserLog}) {
        t += '|';
        t += flagText(b);
    }
    return t;
}

std::string PermissionsToText(std::span<const TzSecUsersFormPreviliges> permissions) {
    std::string t;
    for (const auto& e : permissions) {
        if (e.ScreenKey.find('|') != std::string::npos) continue;
        if (!t.empty()) t += '|';
        t += e.ScreenKey;
        // Each entry takes exactly five fields, such as "Rooms|TRUE|FALSE|FALSE|FALSE".
        // TextToPermissions counts on this, since nothing else marks where an entry ends.
        for (bool b : {e.CanOperate, e.CanAdd, e.CanEdit, e.CanDel}) {
            t += '|';
            t += flagText(b);
        }
    }
    return t;
}

void UserInfoToText(const TzSecUserInfo& user, std::span<const TzSecUsersFormPreviliges> permissions,
                    std::string& accountText, std::string& permissionText) {
    accountText = AccountToText(user);
    permissionText = PermissionsToText(permissions);
}

TzSecUserInfo TextToAccount(std::string_view accountText) {
    constexpr std::size_t kFields = 10;  // ISCustomer, User_id, User_name, Parent_ID, six rights
    auto f = splitBars(accountText);
    if (f.size() > kFields) {
        // Extra fields can only come from "|" inside the name: join them back into it.
        std::size_t extra = f.size() - kFields;
        // The fields are views into one buffer, so the span from the start of the first name part
        // to the end of the last includes the bars between them. The name "a|b" makes 11 fields:
        // extra is 1, f[2] becomes "a|b", f[3] is erased and Parent_ID moves back to index 3.
        const char* begin = f[2].data();
        const char* end = f[2 + extra].data() + f[2 + extra].size();
        f[2] = std::string_view(begin, static_cast<std::size_t>(end - begin));
        f.erase(f.begin() + 3, f.begin() + 3 + static_cast<std::ptrdiff_t>(extra));
    }
    // Pads a text that is too short with empty fields, so the fixed indexes below stay in range.
    f.resize(kFields);
    TzSecUserInfo u;
    u.ISCustomer = textToBool(f[0]);
    u.User_id = StrToIntSafe(f[1]);
    u.User_name = std::string(f[2]);
    u.Parent_ID = StrToIntSafe(f[3]);
    auto& p = u.secUser;
    bool* rights[] = {&p.CanAddGroup, &p.CanDelGroup, &p.CanAddUser, &p.CanDelUser, &p.CanEditPerm, &p.CanViewUserLog};
    for (std::size_t i = 0; i < 6; ++i) *rights[i] = IsTrueText(f[4 + i]);
    return u;
}

std::vector<TzSecUsersFormPreviliges> TextToPermissions(std::string_view permissionText) {
    std::vector<TzSecUsersFormPreviliges> list;
    // NextWord cuts each word off the front of its argument, hence the copy.
    std::string rest(permissionText);
    const CharSet bar('|');
    // A lone bar left at the end is not taken for another entry with an empty key.
    while (!rest.empty() && rest != "|") {
        TzSecUsersFormPreviliges e;
        e.ScreenKey = NextWord(rest, bar);
        e.CanOperate = IsTrueText(NextWord(rest, bar));
        e.CanAdd = IsTrueText(NextWord(rest, bar));
        e.CanEdit = IsTrueText(NextWord(rest, bar));
        e.CanDel = IsTrueText(NextWord(rest, bar));
        list.push_back(std::move(e));
    }
    return list;
}

void TextToUserInfo(std::string_view accountText, std::string_view permissionText, TzSecUserInfo& user,
                    std::vector<TzSecUsersFormPreviliges>& permissions, bool arabic) {
    user = TextToAccount(accountText);
    permissions.clear();
    if (!permissionText.empty()) {
        permissions = TextToPermissions(permissionText);
        for (auto& e : permissions) {
            // Looks the title up in the session's language and stores it in both fields. A key
            // that is not registered keeps its entry with empty names, but CheckScreenPermission
            // refuses it regardless of the rights read here.
            e.ScreenNameA = ScreenName(e.ScreenKey, arabic);
            e.ScreenNameE = e.ScreenNameA;
        }
        return;
    }
    // Walks a copy, so the lock is not held while the list is built. The initializer follows the
    // order of the permission record, Arabic name before English, which is the reverse of
    // TScreen_List.
    for (auto& s : ScreenRegistry())
        permissions.push_back({s.Key, s.ScreenNameA, s.ScreenNameE, true, true, true, true});
}

// --- Rights as integers -------------------------------------------------------------------------

void FeaturesToUserPerms(int features, TzSecUsersPreviliges& perms) {
    // Every flag is overwritten, not just those whose bit is set: 5 (1 + 4) turns CanAddGroup and
    // CanAddUser on and the other four off.
    perms.CanAddGroup = (features & kFeatureCanAddGroup) != 0;
    perms.CanDelGroup = (features & kFeatureCanDelGroup) != 0;
    perms.CanAddUser = (features & kFeatureCanAddUser) != 0;
    perms.CanDelUser = (features & kFeatureCanDelUser) != 0;
    perms.CanEditPerm = (features & kFeatureCanEditPerm) != 0;
    perms.CanViewUserLog = (features & kFeatureCanViewUserLog) != 0;
}

// Builds the number from the six flags alone, so higher bits do not survive a round trip: 4095
// read by FeaturesToUserPerms comes back as 63.
int UserPermsToFeatures(const TzSecUsersPreviliges& perms) {
    return (perms.CanAddGroup ? kFeatureCanAddGroup : 0) | (perms.CanDelGroup ? kFeatureCanDelGroup : 0) |
           (perms.CanAddUser ? kFeatureCanAddUser : 0) | (perms.CanDelUser ? kFeatureCanDelUser : 0) |
           (perms.CanEditPerm ? kFeatureCanEditPerm : 0) | (perms.CanViewUserLog ? kFeatureCanViewUserLog : 0);
}

void ScreenFeaturesToPerms(int features, TzSecUsersFormPreviliges& entry) {
    // Sets the four rights and leaves the key and names alone; 5 (1 + 4) means open and edit.
    entry.CanOperate = (features & kScreenCanOpen) != 0;
    entry.CanAdd = (features & kScreenCanAdd) != 0;
    entry.CanEdit = (features & kScreenCanEdit) != 0;
    entry.CanDel = (features & kScreenCanDelete) != 0;
}

int ScreenPermsToFeatures(const TzSecUsersFormPreviliges& entry) {
    return (entry.CanOperate ? kScreenCanOpen : 0) | (entry.CanAdd ? kScreenCanAdd : 0) |
           (entry.CanEdit ? kScreenCanEdit : 0) | (entry.CanDel ? kScreenCanDelete : 0);
}

// --- Named procedures ---------------------------------------------------------------------------

void RegisterProc(std::string_view name, std::function<void()> proc) {
    auto& r = procRegistry();
    std::lock_guard lock(r.mutex);
    // A name registered twice stays in the list twice, and ExecRegisteredProc runs the earlier
    // one.
    r.procs.emplace_back(std::string(name), std::move(proc));
}

void ExecRegisteredProc(std::string_view name) {
    std::function<void()> proc;
    {
        auto& r = procRegistry();
        std::lock_guard lock(r.mutex);
        for (const auto& [n, p] : r.procs)
            if (SameText(n, name)) {
                // Copied so that it can be called after the lock is gone. A procedure may then
                // register or run others itself, which would deadlock if the mutex were still
                // held.
                proc = p;
                break;
            }
    }
    // Also true when the first match was registered with an empty function; calling that would
    // throw std::bad_function_call.
    if (!proc) {
        ShowError("The specified procedure [" + std::string(name) + "] not registered.");
        return;
    }
    proc();
}
