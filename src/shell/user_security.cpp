/*
 * Keeps the accounts of a hotel and decides who gets in: TUserSecurity reads, checks and writes
 * groups and users in secUsers and their screen rights in secUsersList, always within its
 * Hotel_Id. Whether a change is allowed comes from Actor, the session's own user record, so rights
 * are asked of whoever is logged in. Passwords are stored as hashes, while the maintenance code
 * and the first administrator password come from the program's ini file. TLoginThrottle counts
 * failed tries in memory under string keys: a caller reserves a try before the check and must
 * afterwards report it with Succeeded, Refund or Settle. The dialogs at the end join the two:
 * reserve, check the password, report, then write the change.
 */
#include "shell/user_security.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>

#include <sodium.h>

#include "database/connection_settings.h"
#include "database/password_hash.h"
#include "foundation/alarm_clock.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "platform/db/connection_pool.h"
#include "session/main_module.h"
#include "session/user_rights.h"
#include "shell/control_helpers.h"
#include "shell/form_setup.h"
#include "shell/login.h"
#include "shell/main_form.h"

namespace {

// The row with this id has Parent_id 0, so queries with "Parent_id > 0" pass over it, and
// SaveAccount, DeleteAccount and SetUserPassword refuse it by comparing with this id. SaveAccount
// hands out new ids from 1 up, so none collides with it.
constexpr int kAdminUserId = -1;
constexpr std::string_view kAdminUserName = "Admins";
constexpr std::size_t kUserNameChars = 50;  // secUsers.User_name

// How names are compared: trailing blanks dropped, ASCII letters without regard to case.
std::string nameKey(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Counts the bytes that start a character and skips UTF-8 continuation bytes, whose top bits are
// 10. The two bytes D8 B1 of one Arabic letter give C0 and 80 under the mask, so they count as 1.
// The text must be valid UTF-8 for the count to mean characters.
std::size_t utf8Chars(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One secUsers row as plain values. Parent_id tells the kind: 0 is a group (or the built-in
// administrator), above 0 is a user and names his group. User_pass is the stored hash and stays in
// this unit; callers outside learn no more than HasPassword.
struct AccountRow {
    int User_id = 0;
    int Parent_id = 0;
    std::string User_name;
    std::string User_pass;
    int Features = 0;
    bool Expires = false;
    int Expire_date = 0;
    bool Expired = false;
    std::string Phone;
    std::string Email;
};

// Ends in a blank so that callers can append their WHERE directly. rowOf reads the columns by
// name, so a column dropped here must go there too.
constexpr const char* kAccountColumns =
    "SELECT User_id, Parent_id, User_name, User_pass, Features, Expires, Expire_date, Expired, Phone, Email "
    "FROM secUsers ";

// Reads the record the set stands on and does not move it. Flags are stored as numbers, and a
// value other than 0 counts as true.
AccountRow rowOf(const db::Recordset& rs) {
    AccountRow r;
    r.User_id = static_cast<int>(rs.field("User_id").toInt());
    r.Parent_id = static_cast<int>(rs.field("Parent_id").toInt());
    r.User_name = rs.field("User_name").toString();
    r.User_pass = rs.field("User_pass").toString();
    r.Features = static_cast<int>(rs.field("Features").toInt());
    r.Expires = rs.field("Expires").toInt() != 0;
    r.Expire_date = static_cast<int>(rs.field("Expire_date").toInt());
    r.Expired = rs.field("Expired").toInt() != 0;
    r.Phone = rs.field("Phone").toString();
    r.Email = rs.field("Email").toString();
    return r;
}

// Copies the whole result out, so the rows stay usable once the recordset is gone; CheckLogin
// relies on this when it gives its connection back before it looks at the password.
std::vector<AccountRow> rowsOf(db::Recordset rs) {
    std::vector<AccountRow> rows;
    for (rs.first(); !rs.eof(); rs.next()) rows.push_back(rowOf(rs));
    return rows;
}

// The row a typed name stands for among candidates: the exact spelling first, else the only one
// that matches without regard to case (the first by id when legacy rows differ only in case).
std::optional<AccountRow> pickByName(const std::vector<AccountRow>& rows, std::string_view name) {
    // With rows 3 "ALI" and 7 "Ali", typing "Ali" gives row 7, since the exact spelling wins even
    // when it comes later, while "ali" gives row 3, the first that matches by key. "First by id"
    // holds as long as the caller's query orders by User_id; IsUserNameValid leaves the order out
    // because it asks merely whether a match exists.
    const std::string key = nameKey(name);
    std::optional<AccountRow> folded;
    for (const AccountRow& r : rows) {
        if (nameKey(r.User_name) != key) continue;
        if (Trim(r.User_name) == Trim(name)) return r;
        // Kept aside instead of returned, because a later row may still match exactly.
        if (!folded) folded = r;
    }
    return folded;
}

// The answer depends on today's date as well as on the row, so it can turn true overnight with no
// write to the database.
bool accountExpired(const AccountRow& r) {
    return AccountExpired(r.Expired, r.Expires, r.Expire_date, TodayDateInt());
}

// A hash to verify against when no user matched, so that a wrong name costs as long as a wrong
// password and the answer's timing does not tell which names exist.
const std::string& dummyHash() {
    // Made once per process, at the first unknown name, and kept: afterwards a miss costs one
    // verification, just as a wrong password does.
    static const std::string hash = HashUserPassword("no such user");
    return hash;
}

// Runs over the longer text to the end whatever it finds, so the time does not show where the
// first difference lies. The shorter one is padded with zero bytes; since "ab" and "ab" plus a
// zero byte would then look alike, a difference in length sets diff beforehand, and the later ORs
// cannot clear it. Two empty texts are equal.
bool constantTimeEquals(std::string_view a, std::string_view b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

std::string readBuiltIn(const std::string& programIniFile, std::string_view key, std::string_view first) {
    // An empty path means the running program's own ini file. The value is kept there as letter
    // pairs, so the first value is encoded on its way in and whatever is read is decoded on its
    // way out; callers deal in plain text.
    IniFile ini(programIniFile.empty() ? ProgramIniFile() : programIniFile);
    try {
        return DecodeLetterPairs(ini.ReadStringOrWrite(kDefaultsSection, key, EncodeLetterPairs(first)));
    } catch (const std::exception&) {
        // A program folder that cannot be written still has the first value.
        return DecodeLetterPairs(ini.ReadString(kDefaultsSection, key, EncodeLetterPairs(first)));
    }
}

std::string secondsText(std::chrono::seconds s) {
    return std::to_string(s.count());
}

}  // namespace

// ---- Construction ----

TUserSecurity::TUserSecurity(Tx11AdoConnection& Conn1) : Conn(Conn1) {}

// Answers from the record Actor points to, not from the database. featureBit is one of the
// kFeature masks, tested against the rights packed into the same bit layout as secUsers.Features.
bool TUserSecurity::actorHas(int featureBit) const {
    // The session's own user: his rights as his row holds them now, not as they were at his login.
    if (TUniMainModule* m = TryUniMainModule(); m && Actor == &m->UserInfo && !m->RightsHeld()) return false;
    // User_id 0 is a record that no login has filled yet: it has no rights, whatever its other
    // fields say.
    if (!Actor || Actor->User_id == 0) return false;
    return (UserPermsToFeatures(*Actor) & featureBit) != 0;
}

// Lets a refusal be a single return statement: the text for the caller goes to ErrorMsg and the
// code is passed through unchanged.
TAccountResult TUserSecurity::fail(TAccountResult r, std::string message) {
    ErrorMsg = std::move(message);
    return r;
}

// ---- Login ----

bool TUserSecurity::Login_User(std::string_view UserName, std::string_view Password) {
    // Name and password arrive here as letter pairs; the other login methods take them plain, so
    // decoding belongs in this one place.
    return IsAccountValid(DecodeLetterPairs(UserName), DecodeLetterPairs(Password));
}

bool TUserSecurity::IsAccountValid(std::string_view UserName, std::string_view Password) {
    // An expired account and a missing connection both come out as false here; a caller that must
    // tell them apart uses CheckLogin.
    return CheckLogin(UserName, Password) == TLoginCheck::Ok;
}

// Finds the row by name, verifies the password, then looks at the expiry, and finally renews an
// outdated hash. It does not count tries: that is left to the caller and the throttle. An
// unavailable server is thrown on, so the caller must be ready for an exception besides the result
// codes.
TLoginCheck TUserSecurity::CheckLogin(std::string_view UserName, std::string_view Password, int* userId) {
    // Cleared before anything can fail, so a result other than Ok, or an exception, leaves 0 and
    // not the id of an earlier call.
    if (userId) *userId = 0;
    db::Connection* c = Conn.Connection();
    if (!c) return TLoginCheck::NoAccess;
    try {
        // Groups and the built-in administrator (Parent_id 0) never log in.
        auto match = pickByName(
            rowsOf(c->query(std::string(kAccountColumns) + "WHERE Hotel_ID = ? AND Parent_id > 0 ORDER BY User_id",
                            {db::Variant(Hotel_Id)})),
            UserName);
        // The check waits for a hashing slot and then takes its time: a shift change's logins must not
        // hold the pool's connections meanwhile, while the server has nothing to do.
        if (auto* pooled = dynamic_cast<db::PooledConnection*>(c)) pooled->release();
        if (!match) {
            // The result is dropped on purpose. Even the text the dummy hash was made from, which
            // would verify, is answered with Wrong below.
            VerifyUserPassword(dummyHash(), Password);
            return TLoginCheck::Wrong;
        }
        const PasswordCheck check = VerifyUserPassword(match->User_pass, Password);
        if (!check.ok) return TLoginCheck::Wrong;
        // Looked at after the password has proved right: somebody without it gets Wrong and does
        // not learn that the account exists and has run out.
        if (accountExpired(*match)) return TLoginCheck::Expired;
        // This is the one moment when the plain password is at hand and known to be right, so an
        // old hash can be replaced by a new one without asking the user. A failed update is logged
        // and does not refuse the login.
        if (check.needsRehash) {
            try {
                c->exec("UPDATE secUsers SET User_pass = ? WHERE Hotel_ID = ? AND User_id = ?",
                        {db::Variant(HashUserPassword(Password)), db::Variant(Hotel_Id), db::Variant(match->User_id)});
            } catch (const std::exception& e) {
                // The old value still admits the user; the next login tries again.
                ErrorMsg = e.what();
                WriteAppLog(std::string("Login: the password could not be rehashed:") + e.what());
            }
        }
        // Set on success alone, after the expiry check, so a caller that sees a non-zero id has a
        // user who may enter.
        if (userId) *userId = match->User_id;
        return TLoginCheck::Ok;
    } catch (const std::exception& e) {
        // A server that is away or busy has not checked the password: that is no wrong one.
        if (ServerUnavailable(e)) throw;
        ErrorMsg = e.what();
        return TLoginCheck::Wrong;
    }
}

// ---- Device trust ----

std::optional<TLoginTrust> ReadLoginTrust(db::Connection& c, int hotel, std::string_view userName) {
    // Boils the account down to a text that changes as soon as the password hash, the expiry
    // settings, the expired state or Trust_key change, so a device trusted under the old text no
    // longer matches. It has its own query because kAccountColumns does not include Trust_key. An
    // unknown name gives nullopt, and database errors are thrown to the caller.
    db::Recordset rs = c.query(
        "SELECT User_id, User_name, User_pass, Expires, Expire_date, Expired, Trust_key FROM secUsers "
        "WHERE Hotel_ID = ? AND Parent_id > 0 ORDER BY User_id",
        {db::Variant(hotel)});
    // rows and keys grow together, one entry each per record, so the index of a row is also the
    // index of its key. A row skipped in one of them would pair a user with another user's key.
    std::vector<AccountRow> rows;
    std::vector<std::string> keys;
    for (rs.first(); !rs.eof(); rs.next()) {
        AccountRow& r = rows.emplace_back();
        r.User_id = static_cast<int>(rs.field("User_id").toInt());
        r.User_name = rs.field("User_name").toString();
        r.User_pass = rs.field("User_pass").toString();
        r.Expires = rs.field("Expires").toInt() != 0;
        r.Expire_date = static_cast<int>(rs.field("Expire_date").toInt());
        r.Expired = rs.field("Expired").toInt() != 0;
        keys.push_back(rs.field("Trust_key").toString());
    }
    const std::optional<AccountRow> match = pickByName(rows, userName);
    if (!match) return std::nullopt;
    // pickByName returns a copy, so the row is looked up again by id to get its index. The match
    // came out of rows, so the search cannot end without a hit.
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const AccountRow& r) { return r.User_id == match->User_id; });
    TLoginTrust trust;
    trust.User_id = match->User_id;
    // One fact a line: no field holds a line break, so no two rows give the same text.
    for (const std::string& fact :
         {std::to_string(match->User_id), match->User_pass, std::to_string(match->Expires),
          std::to_string(match->Expire_date), std::to_string(match->Expired), std::to_string(accountExpired(*match)),
          keys[static_cast<std::size_t>(row - rows.begin())]})
        trust.Facts += fact + '\n';
    return trust;
}

// Gives 16 random bytes as 32 hex digits. SaveAccount puts one into each row it inserts, and
// forgetBrowsers replaces it.
std::string NewTrustKey() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // One character more than the 32 digits, because sodium_bin2hex also writes a closing zero;
    // the resize below cuts that off, so it does not end up in the database.
    std::string hex(2 * sizeof bytes + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, sizeof bytes);
    hex.resize(2 * sizeof bytes);
    return hex;
}

// ---- Account texts ----

namespace {

void accountTexts(db::Connection& c, int hotel, const AccountRow& row, std::string& accountText,
                  std::string& permissionText) {
    UserRightsTexts(c, hotel, row.User_id, row.User_name, row.Parent_id, row.Features, accountText, permissionText);
}

// A new Trust_key alters the text that ReadLoginTrust builds for this user, which ends the trust
// of his browsers together. Password and rights are left alone, and the right to do this is
// checked by the callers.
void forgetBrowsers(db::Connection& c, int hotel, int userId) {
    c.exec("UPDATE secUsers SET Trust_key = ? WHERE Hotel_ID = ? AND User_id = ?",
           {db::Variant(NewTrustKey()), db::Variant(hotel), db::Variant(userId)});
}

// Compares the stored settings and not whether the account is expired today. An expiry that
// arrives by the calendar needs no handling here, since ReadLoginTrust puts the state of the day
// into its text.
bool expiryChanged(const AccountRow& old, const TUserAccountRec& now) {
    return old.Expires != now.Expires || old.Expire_date != now.Expire_date || old.Expired != now.Expired;
}

// The hotel belongs in the condition because ids 1 and 2 occur in more than one hotel. A missing
// row is nullopt; a database error is thrown, so the callers can tell the two apart.
std::optional<AccountRow> rowById(db::Connection& c, int hotel, int userId) {
    auto rows = rowsOf(c.query(std::string(kAccountColumns) + "WHERE User_id = ? AND Hotel_ID = ?",
                               {db::Variant(userId), db::Variant(hotel)}));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Compares keys and packed rights in order and leaves the display names out. Lists of different
// length differ, because std::equal is given both ends. The same screens in another order count as
// a change too.
bool sameScreens(const std::vector<TzSecUsersFormPreviliges>& a, const std::vector<TzSecUsersFormPreviliges>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.ScreenKey == y.ScreenKey && ScreenPermsToFeatures(x) == ScreenPermsToFeatures(y);
    });
}

// Replaces the list as a whole: the old rows go, then the new ones are numbered from 1 in list
// order. Call it inside a transaction, as SaveAccount does, or a failure between the inserts
// leaves the user with part of his rights. An empty list removes them all.
void writeScreens(db::Connection& c, int hotel, int userId, const std::vector<TzSecUsersFormPreviliges>& screens) {
    c.exec("DELETE FROM secUsersList WHERE User_id = ? AND Hotel_ID = ?", {db::Variant(userId), db::Variant(hotel)});
    int secId = 0;
    for (const auto& e : screens)
        c.exec("INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (?, ?, ?, ?, ?)",
               {db::Variant(hotel), db::Variant(userId), db::Variant(++secId), db::Variant(e.ScreenKey),
                db::Variant(ScreenPermsToFeatures(e))});
}

constexpr int kRightsMask = 63;  // bits 0-5: the rights that mean anything

}  // namespace

