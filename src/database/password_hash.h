#pragma once

// User passwords of table secUsers. New values are Argon2id hashes in the self-describing text form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash", under 128 characters); databases written by earlier
// versions hold the letter-pair encoding of the password instead, which still verifies once so that
// the login can replace it by a hash.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The hash text of a password. Throws std::runtime_error when the hashing library cannot allocate
// its working memory.
std::string HashUserPassword(std::string_view password);

struct PasswordCheck {
    bool ok = false;           // the typed password matches the stored value
    bool needsRehash = false;  // it matched a legacy value or a hash of weaker parameters
};

// Compares a typed password with a stored User_pass value. An empty or null stored value never
// matches: a group row has no password and must not admit anyone.
PasswordCheck VerifyUserPassword(std::string_view storedValue, std::string_view typedPassword);

// True when the stored value is a hash of this module (not a legacy encoding).
bool IsPasswordHash(std::string_view storedValue);

// Every Argon2id hash and verify takes a slot of a process-wide limit (max(2, processors / 2)) and
// waits while none is free: each takes tens of megabytes, so parallel logins must not take the
// memory of the host.
std::size_t PasswordHashConcurrency();

// Whom the hashes a thread runs are for, so that strangers who send tries from many pages and
// addresses cannot keep a clerk's login waiting behind all of theirs, nor one user's browsers everybody
// else's. A try's turn goes first by what a stranger cannot fake, then by fairness. Three classes, served
// in this order: (1) a try from a browser its user logged in from before (trusted); (2) a try for an
// account that had a right password from the try's network (its widest level of origin: an IPv4 /24, an
// IPv6 /48) in the last thirty days (PasswordHashAccountKnown); (3) any other. A trusted try may take any
// slot, those kept for such tries too (PasswordHashSlotsKept); any other may take all but those. A
// trusted try comes from its account: one check at a time for the account, however many of its browsers
// send tries, paced by the account's budget. A known account's try comes from a place of that account at
// its network, one check at a time, paced by the account's budget there; it waits for nothing the others
// of its network send, and no try of class 3 from its network starts while it waits. A try of class 3
// comes from its network: one check at a time for the network, paced by the budgets of each level of its
// origin. Each budget lets `burst` hashes start at once, then `perSecond`; a try past one waits, never
// refused, while the others' go, and a right password gives back what its try took
// (ReturnPasswordHashBudget).
// Within a class: trusted accounts go by what they showed (without a wrong password lately before with,
// then fewer checks started in the last minute), then the one served longest ago; known accounts take
// turns by their network, then by account, each served longest ago first; class 3 takes turns level by
// level, widest first (the networks, then within a network its narrower ones, then its addresses, then
// the account names tried at an address), each level by what its places showed lately (without a wrong
// password lately (NotePasswordHashFailure) before with, then fewer checks started in the last minute),
// then the place served longest ago. No wait is unbounded: a class that had a try able to start while
// kPasswordHashShareEvery - 1 grants in a row went to the classes before it has the next, and a try of
// class 3 that tries which came after it passed kPasswordHashOverdueAfter times goes before the others
// of its class, oldest first.
// One name's hashes go in the order they came. Without a share (a password change, the set-up
// commands), or trusted without an account, a hash is trusted and comes from a place of its own.
// How the page of a try that waits for its turn stands: a request of it waits for its answer (or its
// socket is open); none does but it was heard of lately (between two requests); its browser gave up its
// last request and asked nothing since; silent too long, or its session ended.
enum class PasswordHashPage { Asking, Quiet, Left, Gone };
inline constexpr std::size_t kPasswordHashShareEvery = 4, kPasswordHashOverdueAfter = 8;
struct PasswordHashBudget {
    std::string key;
    double burst = 0;  // 0: no budget, turns only
    double perSecond = 0;
};
struct PasswordHashShare {
    bool trusted = true;
    // Widest first: an IPv4 address's /24, then the address; an IPv6 address's /48, /56 and /64.
    std::vector<PasswordHashBudget> origin;
    // Asked to stop (the session that waits ended), a hash still waiting for its slot gives up:
    // PasswordHashCancelled.
    std::stop_token stop;
    // The account tried (key: its name): a trusted try's place and budget; an untrusted try's name, by
    // which the tries of its narrowest place take turns (its budget is not spent).
    PasswordHashBudget account;
    // Asked, under the line's lock, as the try's turn comes: how its page stands. Gone, nobody waits for
    // its outcome any more, and it leaves the line unchecked, as a try asked to stop does, spending no
    // budget and no turn; Left, it leaves so too while another try's page asks for its answer (a try
    // without a page asks). It must not block nor reach the line. None: the page asks.
    std::function<PasswordHashPage()> page;
};
// A check that found the right password gives back what it took of the budgets of where it comes
// from, or of its account's when trusted, and nothing else: only wrong tries spend them, so the desks
// of one network logging in at once are never paced, and one user's right passwords buy nothing for
// the places his tries did not spend. It also notes that the account had a right password from the
// share's network (PasswordHashAccountKnown).
void ReturnPasswordHashBudget(const PasswordHashShare& share);
// A check that found a wrong password: each place of where the try came from (a trusted try's account)
// counts as failing for ten minutes, and takes its turns after the places that do not.
void NotePasswordHashFailure(const PasswordHashShare& share);
// Whether the share's account had a right password (ReturnPasswordHashBudget) from the share's network,
// its widest level of origin, within the last thirty days: a name a stranger makes up never had one.
// Kept by the process, for the accounts of at most a hundred thousand networks.
bool PasswordHashAccountKnown(const PasswordHashShare& share);
// A hash that gave up waiting for its slot; nothing was checked.
struct PasswordHashCancelled : std::runtime_error {
    PasswordHashCancelled() : std::runtime_error("the password check was cancelled") {}
};
// The share of the hashes this thread runs while it lives.
class PasswordHashesFor {
public:
    explicit PasswordHashesFor(PasswordHashShare share);
    ~PasswordHashesFor();
    PasswordHashesFor(const PasswordHashesFor&) = delete;
    PasswordHashesFor& operator=(const PasswordHashesFor&) = delete;

private:
    std::optional<PasswordHashShare> previous_;
};
// A check's turn given to a try that waited for it holding no thread (AwaitPasswordHashTurn). It holds
// its slot until it goes, or until a PasswordHashTurn takes it over on the thread that runs the check;
// the slot is given back exactly once, whichever way the try ends.
class PasswordHashGrant {
public:
    PasswordHashGrant(PasswordHashGrant&& other) noexcept;
    PasswordHashGrant& operator=(PasswordHashGrant&& other) noexcept;
    ~PasswordHashGrant();

private:
    friend class PasswordHashTurn;
    friend void AwaitPasswordHashTurn(const PasswordHashShare&, std::function<void(std::optional<PasswordHashGrant>)>);
    PasswordHashGrant() = default;
    PasswordHashGrant(std::uint64_t ticket, bool trusted, std::string network) noexcept;
    void giveUp() noexcept;
    bool held_ = false;
    std::uint64_t ticket_ = 0;
    bool trusted_ = true;
    std::string network_;
};
// Waits in the same line, by the same turns and budgets, as PasswordHashTurn does by `share`, holding
// no thread: `granted` is called once, with the turn, on whichever thread its turn came on (a check
// that ended, a budget's time; at once on this one when it is free), or with none when `share.stop`
// asked the try to give up (on the thread that asked). It must not block.
void AwaitPasswordHashTurn(const PasswordHashShare& share,
                           std::function<void(std::optional<PasswordHashGrant>)> granted);
