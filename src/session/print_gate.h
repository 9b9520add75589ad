#pragma once

// Preparing a print of a long period or a long list keeps a core and much memory busy for a while. A
// user prepares one print at a time (however many sessions he has open), and the server only a few at
// once; a try past either is refused at once with a message that says which, instead of piling up.
// Every print passes here: the report engine asks the gate that InstallPrintGate sets before it
// prepares pages, and the pages hold the slot until they are written out. A print that reads much
// before it prepares takes its slot first (TakePrintSlot); the engine's ask inside it, and any print
// the same action makes inside it, ride on that slot.

#include <cstddef>
#include <memory>

class TReportSlot {
public:
    // Takes the slot of this hotel's user, or throws web::UserError. The same web session may take
    // it again while it holds it (a print inside a print); another session of the user may not.
    TReportSlot(int hotelId, int userId);
    ~TReportSlot();
    TReportSlot(const TReportSlot&) = delete;
    TReportSlot& operator=(const TReportSlot&) = delete;

    // How many prints the server prepares at once: half its cores, at least two.
    static std::size_t Capacity();
    static void SetCapacity(std::size_t slots);

private:
    int hotel_;
    int user_;
};

// The slot of the session's user, held as long as the result lives; nothing outside a session.
// Throws web::UserError when the slot is busy.
std::shared_ptr<const void> TakePrintSlot();

// Makes every print of the program take its slot; called by each session's main module.
void InstallPrintGate();