// Unlike CheckLogin this does not filter on Parent_id, so the name may also be that of a group or
// of the built-in administrator. Both texts stay empty when nothing matches.
void TUserSecurity::GetAccountInfo(std::string_view UserName, std::string& UserGrPerm, std::string& UserScrPerm) {
    UserGrPerm.clear();
    UserScrPerm.clear();
    db::Connection* c = Conn.Connection();
    if (!c) return;
    try {
        auto match = pickByName(
            rowsOf(c->query(std::string(kAccountColumns) + "WHERE Hotel_ID = ? ORDER BY User_id", {Hotel_Id})),
            UserName);
        if (match) accountTexts(*c, Hotel_Id, *match, UserGrPerm, UserScrPerm);
    } catch (const std::exception& e) {
        // Thrown on, because two empty texts would read as "no such account" while the server has
        // merely not answered.
        if (ServerUnavailable(e)) throw;
        ErrorMsg = e.what();
        // The error may strike when one text is already filled; the caller gets both or neither.
        UserGrPerm.clear();
        UserScrPerm.clear();
    }
}

// Looks up by id and otherwise keeps to the same rules as the lookup by name: empty texts for a
// missing row or a failed query, and an exception when the server is unavailable.
void TUserSecurity::GetAccountInfo(int UserId, std::string& UserGrPerm, std::string& UserScrPerm) {
    UserGrPerm.clear();
    UserScrPerm.clear();
    db::Connection* c = Conn.Connection();
    if (!c) return;
    try {
        if (auto row = rowById(*c, Hotel_Id, UserId)) accountTexts(*c, Hotel_Id, *row, UserGrPerm, UserScrPerm);
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        ErrorMsg = e.what();
        UserGrPerm.clear();
        UserScrPerm.clear();
    }
}

void TUserSecurity::GetUserInfo(int UserId, std::string& UserGrPerm, std::string& UserScrPerm) {
    GetAccountInfo(UserId, UserGrPerm, UserScrPerm);
    // An empty account text means that no account was found, so there is nothing to encode and the
    // caller can test for emptiness.
    if (UserGrPerm.empty()) return;
    UserGrPerm = EncodeLetterPairs(UserGrPerm);
    UserScrPerm = EncodeLetterPairs(UserScrPerm);
}

// Takes the two texts in the letter-pair form that GetUserInfo gives out. They are laid over the
// stored row, so expiry, phone and email, which SaveAccount would otherwise overwrite, survive.
// The rights checks are those of SaveAccount.
bool TUserSecurity::UpdateAccountInfo(int UserId, std::string_view UserInfoText, std::string_view ScreenPermText) {
    ErrorMsg.clear();
    const TzSecUserInfo user = TextToAccount(DecodeLetterPairs(UserInfoText));
    TUserAccountRec account;
    // For an existing row the text supplies just the name and the six known rights, and its
    // Parent_ID is not used. With stored Features 69 (64 + 5) and new rights 3, the result is 64 +
    // 3 = 67: bit 6 survives and the lower bits are replaced.
    if (ReadAccount(UserId, account)) {
        account.User_name = user.User_name;
        // Only bits 0-5 mean anything; the others stay as stored.
        account.Features = (account.Features & ~kRightsMask) | UserPermsToFeatures(user);
    } else {
        // ReadAccount returns false both for a missing row and for a failure. ErrorMsg was cleared
        // at the top, so a text in it now means failure, and inserting a new row would be wrong.
        if (!ErrorMsg.empty()) return false;
        account = {};
        account.User_id = UserId;
        account.Parent_id = user.Parent_ID;
        account.User_name = user.User_name;
        account.Features = UserPermsToFeatures(user);
    }
    std::optional<std::vector<TzSecUsersFormPreviliges>> screens;
    // An empty text leaves screens unset, and SaveAccount then gets a null pointer and keeps the
    // stored list. A text that decodes to no entries is something else: it clears the list.
    if (!ScreenPermText.empty()) screens = TextToPermissions(DecodeLetterPairs(ScreenPermText));
    return SaveAccount(account, {}, screens ? &*screens : nullptr) == TAccountResult::Ok;
}

// ---- Rows ----

bool TUserSecurity::IsUserNameValid(int UserId, std::string_view UserName) {
    // The key comparison also catches "ADMINS" and "admins ", so no other row can pass for the
    // built-in administrator.
    if (UserId != kAdminUserId && nameKey(UserName) == nameKey(kAdminUserName)) return false;
    db::Connection* c = Conn.Connection();
    if (!c) return false;
    try {
        // The account's own row is left out, so saving it under an unchanged name, or going from
        // "ali" to "Ali", is not taken for a clash. Groups and users are looked at together, so a
        // user cannot take a group's name either. With UserId 0, for a new account, no existing id
        // above 0 is left out.
        auto rows = rowsOf(c->query(std::string(kAccountColumns) + "WHERE Hotel_ID = ? AND User_id <> ?",
                                    {db::Variant(Hotel_Id), db::Variant(UserId)}));
        return !pickByName(rows, UserName);
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
        return false;
    }
}

