#pragma once

// Preparing a report of a long period keeps a core and much memory busy for a while. A user prepares
// one report at a time (however many sessions he has open), and the server only a few at once; a try
// past either is refused at once with a message that says which, instead of piling up.

#include <cstddef>

class TReportSlot {
public:
    // Takes the slot of this hotel's user, or throws web::UserError.
    TReportSlot(int hotelId, int userId);
    ~TReportSlot();
    TReportSlot(const TReportSlot&) = delete;
    TReportSlot& operator=(const TReportSlot&) = delete;

    // How many reports the server prepares at once: half its cores, at least two.
    static std::size_t Capacity();
    static void SetCapacity(std::size_t slots);

private:
    int hotel_;
    int user_;
};
