#pragma once

// Preparing a print of a long period or a long list keeps a core and much memory busy for a while. A
// user prepares one such print at a time (however many sessions he has open), and the server only a
// few at once; a try past either is refused at once with a message that says which, instead of piling
// up. Every print passes here: the report engine asks the gate that InstallPrintGate sets before it
// prepares pages, and the pages hold the slot until they are written out. A print that reads much
// before it prepares takes its slot first (TakePrintSlot); the engine's ask inside it, and any print
// the same action makes inside it, ride on that slot.
//
// A short print (one receipt, one voucher, one invoice) is what a clerk hands the guest after a save:
// refusing it would tell him of a payment that is stored as if it had failed. It takes its slot first
// as a short print, is not held to its user's one long print (the same account works at several desks)
// but to two short ones at once, first fills the slot that long prints leave to it, and when the server
// has none free, or its user prints two already, waits its turn, oldest first, for a bounded time; past
// that it is refused with TPrintBusy. A long print is refused only when the slots it may take are all
// busy, or the one left is owed to a short print waiting for it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/web/user_error.h"

enum class TPrintKind { Long, Short };

// A short print that found no slot within the wait, or a long one that found the server full.
class TPrintBusy : public web::UserError {
public:
    TPrintBusy();
};

class TReportSlot {
public:
    // Takes a slot for this hotel's user, or throws web::UserError (TPrintBusy when the server is full).
    // The same web session may take one again while it holds one (a print inside a print); another
    // session of the user may not take a long one.
    TReportSlot(int hotelId, int userId, TPrintKind kind = TPrintKind::Long);
    ~TReportSlot();
    TReportSlot(const TReportSlot&) = delete;
    TReportSlot& operator=(const TReportSlot&) = delete;

    // How many prints of any kind the server prepares at once: half its cores, at least two. Short
    // prints have one slot more, which long prints never take and short ones fill first.
    static std::size_t Capacity();
    static void SetCapacity(std::size_t slots);
    // How long a short print waits for a slot.
    static std::chrono::milliseconds ShortWait();
    static void SetShortWait(std::chrono::milliseconds wait);
    // Returns once a short print is waiting for a slot: a test frees one only then.
    static void AwaitWaitingPrint();

private:
    std::uint64_t holder_ = 0;
};

// The slot of the session's user, held as long as the result lives; nothing outside a session.
// Throws web::UserError when no slot is given.
std::shared_ptr<const void> TakePrintSlot(TPrintKind kind = TPrintKind::Long);

// Runs the print that follows a save; false, with nothing printed, when its short print found no slot
// within the wait. The caller then tells the clerk that the save stands and where to print it again.
bool PrintInTurn(const std::function<void()>& print);

// Makes every print of the program take its slot; called by each session's main module.
void InstallPrintGate();