// IsRoot says that UserId is a group, which may go once no row names it as parent. For a user the
// id does not matter, because the question is whether he would be the last. A failed query answers
// false, so a doubt prevents the deletion.
bool TUserSecurity::CanDeleteUser(int UserId, bool IsRoot) {
    db::Connection* c = Conn.Connection();
    if (!c) return false;
    try {
        if (IsRoot)
            return c->scalar("SELECT COUNT(*) FROM secUsers WHERE Hotel_ID = ? AND Parent_id = ?",
                             {db::Variant(Hotel_Id), db::Variant(UserId)})
                       .toInt() == 0;
        // Users 4 and 9 give a count of 2, so either may be deleted; after that the count is 1 and
        // the remaining one is kept, as a hotel without users could not be logged in to. Groups
        // and the built-in administrator do not count.
        return c->scalar("SELECT COUNT(*) FROM secUsers WHERE Hotel_ID = ? AND Parent_id > 0", {db::Variant(Hotel_Id)})
                   .toInt() != 1;
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
        return false;
    }
}

// Returns false without touching ErrorMsg when there is no such row, and with a text there when
// something failed. It does not clear ErrorMsg itself, so a caller that wants to tell the two
// apart must do so first, as UpdateAccountInfo does.
bool TUserSecurity::ReadAccount(int UserId, TUserAccountRec& account) {
    db::Connection* c = Conn.Connection();
    if (!c) {
        ErrorMsg = "The session is not connected";
        return false;
    }
    try {
        auto row = rowById(*c, Hotel_Id, UserId);
        if (!row) return false;
        account.User_id = row->User_id;
        account.Parent_id = row->Parent_id;
        account.User_name = row->User_name;
        account.Features = row->Features;
        account.Expires = row->Expires;
        account.Expire_date = row->Expire_date;
        account.Expired = row->Expired;
        account.Phone = row->Phone;
        account.Email = row->Email;
        // The hash itself is not handed out, just whether there is one.
        account.HasPassword = !row->User_pass.empty();
        return true;
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
        return false;
    }
}

// Inserts or updates one group (Parent_id 0) or user. A User_id of 0 or less asks for a new id,
// which is written back into account. An empty newPassword keeps the stored one, and a null
// screens keeps the stored screen rights. The checks run before the transaction opens, so a
// refusal has written nothing; the order is kind, rights, name, password and group.
TAccountResult TUserSecurity::SaveAccount(TUserAccountRec& account, std::string_view newPassword,
                                          const std::vector<TzSecUsersFormPreviliges>* screens) {
    ErrorMsg.clear();
    db::Connection* c = Conn.Connection();
    if (!c) return fail(TAccountResult::Failed, "The session is not connected");
    if (account.User_id == kAdminUserId)
        return fail(TAccountResult::Reserved, "The built-in administrator is changed by its own dialogs");
    const bool isGroup = account.Parent_id == 0;
    const int addRight = isGroup ? kFeatureCanAddGroup : kFeatureCanAddUser;
    try {
        std::optional<AccountRow> old;
        // An id above 0 without a row in this hotel leaves old empty, and the account is then
        // inserted under that very id.
        if (account.User_id > 0) old = rowById(*c, Hotel_Id, account.User_id);
        // The kind decides which right is needed and whether a password applies, and members of a
        // group point to its id, so it is fixed when the row is first made.
        if (old && (old->Parent_id == 0) != isGroup)
            return fail(TAccountResult::Failed, "A group cannot become a user, nor a user a group");

        // Rights first: a refusal tells nothing about the names that exist.
        const bool nameChanged = !old || old->User_name != account.User_name;
        // The comparison stops at the first difference, so the stored screen rights are read when
        // a list was passed and the mask is the same. Bits above 5 are ignored: Features going
        // from 69 to 5 is no change of rights.
        const bool rightsChanged =
            !old || (old->Features & kRightsMask) != (account.Features & kRightsMask) ||
            (screens && !sameScreens(*screens, ReadStoredScreenRights(*c, Hotel_Id, old->User_id)));
        // Features is left out on purpose: somebody with Edit permissions alone can change rights
        // without Add/edit user. A new account counts as changed both here and in rightsChanged,
        // so it needs the two rights.
        const bool rowChanged = !old || nameChanged || old->Parent_id != account.Parent_id ||
                                old->Expires != account.Expires || old->Expire_date != account.Expire_date ||
                                old->Expired != account.Expired || old->Phone != account.Phone ||
                                old->Email != account.Email || (!isGroup && !newPassword.empty());
        if (rowChanged && !actorHas(addRight))
            return fail(TAccountResult::NoRight, isGroup ? "Adding or editing a group needs the right Add/edit group"
                                                         : "Adding or editing a user needs the right Add/edit user");
        // Moving a user to another group asks for this right on top of the add right, since a
        // group's rights are the template for its members.
        if ((rightsChanged || (old && old->Parent_id != account.Parent_id)) && !actorHas(kFeatureCanEditPerm))
            return fail(TAccountResult::NoRight, "Changing rights needs the right Edit permissions");

        // The length is counted in characters, as the column counts them: 50 Arabic letters are
        // 100 bytes in UTF-8 and still fit.
        if (IsEmptyText(account.User_name) || !IsValidUserName(account.User_name) ||
            utf8Chars(account.User_name) > kUserNameChars)
            return fail(TAccountResult::InvalidName, "Invalid name");
        if (!IsUserNameValid(account.User_id, account.User_name))
            return fail(TAccountResult::NameTaken, "The name is taken");
        if (!isGroup) {
            // On an existing user an empty password means "leave it", so it is an error for a new
            // one only. Groups do not log in and carry none.
            if (!old && newPassword.empty()) return fail(TAccountResult::EmptyPassword, "Password is empty");
            // The group is looked up when the user is new or moved, so an edit that leaves the
            // group as it was does not depend on it. The row must itself have Parent_id 0; the
            // built-in administrator's row has that as well and is therefore ruled out by its id.
            if (!old || old->Parent_id != account.Parent_id) {
                auto group = rowById(*c, Hotel_Id, account.Parent_id);
                if (!group || group->Parent_id != 0 || group->User_id == kAdminUserId)
                    return fail(TAccountResult::NotFound, "The group does not exist");
            }
        }
        // Hashing takes time by design, so it is done before the transaction opens and no row is
        // held locked meanwhile.
        std::optional<std::string> hash;
        if (!isGroup && !newPassword.empty()) hash = HashUserPassword(newPassword);

        // Row, password, trust key, screen rights and the members' rights become valid together at
        // tx.commit(). Keep new writes between the two, or an error could leave a user whose row
        // and screen rights do not belong together.
        db::Transaction tx(*c);
        if (!old) {
            // The maximum is taken over all hotels, so a highest id of 41 anywhere gives 42 here.
            if (account.User_id <= 0)
                account.User_id = static_cast<int>(c->scalar("SELECT MAX(User_id) FROM secUsers").toInt()) + 1;
            // When the built-in administrator's -1 is the highest id, the line above gives 0,
            // which elsewhere means "nobody logged in"; the first account therefore gets 1.
            if (account.User_id <= 0) account.User_id = 1;
            c->exec(
                "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features, Expires, "
                "Expire_date, Expired, Phone, Email, Rights_version, Trust_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?)",
                {db::Variant(Hotel_Id), db::Variant(account.User_id), db::Variant(account.Parent_id),
                 db::Variant(account.User_name), hash ? db::Variant(*hash) : db::Variant(),
                 db::Variant(account.Features), db::Variant(account.Expires ? 1 : 0), db::Variant(account.Expire_date),
                 db::Variant(account.Expired ? 1 : 0), db::Variant(account.Phone), db::Variant(account.Email),
                 db::Variant(NewRightsVersion()), db::Variant(NewTrustKey())});
        } else {
            // The user's live sessions take his row afresh at their next action.
            c->exec(
                "UPDATE secUsers SET Parent_id = ?, User_name = ?, Features = ?, Expires = ?, Expire_date = ?, "
                "Expired = ?, Phone = ?, Email = ?, Rights_version = ? WHERE Hotel_ID = ? AND User_id = ?",
                {db::Variant(account.Parent_id), db::Variant(account.User_name), db::Variant(account.Features),
                 db::Variant(account.Expires ? 1 : 0), db::Variant(account.Expire_date),
                 db::Variant(account.Expired ? 1 : 0), db::Variant(account.Phone), db::Variant(account.Email),
                 db::Variant(NewRightsVersion()), db::Variant(Hotel_Id), db::Variant(account.User_id)});
            // Kept apart from the update above, so that a save without a new password does not
            // touch the stored hash.
            if (hash)
                c->exec("UPDATE secUsers SET User_pass = ? WHERE Hotel_ID = ? AND User_id = ?",
                        {db::Variant(*hash), db::Variant(Hotel_Id), db::Variant(account.User_id)});
            // An expiry taken back must not bring back the browsers it ended.
            if (expiryChanged(*old, account)) forgetBrowsers(*c, Hotel_Id, account.User_id);
        }
        if (screens) writeScreens(*c, Hotel_Id, account.User_id, *screens);
        // A group's rights are the template of its users.
        if (isGroup && old && (old->Features & kRightsMask) != (account.Features & kRightsMask))
            c->exec("UPDATE secUsers SET Features = ?, Rights_version = ? WHERE Parent_id = ? AND Hotel_ID = ?",
                    {db::Variant(account.Features), db::Variant(NewRightsVersion()), db::Variant(account.User_id),
                     db::Variant(Hotel_Id)});
        tx.commit();
        // Tells the caller how the row stands now: a password was just set, or the old row had one
        // that was kept.
        account.HasPassword = hash.has_value() || (old && !old->User_pass.empty());
        return TAccountResult::Ok;
    } catch (const std::exception& e) {
        return fail(TAccountResult::Failed, e.what());
    }
}

TAccountResult TUserSecurity::DeleteAccount(int UserId) {
    ErrorMsg.clear();
    db::Connection* c = Conn.Connection();
    if (!c) return fail(TAccountResult::Failed, "The session is not connected");
    if (UserId == kAdminUserId) return fail(TAccountResult::Reserved, "The built-in administrator is never deleted");
    try {
        // Read first because the row decides what is asked next: a group needs Delete group and
        // must be empty, a user needs Delete user and must not be the last one.
        auto row = rowById(*c, Hotel_Id, UserId);
        if (!row) return fail(TAccountResult::NotFound, "No such group or user");
        const bool isGroup = row->Parent_id == 0;
        if (!actorHas(isGroup ? kFeatureCanDelGroup : kFeatureCanDelUser))
            return fail(TAccountResult::NoRight, isGroup ? "Deleting a group needs the right Delete group"
                                                         : "Deleting a user needs the right "
                                                           "Delete user");
        if (!CanDeleteUser(UserId, isGroup))
            return isGroup ? fail(TAccountResult::HasMembers, "The group has members")
                           : fail(TAccountResult::LastUser, "The hotel's last user");
        // The two deletes hold together. If the deleted account had the highest id, say 42, the
        // next new one gets MAX + 1 = 42 again, so rights left behind would find a new owner.
        db::Transaction tx(*c);
        c->exec("DELETE FROM secUsers WHERE Hotel_ID = ? AND User_id = ?",
                {db::Variant(Hotel_Id), db::Variant(UserId)});
        // A later user may get this number; he must not inherit these rights.
        c->exec("DELETE FROM secUsersList WHERE Hotel_ID = ? AND User_id = ?",
                {db::Variant(Hotel_Id), db::Variant(UserId)});
        tx.commit();
        return TAccountResult::Ok;
    } catch (const std::exception& e) {
        return fail(TAccountResult::Failed, e.what());
    }
}