// A check's turn, taken before the check opens what it verifies against: it waits for a slot by the
// thread's share, as a hash would, or takes over one granted already, and holds it for its life, and
// the hashes the thread runs meanwhile take it rather than one of their own. So a try waiting for its
// turn holds no database, only its place in the line. Throws PasswordHashCancelled as a hash does.
class PasswordHashTurn {
public:
    PasswordHashTurn();
    explicit PasswordHashTurn(PasswordHashGrant granted);
    ~PasswordHashTurn();
    PasswordHashTurn(const PasswordHashTurn&) = delete;
    PasswordHashTurn& operator=(const PasswordHashTurn&) = delete;

private:
    PasswordHashGrant grant_;
};
// The slots only trusted tries may take: a quarter of them, at least one where there are two or more.
std::size_t PasswordHashSlotsKept();
// Tests: how many hashes wait for a slot now; the number of slots (0 puts back the processors' count),
// returning the number before.
std::size_t PasswordHashesWaiting();
std::size_t SetPasswordHashConcurrency(std::size_t slots);
// Tests: forgets what the places showed (wrong passwords, checks started, accounts known), so that a
// test's turns do not follow the tests before it.
void ForgetPasswordHashStandings();
// Tests: runs inside each hash or verify while it holds its slot; empty to remove.
void SetPasswordHashProbe(std::function<void()> probe);
// Tests that log in hundreds of times to check something else: new hashes, and the check whether a
// stored one was made at another cost, take the library's least cost instead of the interactive one;
// false puts it back.
// Returns the setting before.
bool SetLightPasswordHashes(bool light);