// A user may set his own password without a right; for another's he needs Add/edit user. The
// current password is not asked for here, so a dialog that wants it must check it before the call.
TAccountResult TUserSecurity::SetUserPassword(int UserId, std::string_view newPassword) {
    ErrorMsg.clear();
    db::Connection* c = Conn.Connection();
    if (!c) return fail(TAccountResult::Failed, "The session is not connected");
    if (UserId == kAdminUserId)
        return fail(TAccountResult::Reserved, "The built-in administrator's password has its own dialog");
    // The test for UserId > 0 matters before login: Actor then has id 0, and a call for user 0
    // would otherwise count as a change of one's own password.
    const bool self = Actor && Actor->User_id == UserId && UserId > 0;
    if (!self && !actorHas(kFeatureCanAddUser))
        return fail(TAccountResult::NoRight, "Changing another user's password needs the right Add/edit user");
    if (newPassword.empty()) return fail(TAccountResult::EmptyPassword, "Password is empty");
    try {
        auto row = rowById(*c, Hotel_Id, UserId);
        // A group has Parent_id 0 and is answered like a missing user, since it has no password to
        // set.
        if (!row || row->Parent_id == 0) return fail(TAccountResult::NotFound, "No such user");
        // Trust_key needs no change here: the hash is itself part of the text ReadLoginTrust
        // builds, so browsers trusted under the old password fall out by themselves.
        c->exec("UPDATE secUsers SET User_pass = ? WHERE Hotel_ID = ? AND User_id = ?",
                {db::Variant(HashUserPassword(newPassword)), db::Variant(Hotel_Id), db::Variant(UserId)});
        return TAccountResult::Ok;
    } catch (const std::exception& e) {
        return fail(TAccountResult::Failed, e.what());
    }
}

// Makes the user's trusted browsers unknown again. Unlike SetUserPassword it has no exception for
// one's own account: the right Add/edit user is needed there as well.
TAccountResult TUserSecurity::ForgetBrowsers(int UserId) {
    ErrorMsg.clear();
    db::Connection* c = Conn.Connection();
    if (!c) return fail(TAccountResult::Failed, "The session is not connected");
    if (!actorHas(kFeatureCanAddUser))
        return fail(TAccountResult::NoRight, "Forgetting a user's browsers needs the right Add/edit user");
    try {
        auto row = rowById(*c, Hotel_Id, UserId);
        if (!row || row->Parent_id == 0) return fail(TAccountResult::NotFound, "No such user");
        forgetBrowsers(*c, Hotel_Id, UserId);
        return TAccountResult::Ok;
    } catch (const std::exception& e) {
        return fail(TAccountResult::Failed, e.what());
    }
}

// Reads the stored screen rights and adds the names in both languages, which are looked up at each
// call. An empty list can mean no rights, no connection or a failed query; only the last leaves a
// text in ErrorMsg.
std::vector<TzSecUsersFormPreviliges> TUserSecurity::ReadScreenRights(int UserId) {
    db::Connection* c = Conn.Connection();
    if (!c) return {};
    try {
        auto list = ReadStoredScreenRights(*c, Hotel_Id, UserId);
        for (auto& e : list) {
            e.ScreenNameA = ScreenName(e.ScreenKey, true);
            e.ScreenNameE = ScreenName(e.ScreenKey, false);
            // A key without a name in the program is shown as itself, so its entry remains visible
            // in a list and can be edited.
            if (e.ScreenNameA.empty()) e.ScreenNameA = e.ScreenKey;
            if (e.ScreenNameE.empty()) e.ScreenNameE = e.ScreenKey;
        }
        return list;
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
        return {};
    }
}

// ---- Group rights, log ----

bool TUserSecurity::OverrideChildrenPremissions(int ParentId, int Features) {
    if (!actorHas(kFeatureCanEditPerm)) {
        ErrorMsg = "Changing rights needs the right Edit permissions";
        return false;
    }
    db::Connection* c = Conn.Connection();
    if (!c) {
        ErrorMsg = "The session is not connected";
        return false;
    }
    try {
        // A mask of 0 stands for "take the group's own": its stored mask is read and handed to the
        // members. With the group at 5, passing 0 gives the members 5, and passing 3 gives them 3
        // while the group's row keeps its 5.
        if (Features == 0) GetUserMainPerm(ParentId, Features);
        try {
            c->exec(
                "UPDATE secUsers SET Features = ?, Rights_version = ? WHERE Parent_id = ? AND Hotel_ID = ?",
                {db::Variant(Features), db::Variant(NewRightsVersion()), db::Variant(ParentId), db::Variant(Hotel_Id)});
        } catch (const db::Error& e) {
            ErrorMsg = e.what();
        }
        return true;
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
        return false;
    }
}

void TUserSecurity::GetUserMainPerm(int UserId, int& Features) {
    // Set before anything can fail, so a missing connection or a failed query leaves no rights
    // instead of what the caller had in the variable.
    Features = 0;
    db::Connection* c = Conn.Connection();
    if (!c) return;
    try {
        // The new-hotel set-up gives every hotel the ids 1 and 2: the session's hotel decides.
        Features = static_cast<int>(c->scalar("SELECT Features FROM secUsers WHERE User_id = ? AND Hotel_ID = ?",
                                              {db::Variant(UserId), db::Variant(Hotel_Id)})
                                        .toInt());
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
    }
}

bool TUserSecurity::CLearUserLog(int UserId, int DateStart, int DateEnd) {
    if (!actorHas(kFeatureCanViewUserLog)) {
        ErrorMsg = "Clearing a user's log needs the right View user log";
        return false;
    }
    db::Connection* c = Conn.Connection();
    if (!c) return false;
    try {
        // Both days are included, since BETWEEN takes in its ends, so DateStart equal to DateEnd
        // clears one day. The dates must be in the same integer form as Log_date.
        c->exec("DELETE FROM secLog WHERE Log_date BETWEEN ? AND ? AND Hotel_ID = ? AND User_id = ?",
                {db::Variant(DateStart), db::Variant(DateEnd), db::Variant(Hotel_Id), db::Variant(UserId)});
        return true;
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
        return false;
    }
}

// ---- Built-in administrator ----

bool TUserSecurity::EnsureAdminRow() {
    db::Connection* c = Conn.Connection();
    if (!c) return false;
    // Counted before and after the insert, and the second count decides: what matters is that the
    // row exists and not which session made it.
    auto count = [&] {
        return c->scalar("SELECT COUNT(*) FROM secUsers WHERE User_id = -1 AND Hotel_ID = ?", {db::Variant(Hotel_Id)})
            .toInt();
    };
    try {
        if (count() > 0) return true;
        try {
            // The row starts with the password set in the server's ini file, or with the first
            // value when none was set. That value is hashed here once; a later change in the file
            // reaches the row through CheckAdminPassword.
            c->exec("INSERT INTO secUsers (Hotel_ID, User_id, Parent_id, User_name, User_pass) VALUES (?, -1, 0, ?, ?)",
                    {db::Variant(Hotel_Id), db::Variant(kAdminUserName),
                     db::Variant(HashUserPassword(BuiltInAdminPassword()))});
        } catch (const db::Error& e) {
            // Another session may have made it at the same moment.
            ErrorMsg = e.what();
        }
        // If another session was faster, the insert fails, the count is 1 and the result is still
        // true. If it failed for some other reason the count is 0, and ErrorMsg holds the text.
        return count() > 0;
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
        return false;
    }
}

// Creates the administrator's row if needed and verifies the typed text against it. It may write:
// it can exchange the shipped password for the configured one or renew an outdated hash. It counts
// no tries, which is the dialogs' task, and true may still mean the shipped password, which the
// login dialog refuses separately.
bool TUserSecurity::CheckAdminPassword(std::string_view typed) {
    if (!EnsureAdminRow()) return false;
    db::Connection* c = Conn.Connection();
    try {
        const std::string stored =
            c->scalar("SELECT User_pass FROM secUsers WHERE User_id = -1 AND Hotel_ID = ?", {db::Variant(Hotel_Id)})
                .toString();
        const PasswordCheck check = VerifyUserPassword(stored, typed);
        // A row still holding the shipped value takes the one set on the server since: the way out
        // for a hotel whose administrator password nobody has changed yet.
        const bool shippedTyped = typed == kFirstBuiltInAdminPassword;
        // Entered when the typed text was wrong or is the shipped value, for only then can the row
        // still hold the shipped one unnoticed. A right password of the hotel's own skips this and
        // the extra verification.
        if (!check.ok || shippedTyped) {
            const std::string configured = BuiltInAdminPassword();
            // Suppose the ini file says C and the row still holds the shipped value. Typing C, the
            // shipped value or something else makes the row hold C in each case, but true comes
            // back for C alone. If the row holds a password of the hotel's own, neither condition
            // is met and the file has no say. When the shipped value was typed, check already
            // answers the question, so no second verification is made.
            if (configured != kFirstBuiltInAdminPassword &&
                (shippedTyped ? check.ok : VerifyUserPassword(stored, kFirstBuiltInAdminPassword).ok)) {
                c->exec("UPDATE secUsers SET User_pass = ? WHERE User_id = -1 AND Hotel_ID = ?",
                        {db::Variant(HashUserPassword(configured)), db::Variant(Hotel_Id)});
                return !shippedTyped && typed == configured;
            }
        }
        // As in CheckLogin, the plain text is known to be right just now, so the hash can be
        // renewed. A failure is noted and the answer stays true.
        if (check.ok && check.needsRehash) {
            try {
                c->exec("UPDATE secUsers SET User_pass = ? WHERE User_id = -1 AND Hotel_ID = ?",
                        {db::Variant(HashUserPassword(typed)), db::Variant(Hotel_Id)});
            } catch (const db::Error& e) {
                ErrorMsg = e.what();
            }
        }
        return check.ok;
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
        return false;
    }
}

// Checks the current password first, so no other refusal is given to somebody who does not know
// it. If the server has a password of its own configured, the shipped value no longer passes
// CheckAdminPassword, so the rule about replacing it applies where none is configured. The caller
// is expected to have reserved a try with the throttle.
TAccountResult TUserSecurity::ChangeAdminPassword(std::string_view current, std::string_view newPassword) {
    ErrorMsg.clear();
    if (current.empty() || !CheckAdminPassword(current))
        return fail(TAccountResult::WrongPassword, "Incorrect admin password.");
    // The shipped value is known to everyone who can open the settings: with it, only an
    // administrator (or the set-up command on the server) makes the password his.
    if (current == kFirstBuiltInAdminPassword && !actorHas(kFeatureCanEditPerm))
        return fail(TAccountResult::NoRight, "Only an administrator replaces the shipped admin password");
    if (newPassword.empty()) return fail(TAccountResult::EmptyPassword, "Password is empty");
    // Stored again, the shipped value would make the row look as if nobody had ever changed it,
    // and CheckAdminPassword could exchange it for the configured one.
    if (newPassword == kFirstBuiltInAdminPassword)
        return fail(TAccountResult::Shipped, "That is the password every installation starts with");
    try {
        Conn.Connection()->exec("UPDATE secUsers SET User_pass = ? WHERE User_id = -1 AND Hotel_ID = ?",
                                {db::Variant(HashUserPassword(newPassword)), db::Variant(Hotel_Id)});
        return TAccountResult::Ok;
    } catch (const std::exception& e) {
        return fail(TAccountResult::Failed, e.what());
    }
}

// Sets the password of a user of hotel 0. It asks for no right of its own, so the caller must have
// settled who may do this; the dialog checks the maintenance code before it calls. error may be
// null.
TAccountResult SetDatabaseAdministratorPassword(Tx11AdoConnection& conn, std::string_view userName,
                                                std::string_view newPassword, std::string* error) {
    auto refuse = [error](TAccountResult r, std::string message) {
        if (error) *error = std::move(message);
        return r;
    };
    if (newPassword.empty()) return refuse(TAccountResult::EmptyPassword, "the new password is empty");
    if (newPassword == kFirstAdminPassword)
        return refuse(TAccountResult::Shipped, "that is the password every installation starts with");
    db::Connection* c = conn.Connection();
    if (!c) return refuse(TAccountResult::Failed, "the database is not connected");
    try {
        // Parent_id > 0 keeps the search to users who can log in, so the name of a group or of the
        // built-in administrator gives NotFound.
        auto match = pickByName(
            rowsOf(c->query(std::string(kAccountColumns) + "WHERE Hotel_ID = 0 AND Parent_id > 0 ORDER BY User_id")),
            userName);
        if (!match) return refuse(TAccountResult::NotFound, "hotel 0 has no user " + std::string(userName));
        c->exec("UPDATE secUsers SET User_pass = ? WHERE Hotel_ID = 0 AND User_id = ?",
                {db::Variant(HashUserPassword(newPassword)), db::Variant(match->User_id)});
        return TAccountResult::Ok;
    } catch (const std::exception& e) {
        return refuse(TAccountResult::Failed, e.what());
    }
}

// ---- Session ----

TUserSecurity& CreateSessionUserSecurity(TUniMainModule& m) {
    auto security = std::make_shared<TUserSecurity>(m.Conn);
    // This is a copy of the number, which goes out of date when the session moves to another
    // hotel; sessionSecurity sets it again at each call.
    security->Hotel_Id = m.CurrentHotelID;
    // The record the login fills: the actor is whoever is logged in, nobody before.
    security->Actor = &m.UserInfo;
    m.UserSecurity = security;
    return *security;
}

// ---- Built-in passwords ----

std::string BuiltInAdminPassword(const std::string& programIniFile) {
    return readBuiltIn(programIniFile, kBuiltInAdminPasswordKey, kFirstBuiltInAdminPassword);
}

std::string MaintenanceCode(const std::string& programIniFile) {
    return readBuiltIn(programIniFile, kMaintenanceCodeKey, kFirstMaintenanceCode);
}

// A code that was not set counts as shipped too, because readBuiltIn then gives the first value.
// CheckMaintenanceCode refuses everything as long as this is true.
bool MaintenanceCodeIsShipped(const std::string& programIniFile) {
    return MaintenanceCode(programIniFile) == kFirstMaintenanceCode;
}

std::string ShippedMaintenanceCodeMessage() {
    return web::tr(
        "The maintenance code still has the value every installation starts with, so it opens nothing. "
        "The administrator sets a code of this installation on the server: VireltanWeb "
        "--set-maintenance-code",
        "رمز الصيانة ما زال بالقيمة التي تبدأ بها كل نسخة، فلا يفتح شيئا. يضبط مدير النظام رمزا "
        "خاصا بهذه النسخة على الخادم: VireltanWeb --set-maintenance-code");
}

std::string ShippedAdminPasswordMessage() {
    return web::tr(
        "The administrator password still has the value every installation starts with, so it opens "
        "nothing. A user with the right Edit permissions changes it first (General settings, Administrator "
        "password), or the administrator on the server: VireltanWeb --set-builtin-admin-password",
        "كلمة مرور مدير النظام ما زالت بالقيمة التي تبدأ بها كل نسخة، فلا تفتح شيئا. يغيّرها أولا مستخدم "
        "له صلاحية تعديل الصلاحيات (الإعدادات العامة، كلمة مرور المدير)، أو مدير النظام على الخادم: "
        "VireltanWeb --set-builtin-admin-password");
}

std::string ShippedDatabaseAdminPasswordMessage() {
    return web::tr(
        "The password of the database's administrator still has the value every installation starts with, so "
        "it opens nothing at hotel 0. Set one of this installation with the maintenance code in the next "
        "window, or on the server: VireltanWeb --set-database-admin-password <data source>",
        "كلمة مرور مدير قاعدة البيانات ما زالت بالقيمة التي تبدأ بها كل نسخة، فلا تفتح شيئا في الفندق 0. "
        "اضبط كلمة خاصة بهذه النسخة برمز الصيانة في النافذة التالية، أو على الخادم: VireltanWeb "
        "--set-database-admin-password <مصدر البيانات>");
}

namespace {

// Gives 64 hex digits from a 32-byte generic hash without a key. The same code must give the same
// text, as takeOneTimeCode compares the two, so there is no salt as in the password hashes.
std::string oneTimeCodeHash(std::string_view code) {
    // May be called repeatedly: libsodium returns 1 when it is already running, and only a
    // negative value is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(code.data()), code.size(), nullptr, 0);
    // The string has room for 64 digits. The closing zero that sodium_bin2hex adds lands on the
    // string's own terminator, which is why the length passed is one more than size().
    std::string hex(sizeof hash * 2, '0');
    sodium_bin2hex(hex.data(), hex.size() + 1, hash, sizeof hash);
    return hex;
}

// Wall-clock time, because the end of a one-time code is written to a file and compared by another
// process; a steady clock has no meaning outside the machine's current run.
std::int64_t unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Whether the typed text is the pending one-time code; a match uses it up. The code is long and
// random, so trying it costs a stranger nothing he could win.
bool takeOneTimeCode(std::string_view typed) {
    static std::mutex mu;
    // Held from reading the code to clearing it, so that two sessions of this process typing it at
    // the same moment cannot both be let in.
    std::lock_guard lk(mu);
    IniFile ini(ProgramIniFile());
    const std::string stored = ini.ReadString(kDefaultsSection, kOneTimeCodeKey, "");
    // The stored form is the hash, a bar and the end in Unix seconds. An empty value has no bar,
    // so it means that no code is pending.
    const std::size_t bar = stored.find('|');
    if (bar == std::string::npos) return false;
    const std::int64_t end = std::atoll(stored.c_str() + bar + 1);
    if (unixSeconds() > end) {
        ini.WriteString(kDefaultsSection, kOneTimeCodeKey, "");
        return false;
    }
    // The whole typed text is hashed, so it must match exactly, dashes included. A wrong text
    // leaves the pending code in place.
    if (!constantTimeEquals(oneTimeCodeHash(typed), std::string_view(stored).substr(0, bar))) return false;
    ini.WriteString(kDefaultsSection, kOneTimeCodeKey, "");
    return true;
}

}  // namespace

// Returns the plain code once, for the caller to show, and stores just its hash and its end. A
// single code can be pending: issuing another overwrites the earlier one, which stops working.
std::string IssueOneTimeMaintenanceCode(const std::string& programIniFile) {
    const std::string hex = web::randomHex(10);
    // Groups of five read aloud and type more surely.
    std::string code;
    // Ten digits 0123456789 would become 01234-56789: the dash goes in before digits 5, 10 and so
    // on, never at the start or the end.
    for (std::size_t i = 0; i < hex.size(); ++i) {
        if (i > 0 && i % 5 == 0) code += '-';
        code += hex[i];
    }
    const std::int64_t end = unixSeconds() + std::chrono::duration_cast<std::chrono::seconds>(kOneTimeCodeLife).count();
    IniFile(programIniFile.empty() ? ProgramIniFile() : programIniFile)
        .WriteString(kDefaultsSection, kOneTimeCodeKey, oneTimeCodeHash(code) + "|" + std::to_string(end));
    return code;
}

// Decides in a fixed order: shipped code, empty text, one-time code, throttle, and last the code
// itself. Ok alone opens anything; Shipped and Wait explain a refusal, and a plain wrong code has
// neither.
TCodeCheck CheckMaintenanceCode(std::string_view typed) {
    web::WebSession* s = web::WebSession::tryCurrent();
    const std::string address = s ? s->clientAddress() : std::string("-");
    // This comes before the one-time code, so a one-time code opens nothing either until the
    // installation has its own maintenance code.
    if (MaintenanceCodeIsShipped()) {
        // Not a guess: nothing is counted, and no code can be right.
        WriteAppLog("Maintenance code: refused, the code still holds its shipped value, from " + address);
        return TCodeCheck{false, true, std::chrono::seconds(0)};
    }
    // A box sent empty guesses nothing.
    if (typed.empty()) return TCodeCheck{};
    // Tried before the throttle is asked, so somebody at the server can get in even while failed
    // tries hold the code for this address. Success also clears the failures of the address.
    if (takeOneTimeCode(typed)) {
        WriteAppLog("Maintenance code: the one-time code printed on the server was used, from " + address);
        LoginThrottle().Succeeded("code|" + address);
        return TCodeCheck{true, false, std::chrono::seconds(0)};
    }
    const std::string byAddress = "code|" + address;
    const std::string all(kCodeThrottleAll);
    TLoginThrottle& throttle = LoginThrottle();
    // Strangers' guesses from many addresses hold the code for every visitor, but not for a logged-in
    // administrator, and a code set anew on the server (a local command) starts afresh.
    {
        static std::mutex mu;
        // Remembers a hash of the code last seen, with 0 for "none yet". The first call after a
        // start just records it; a later call that finds another value knows the code was changed
        // and clears the failures counted for everybody.
        static std::size_t lastCode = 0;
        const std::size_t now = std::hash<std::string>{}(MaintenanceCode());
        std::lock_guard lk(mu);
        if (lastCode != 0 && lastCode != now) throttle.Succeeded(all);
        lastCode = now;
    }
    const TUniMainModule* m = TryUniMainModule();
    const bool administrator = m && m->LoggedIn && IsAdministrator(m->UserInfo);
    // The address is counted for each caller and the common key for those who are not
    // administrators. Both are passed to Reserve in one call, so the try is counted on both or on
    // neither.
    std::vector<TLoginThrottle::Key> keys = {{byAddress}};
    if (!administrator) keys.push_back({all, kCodeFreeFailuresAll});
    TCodeCheck result;
    // The try is counted before the code is compared. Many requests sent at once thus find each
    // other's tries already counted and cannot all slip through before the first failure is known.
    result.Wait = throttle.Reserve(keys);
    if (result.Wait.count() > 0) {
        WriteAppLog("Maintenance code: refused, too many failed tries, from " + address + "; " +
                    secondsText(result.Wait) + " s to wait");
        return result;
    }
    result.Ok = constantTimeEquals(typed, MaintenanceCode());
    if (result.Ok) {
        // Clears what this address had failed before. The common key gets back just this one try.
        throttle.Succeeded(byAddress);
        // The other addresses' failures keep counting.
        if (!administrator) throttle.Refund(all);
    } else {
        // Turns the reserved try into a known failure on exactly the keys it was reserved for;
        // keys left out would stay in flight.
        for (const TLoginThrottle::Key& k : keys) throttle.Settle(k.Name);
        WriteAppLog("Maintenance code: a wrong code was typed, from " + address);
    }
    return result;
}

bool IsMaintenanceCode(std::string_view typed) {
    return CheckMaintenanceCode(typed).Ok;
}

// ---- Failed logins ----

std::chrono::seconds TLoginThrottle::delayAfter(int failures, int freeFailures) {
    // With 5 free failures, the first 4 cost nothing, the 5th gives 1 second, the 6th 2 and the
    // 8th 8. The doublings stop at 10, which is 1024 seconds and also keeps the shift in range;
    // kMaxDelay may end it sooner.
    if (failures < freeFailures) return std::chrono::seconds(0);
    const int doublings = std::min(failures - freeFailures, 10);
    return std::min(kMaxDelay, std::chrono::seconds(1LL << doublings));
}

// An entry with a period counts within a fixed window and ends that long after its first try,
// however busy it is. One without a period is forgotten after a quiet stretch, so each new try
// keeps it alive.
bool TLoginThrottle::stale(const Entry& e, Clock::time_point now) {
    return e.period.count() > 0 ? now - e.first > e.period : now - e.last > kForgetAfter;
}

// Whether the settled failures alone are enough for a wait, leaving tries in flight aside. It does
// not say that the wait is still running; the callers look at the time separately.
bool TLoginThrottle::heldByKnown(const Entry& e) {
    return e.period.count() > 0 ? e.failures >= e.freeFailures : delayAfter(e.failures, e.freeFailures).count() > 0;
}

// Tries in flight count as if they had failed, which is what holds back a burst. With 5 free
// failures, 3 known and 2 in flight make 5, so the next try waits 1 second. With a period,
// reaching the limit closes the key until the window ends, and below it nextTry lies in the past.
// Call it after a change to failures, inFlight or last, or nextTry is out of date.
void TLoginThrottle::restartWait(Entry& e) {
    const int counted = e.failures + e.inFlight;
    if (e.period.count() > 0)
        e.nextTry = counted >= e.freeFailures ? e.first + e.period : e.first;
    else
        e.nextTry = e.last + delayAfter(counted, e.freeFailures);
}

// The caller holds mu_. An entry that has gone stale is erased on the way, so iterators into
// entries_ taken before this call may no longer be valid; pendingLocked looks the key up again for
// that reason.
std::chrono::seconds TLoginThrottle::waitLocked(const std::string& key, Clock::time_point now) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::chrono::seconds(0);
    if (stale(it->second, now)) {
        entries_.erase(it);
        return std::chrono::seconds(0);
    }
    if (now >= it->second.nextTry) return std::chrono::seconds(0);
    // Rounded up, so that a wait of half a second reads as one.
    return std::chrono::ceil<std::chrono::seconds>(it->second.nextTry - now);
}

// Gives the entry to count a try on, creating it if needed, and marks it as used now. The caller
// changes the counts and must then call restartWait.
TLoginThrottle::Entry& TLoginThrottle::entryLocked(const Key& key, Clock::time_point now) {
    // Keys of browsers and names long gone would pile up: forget the stale ones now and then.
    if (entries_.size() > 10000) std::erase_if(entries_, [&](const auto& e) { return stale(e.second, now); });
    Entry& e = entries_[key.Name];
    // A stale entry starts from nothing, so old failures do not add to the new try.
    if (e.failures + e.inFlight > 0 && stale(e, now)) e = {};
    // The window of a key with a period starts at its first counted try, so first moves only while
    // the counts are zero.
    if (e.failures + e.inFlight == 0) e.first = now;
    e.freeFailures = key.FreeFailures;
    e.period = key.Period;
    e.last = now;
    return e;
}

// All or nothing: with waits of 0 and 7 seconds on two keys it returns 7 and counts the try on
// neither. A result of 0 means that the try is counted as in flight on the given keys, and the
// caller must report each of them later.
std::chrono::seconds TLoginThrottle::reserveLocked(const std::vector<Key>& keys, Clock::time_point now) {
    std::chrono::seconds wait{0};
    for (const Key& k : keys) wait = std::max(wait, waitLocked(k.Name, now));
    if (wait.count() > 0) return wait;
    for (const Key& k : keys) {
        Entry& e = entryLocked(k, now);
        ++e.inFlight;
        restartWait(e);
    }
    return wait;
}

std::chrono::seconds TLoginThrottle::Reserve(const std::vector<Key>& keys, Clock::time_point now) {
    std::lock_guard lk(mu_);
    return reserveLocked(keys, now);
}

std::chrono::seconds TLoginThrottle::Reserve(const std::string& key, Clock::time_point now) {
    return Reserve(std::vector<Key>{{key}}, now);
}

// True means that at least one key is held and that the held ones owe it to tries still being
// checked, so waiting for their outcome may help. False means that a decision is possible now: the
// keys are free, or one is held by its known failures.
bool TLoginThrottle::pendingLocked(const std::vector<Key>& keys, Clock::time_point now) {
    bool pending = false;
    for (const Key& k : keys) {
        if (waitLocked(k.Name, now).count() == 0) continue;
        auto it = entries_.find(k.Name);
        // A key that its known failures alone hold decides at once.
        if (it == entries_.end() || it->second.inFlight == 0 || heldByKnown(it->second)) return false;
        pending = true;
    }
    return pending;
}

// Counts outcomes that became known, whether good or bad, as a sign that the line is moving. The
// count lives with the queue, so it is kept only while somebody waits on the key.
void TLoginThrottle::knownLocked(const std::string& key) {
    if (auto it = queues_.find(key); it != queues_.end()) ++it->second.known;
}

// Just a change of this sum matters, not its value. A waiting try stands in the queue of each of
// its keys, so those queues exist as long as it waits and the sum cannot fall.
std::uint64_t TLoginThrottle::knownLocked(const std::vector<Key>& keys) const {
    std::uint64_t known = 0;
    for (const Key& k : keys)
        if (auto it = queues_.find(k.Name); it != queues_.end()) known += it->second.known;
    return known;
}

// A queue is erased as soon as its last ticket leaves, so one that is found has a front. A try on
// several keys must be first on each of them, or it would overtake somebody on one.
bool TLoginThrottle::firstInLineLocked(const std::vector<Key>& keys, std::uint64_t ticket) const {
    for (const Key& k : keys)
        if (auto it = queues_.find(k.Name); it != queues_.end() && it->second.tickets.front() != ticket) return false;
    return true;
}

void TLoginThrottle::notifyLocked() {
    sweepLocked();
}

// Alarms set with RunAt cannot be called back and may ring after the throttle is gone. They
// therefore hold a weak pointer to this small shared object, through which they learn whether the
// throttle still exists.
TLoginThrottle::TLoginThrottle() : alive_(std::make_shared<Alive>()) {
    alive_->throttle = this;
}

// Taking the mutex waits for an alarm that is running at this moment; one that rings later finds
// the null pointer and returns.
TLoginThrottle::~TLoginThrottle() {
    std::lock_guard lk(alive_->mu);
    alive_->throttle = nullptr;
}

TLoginThrottle::Locked::~Locked() {
    // Decisions are gathered in decided_ under the lock and told after it is released, so a
    // callback may call the throttle again without blocking on mu_. The list is moved out first,
    // because another thread may fill decided_ as soon as the lock is free.
    Decided told = std::move(t_.decided_);
    t_.decided_.clear();
    lk_.unlock();
    for (auto& [p, result] : told) {
        try {
            p->decided(result);
        } catch (...) {
            // A try whose caller cannot hear of it: what it reserved stays in flight, counted as a
            // failure, as a try that never settles does.
        }
    }
}

// Takes the ticket out wherever it stands, which is not always the front, since a cancelled or
// held try leaves from the middle. Empty queues are erased, as firstInLineLocked relies on that.
void TLoginThrottle::leaveLineLocked(const Pending& p) {
    for (const Key& k : p.keys) {
        auto it = queues_.find(k.Name);
        if (it == queues_.end()) continue;
        std::erase(it->second.tickets, p.ticket);
        if (it->second.tickets.empty()) queues_.erase(it);
    }
}

// Returns nullopt while the try must go on waiting. Otherwise the result is final and the try has
// left its lines: a Wait of 0 means it is reserved, a longer Wait means it is refused, and
// StillChecking means its patience ran out with nothing reserved.
std::optional<TLoginThrottle::PendingReserve> TLoginThrottle::decideLocked(Pending& p, Clock::time_point now) {
    PendingReserve result;
    // Not only tries in flight: a free key goes in its turn, one held by known failures decides at once,
    // whatever the place in line.
    bool go = false;
    if (!pendingLocked(p.keys, now)) {
        const bool held = std::any_of(p.keys.begin(), p.keys.end(),
                                      [&](const Key& k) { return waitLocked(k.Name, now).count() > 0; });
        go = held || firstInLineLocked(p.keys, p.ticket);
    }
    if (!go) {
        // While the tries ahead keep becoming known, it waits however long the line.
        if (const std::uint64_t k = knownLocked(p.keys); k != p.known) {
            p.known = k;
            p.deadline = now + p.patience;
            return std::nullopt;
        }
        // With a patience of 5 seconds and one outcome every 2, the deadline is pushed on each
        // time and the try stays in line. It gives up when 5 seconds pass without a single outcome
        // on its keys.
        if (now < p.deadline) return std::nullopt;
        result.StillChecking = true;
    }
    leaveLineLocked(p);
    // Free keys count the try here and give 0, while held ones give the wait and count nothing.
    // This happens under the same lock as the decision, so nobody can take the free place in
    // between.
    if (!result.StillChecking) result.Wait = reserveLocked(p.keys, now);
    return result;
}

void TLoginThrottle::sweepLocked() {
    // One decision (a try counted, a place in line freed) may decide the next: round until none moves.
    for (bool moved = true; moved;) {
        moved = false;
        // Read anew in each round, so that a wait that ended during the last one is noticed.
        const auto now = Clock::now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (auto result = decideLocked(**it, now)) {
                decided_.emplace_back(std::move(*it), *result);
                it = pending_.erase(it);
                moved = true;
            } else {
                ++it;
            }
        }
    }
    // A patience, or a key's wait, may simply run out.
    const auto now = Clock::now();
    // Finds the earliest moment at which something can change without a call to the throttle: a
    // try's deadline, or the end of a wait on one of its keys. Without an alarm for it, a waiting
    // try would sleep until somebody else happened to settle.
    std::optional<Clock::time_point> due;
    for (const auto& p : pending_) {
        Clock::time_point wake = p->deadline;
        for (const Key& k : p->keys)
            if (auto it = entries_.find(k.Name); it != entries_.end() && it->second.nextTry > now)
                wake = std::min(wake, it->second.nextTry);
        if (!due || wake < *due) due = wake;
    }
    // alarm_ is the time of the alarm already set. Another is set if there is none, if the new
    // time is earlier, or if the old one has passed. A later alarm that was overtaken still rings
    // and merely sweeps once more.
    if (due && (!alarm_ || *due < *alarm_ || *alarm_ <= now)) {
        alarm_ = *due;
        RunAt(*due, [alive = std::weak_ptr<Alive>(alive_)] {
            const std::shared_ptr<Alive> a = alive.lock();
            if (!a) return;
            // Held while the throttle is used, so its destructor cannot finish in the middle. The
            // lock on the throttle is taken second and released first.
            std::lock_guard guard(a->mu);
            if (!a->throttle) return;
            Locked lk(*a->throttle);
            a->throttle->alarm_.reset();
            a->throttle->sweepLocked();
        });
    }
}

// Called when a waiting try's session is stopped. The raw pointer is only compared until it is
// found in pending_: the try may have been decided already, and then there is nothing left to
// cancel.
void TLoginThrottle::cancel(Pending* raw) {
    // Declared outside the block so that it outlives the lock, and the last reference to the try
    // is not dropped while mu_ is held.
    std::shared_ptr<Pending> p;
    {
        Locked lk(*this);
        auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& x) { return x.get() == raw; });
        if (it == pending_.end()) return;
        p = std::move(*it);
        pending_.erase(it);
        leaveLineLocked(*p);
        PendingReserve result;
        result.Cancelled = true;
        // Told like another decision, after the lock is released, so the caller hears of the
        // cancellation through the same callback.
        decided_.emplace_back(p, result);
        // The next in line may go now.
        sweepLocked();
    }
}

// Puts the try in line and returns without blocking. decided can run before this call returns,
// when the keys are free or held by known failures; otherwise it runs on the thread that settles
// another try, rings the alarm or requests the stop. Do not hold a lock here that decided needs.
void TLoginThrottle::ReserveAfterPendingAsync(const std::vector<Key>& keys, std::chrono::milliseconds patience,
                                              std::stop_token stop, std::function<void(PendingReserve)> decided) {
    auto p = std::make_shared<Pending>();
    p->keys = keys;
    p->patience = patience;
    p->decided = std::move(decided);
    {
        Locked lk(*this);
        // In line on every key: a burst's tries are checked in the order they came, and a newcomer never
        // overtakes those that wait.
        p->ticket = ++nextTicket_;
        for (const Key& k : keys) queues_[k.Name].tickets.push_back(p->ticket);
        // The starting point for noticing progress: outcomes from before this try joined do not
        // extend its patience.
        p->known = knownLocked(keys);
        p->deadline = Clock::now() + patience;
        pending_.push_back(p);
        sweepLocked();
    }
    // Registered once it waits: a session stopped already gives up at once, here.
    if (stop.stop_possible()) p->onStop.emplace(stop, [this, raw = p.get()] { cancel(raw); });
}

TLoginThrottle::PendingReserve TLoginThrottle::ReserveAfterPending(const std::vector<Key>& keys,
                                                                   std::chrono::milliseconds patience,
                                                                   std::stop_token stop) {
    // Shared with the callback, because the waiting thread may wake and return while the other one
    // is still inside notify_all; on the stack, the mutex and the condition would be gone under
    // it.
    struct Outcome {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<PendingReserve> result;
    };
    auto outcome = std::make_shared<Outcome>();
    ReserveAfterPendingAsync(keys, patience, std::move(stop), [outcome](PendingReserve r) {
        std::lock_guard lk(outcome->mu);
        outcome->result = r;
        outcome->cv.notify_all();
    });
    std::unique_lock lk(outcome->mu);
    // The predicate also covers a decision made before the wait begins, when the notification has
    // already passed.
    outcome->cv.wait(lk, [&] { return outcome->result.has_value(); });
    return *outcome->result;
}

// Only looks: nothing is reserved, so a 0 here is no promise for a later Reserve.
std::chrono::seconds TLoginThrottle::Wait(const std::string& key, Clock::time_point now) {
    std::lock_guard lk(mu_);
    return waitLocked(key, now);
}

std::chrono::seconds TLoginThrottle::KnownWait(const std::string& key, Clock::time_point now) {
    std::lock_guard lk(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end() || stale(it->second, now) || !heldByKnown(it->second)) return std::chrono::seconds(0);
    const Entry& e = it->second;
    // Worked out anew from the known failures, because the stored nextTry also counts tries in
    // flight. With 5 free failures, 4 known and 3 in flight, Wait reports a delay and this reports
    // 0.
    const Clock::time_point until =
        e.period.count() > 0 ? e.first + e.period : e.last + delayAfter(e.failures, e.freeFailures);
    return until > now ? std::chrono::ceil<std::chrono::seconds>(until - now) : std::chrono::seconds(0);
}

void TLoginThrottle::Failed(const std::string& key, Clock::time_point now) {
    Failed(Key{key, kFreeFailures}, now);
}

// Counts a failure that was not reserved beforehand. A try that was reserved must go through
// Settle instead, or it would be counted twice, once in flight and once as failed.
void TLoginThrottle::Failed(const Key& key, Clock::time_point now) {
    std::lock_guard lk(mu_);
    Entry& e = entryLocked(key, now);
    ++e.failures;
    restartWait(e);
}

// Reports a reserved try as failed. It also tells the waiting tries that an outcome is known,
// which extends their patience and may let the next one go.
void TLoginThrottle::Settle(const std::string& key, Clock::time_point now) {
    Locked lk(*this);
    auto it = entries_.find(key);
    // With no try in flight there is nothing to convert, so a failure is added outright. An entry
    // that still exists keeps its own limits; if it is gone, the key starts with the default ones.
    if (it == entries_.end() || it->second.inFlight == 0) {
        // A success meanwhile cleared the key: this failure still counts.
        Entry& e =
            entryLocked(it == entries_.end() ? Key{key}
                                             : Key{key, it->second.freeFailures,
                                                   std::chrono::duration_cast<std::chrono::seconds>(it->second.period)},
                        now);
        ++e.failures;
        restartWait(e);
    } else {
        Entry& e = it->second;
        // One moves from in flight to failed, so the sum stays the same: 2 failed and 3 in flight
        // become 3 and 2, and no extra try gets through at this moment.
        --e.inFlight;
        ++e.failures;
        // A doubling wait runs from when the failure is known, not from when the try began.
        e.last = now;
        restartWait(e);
    }
    knownLocked(key);
    notifyLocked();
}

// Undoes one counted try. One in flight goes first; if there is none, it may have been turned into
// a failure already, and a failure goes instead. When nothing is left the entry is erased, so a
// period starts afresh with the next try.
void TLoginThrottle::takeBackLocked(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    Entry& e = it->second;
    if (e.inFlight > 0)
        --e.inFlight;
    else if (e.failures > 0)
        --e.failures;
    if (e.failures + e.inFlight <= 0) {
        entries_.erase(it);
        return;
    }
    restartWait(e);
}

// With 4 known failures and 2 tries in flight, of which this is one, the entry ends at 0 and 1.
// Use it for a key that belongs to whoever succeeded; for keys shared with others there is Refund.
void TLoginThrottle::Succeeded(const std::string& key) {
    Locked lk(*this);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        // The known failures go; tries of the key still in flight keep counting until they are known.
        it->second.failures = 0;
        takeBackLocked(key);
    }
    knownLocked(key);
    notifyLocked();
}

// Takes back this one try and leaves the earlier failures: 4 known and 1 in flight become 4 and 0.
// A success thus does not wipe out what others have failed on a shared key.
void TLoginThrottle::Refund(const std::string& key) {
    Locked lk(*this);
    takeBackLocked(key);
    knownLocked(key);
    notifyLocked();
}

// Forgets the counts, including tries in flight: one that fails later is counted anew by Settle,
// and one that succeeds finds nothing to take back. The lines stay, and waiting tries go in their
// turn.
void TLoginThrottle::Reset() {
    Locked lk(*this);
    entries_.clear();
    notifyLocked();
}

// One object for the process, created at first use, so the sessions count together. Prefixes such
// as "code|" and "admin|user|" keep the kinds of tries apart, and the counts do not outlive a
// restart.
TLoginThrottle& LoginThrottle() {
    static TLoginThrottle throttle;
    return throttle;
}

// ---- Built-in administrator dialogs ----

namespace {

bool sessionLoggedIn() {
    TUniMainModule* m = TryUniMainModule();
    return m && m->LoggedIn && m->CurrentUserID() != 0;
}

TUserSecurity& sessionSecurity() {
    TUniMainModule& m = UniMainModule();
    if (!m.UserSecurity) CreateSessionUserSecurity(m);
    // Set at each call and not just at creation, so the checks follow the hotel the session is in
    // now.
    m.UserSecurity->Hotel_Id = m.CurrentHotelID;
    return *m.UserSecurity;
}

// The built-in administrator's password is one for every user of a hotel: its tries are counted
// for the user, for the browser's address and for the whole process, so that neither new sessions
// nor many addresses buy more guesses. A wait refuses the try unchecked; otherwise it is counted as
// failed until adminTrySucceeded takes it back.
std::optional<std::vector<TLoginThrottle::Key>> reserveAdminTry(std::string_view what) {
    TUniMainModule& m = UniMainModule();
    web::WebSession* s = web::WebSession::tryCurrent();
    // The order matters: adminTrySucceeded clears the first key and refunds the second and third.
    // User 12 of hotel 3 gets "admin|user|3|12", so his failures in one hotel do not count in
    // another on that key.
    std::vector<TLoginThrottle::Key> keys = {
        {"admin|user|" + std::to_string(m.CurrentHotelID) + "|" + std::to_string(m.CurrentUserID())},
        {"admin|addr|" + (s ? s->clientAddress() : std::string("-"))},
        {std::string(kAdminThrottleAll), kAdminFreeFailuresAll},
    };
    const auto wait = LoginThrottle().Reserve(keys);
    if (wait.count() == 0) return keys;
    WriteAppLog(std::string(what) + ": refused, too many failed tries, by " + LogSessionUser(m) + "; " +
                secondsText(wait) + " s to wait");
    web::showError(web::tr("Too many failed tries. Please wait " + secondsText(wait) + " seconds and try again.",
                           "محاولات فاشلة كثيرة. من فضلك انتظر " + secondsText(wait) + " ثانية ثم حاول مرة أخرى."));
    return std::nullopt;
}

// Must get the keys reserveAdminTry returned, in their order. The user's own failures are cleared,
// because he knows the password.
void adminTrySucceeded(const std::vector<TLoginThrottle::Key>& keys) {
    LoginThrottle().Succeeded(keys[0].Name);
    // The others' failures keep counting.
    LoginThrottle().Refund(keys[1].Name);
    LoginThrottle().Refund(keys[2].Name);
}

void adminTryFailed(const std::vector<TLoginThrottle::Key>& keys) {
    for (const TLoginThrottle::Key& k : keys) LoginThrottle().Settle(k.Name);
}

}  // namespace

TSecAdminLogin::TSecAdminLogin() {
    SetupForm(*this);
    setCaption("  System admin");
    setWidth(320);
    setLayout(web::Layout::Column, 10, 16);
    lblPass.setCaption(web::tr("Password", "كلمة المرور"));
    Pass.setPassword(true).setMaxLength(128);
    shell::styleDialogButtons(buttons, btnOk, btnCancel);
    btnOk.onClick = [this] { btnOkClick(); };
}

// Reserves before it checks, and each path after that reports the try once, as succeeded or
// failed.
void TSecAdminLogin::btnOkClick() {
    const auto keys = reserveAdminTry("Admin login");
    if (!keys) return;
    TUserSecurity& security = sessionSecurity();
    const std::string typed = Pass.text();
    Pass.setText("");
    if (security.CheckAdminPassword(typed)) {
        adminTrySucceeded(*keys);
        // The password was right, so it is not counted as a failure, yet it opens nothing: the
        // dialog closes with Cancel, and callers treat it like a refusal.
        if (typed == kFirstBuiltInAdminPassword) {
            WriteAppLog("Admin login: refused, the password still holds its shipped value, hotel " +
                        std::to_string(security.Hotel_Id) + ", by " + UniMainModule().CurrentUserName());
            web::showError(ShippedAdminPasswordMessage());
            close(web::mrCancel);
            return;
        }
        close(web::mrOk);
        return;
    }
    adminTryFailed(*keys);
    WriteAppLog("Admin login: wrong password, hotel " + std::to_string(security.Hotel_Id) + ", by " +
                UniMainModule().CurrentUserName());
    // Counts for this dialog alone and closes it at the third miss. Opening it again starts from
    // 0, while the throttle's counts go on.
    ++WrongTries;
    if (WrongTries >= 3) {
        web::showError(web::tr("Incorrect password.", "كلمة المرور غير صحيحة."));
        close(web::mrCancel);
        return;
    }
    web::showError(web::tr("Incorrect password. Please try again.", "كلمة المرور غير صحيحة. من فضلك حاول مرة أخرى."));
}

TSecAdminPassword::TSecAdminPassword() {
    SetupForm(*this);
    setCaption(web::tr("Change admin password", "تغيير كلمة مرور مدير النظام"));
    setWidth(340);
    setLayout(web::Layout::Column, 10, 16);
    F1.setLabel(web::tr("Current password", "كلمة المرور الحالية")).setPassword(true).setMaxLength(128);
    F2.setLabel(web::tr("New password", "كلمة المرور الجديدة")).setPassword(true).setMaxLength(128);
    F3.setLabel(web::tr("Confirm new password", "تأكيد كلمة المرور الجديدة")).setPassword(true).setMaxLength(128);
    shell::styleDialogButtons(buttons, btnOk, btnCancel);
    btnOk.onClick = [this] { btnOkClick(); };
}

void TSecAdminPassword::btnOkClick() {
    const auto keys = reserveAdminTry("Admin password");
    if (!keys) return;
    TUserSecurity& security = sessionSecurity();
    const std::string current = F1.text(), next = F2.text(), confirm = F3.text();
    F1.setText("");
    // An empty current password is counted as a failed try, since the reservation has to be
    // settled one way or the other.
    if (current.empty() || !security.CheckAdminPassword(current)) {
        adminTryFailed(*keys);
        WriteAppLog("Admin password: wrong current password, hotel " + std::to_string(security.Hotel_Id));
        web::showError(web::tr("Incorrect admin password.", "كلمة مرور مدير النظام غير صحيحة."));
        return;
    }
    // Taken back before the new password is looked at: a mistyped confirmation costs no try, and
    // the dialog stays open for another attempt.
    adminTrySucceeded(*keys);
    if (next != confirm || next.empty() || next == kFirstBuiltInAdminPassword) {
        web::showError(
            web::tr("New password is incorrect or not matched.", "كلمة المرور الجديدة غير صحيحة أو غير متطابقة."));
        return;
    }
    const TAccountResult changed = security.ChangeAdminPassword(current, next);
    // The current password was just verified, so this result means that it is the shipped one and
    // that the user lacks Edit permissions.
    if (changed == TAccountResult::NoRight) {
        WriteAppLog("Admin password: refused, the shipped password is replaced only by an administrator, hotel " +
                    std::to_string(security.Hotel_Id) + ", by " + UniMainModule().CurrentUserName());
        web::showError(ShippedAdminPasswordMessage());
        return;
    }
    if (changed != TAccountResult::Ok) {
        WriteAppLog("Admin password:" + security.ErrorMsg);
        return;
    }
    WriteAppLog("Admin password: changed for hotel " + std::to_string(security.Hotel_Id) + " by " +
                UniMainModule().CurrentUserName());
    close(web::mrOk);
}

// Without a logged-in user the callback hears mrCancel at once and no dialog opens, so a caller
// can wait for its answer in both cases. An empty callback is allowed.
void OpenSecAdminLogin(std::function<void(int)> callback) {
    if (!sessionLoggedIn()) {
        if (callback) callback(web::mrCancel);
        return;
    }
    auto& dlg = web::create<TSecAdminLogin>();
    web::showModal(dlg, [callback](TSecAdminLogin&, int result) {
        if (callback) callback(result);
    });
}

// The change asks for the current password itself, and is the way out of the shipped one, which
// the administrator login refuses.
void OpenSecAdminPassword() {
    if (!sessionLoggedIn()) return;
    web::create<TSecAdminPassword>().showModal();
}

TSecDatabaseAdminPassword::TSecDatabaseAdminPassword() {
    SetupForm(*this);
    setCaption(web::tr("Database administrator's password", "كلمة مرور مدير قاعدة البيانات"));
    setWidth(360);
    setLayout(web::Layout::Column, 10, 16);
    xCode.setLabel(web::tr("Maintenance code", "رمز الصيانة")).setPassword(true).setMaxLength(128);
    F2.setLabel(web::tr("New password", "كلمة المرور الجديدة")).setPassword(true).setMaxLength(128);
    F3.setLabel(web::tr("Confirm new password", "تأكيد كلمة المرور الجديدة")).setPassword(true).setMaxLength(128);
    shell::styleDialogButtons(buttons, btnOk, btnCancel);
    btnOk.onClick = [this] { btnOkClick(); };
}

void TSecDatabaseAdminPassword::btnOkClick() {
    TUniMainModule& m = UniMainModule();
    web::WebSession* s = web::WebSession::tryCurrent();
    const std::string address = s ? s->clientAddress() : std::string("-");
    const std::string code = xCode.text(), next = F2.text(), confirm = F3.text();
    xCode.setText("");
    // A mistyped new password costs no try of the code.
    if (next != confirm || next.empty() || next == kFirstAdminPassword) {
        web::showError(
            web::tr("New password is incorrect or not matched.", "كلمة المرور الجديدة غير صحيحة أو غير متطابقة."));
        return;
    }
    const TCodeCheck check = CheckMaintenanceCode(code);
    // Shipped and Wait both come with Ok false, so they are tested first; otherwise the user would
    // be told that the code is wrong when it was not even compared.
    if (check.Shipped) {
        web::showError(ShippedMaintenanceCodeMessage());
        return;
    }
    if (check.Wait.count() > 0) {
        web::showError(
            web::tr("Too many failed tries. Please wait " + secondsText(check.Wait) + " seconds and try again.",
                    "محاولات فاشلة كثيرة. من فضلك انتظر " + secondsText(check.Wait) + " ثانية ثم حاول مرة أخرى."));
        return;
    }
    if (!check.Ok) {
        web::showError(web::tr("Incorrect maintenance code.", "رمز الصيانة غير صحيح."));
        return;
    }
    std::string error;
    // Changes hotel 0 in the database this session is connected to. A one-time code has been used
    // up by now, so after a failure here a new one must be issued.
    if (SetDatabaseAdministratorPassword(m.Conn, UserName, next, &error) != TAccountResult::Ok) {
        WriteAppLog("Database administrator password: not changed for " + LogUserName(UserName) + ", " + error);
        web::showError(web::tr("The change was not saved.", "لم يتم حفظ التغيير."));
        return;
    }
    WriteAppLog("Database administrator password: changed for " + LogUserName(UserName) + " of " + m.CurrentDBName +
                " with the maintenance code, from " + address);
    close(web::mrOk);
    web::showMessage(web::tr("The password was changed. Log in with hotel number 0 and the new password.",
                             "تم تغيير كلمة المرور. ادخل برقم الفندق 0 وكلمة المرور الجديدة."));
}

void OpenSecDatabaseAdminPassword(const std::string& userName) {
    TUniMainModule* m = TryUniMainModule();
    // A connection is enough, and no login is asked for: the maintenance code in the dialog takes
    // its place, for somebody who cannot get in at hotel 0.
    if (!m || !m->Conn.Connected()) return;
    auto& dlg = web::create<TSecDatabaseAdminPassword>();
    // Must be set before the dialog is shown, because btnOkClick changes the password of exactly
    // this user; the caption below is for display.
    dlg.UserName = userName;
    dlg.xUser.setCaption(web::tr("User: ", "المستخدم: ") + userName);
    dlg.showModal();
}

VW_CATALOGUE_FORM(TSecAdminLogin, [] { OpenSecAdminLogin({}); });
VW_CATALOGUE_FORM(TSecAdminPassword, [] { web::create<TSecAdminPassword>().showModal(); });
VW_CATALOGUE_FORM(TSecDatabaseAdminPassword, [] { web::create<TSecDatabaseAdminPassword>().showModal(); });
