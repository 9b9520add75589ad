// The print slots as the desks of several users take them.

#include "session/print_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "support/print_slots.h"

using namespace std::chrono_literals;

namespace {

constexpr int kGateHotel = 1;
constexpr int kHog = 7;

// A print taken on a thread of its own, as another desk's page takes it: holds its slot until let go.
class DeskPrint {
public:
    DeskPrint(int user, TPrintKind kind) {
        std::promise<bool> taken;
        taken_ = taken.get_future();
        thread_ = std::thread([this, user, kind, taken = std::move(taken)]() mutable {
            std::optional<TReportSlot> slot;
            try {
                slot.emplace(kGateHotel, user, kind);
            } catch (const TPrintBusy&) {
            }
            taken.set_value(slot.has_value());
            if (slot) release_.get_future().wait();
        });
    }
    ~DeskPrint() { done(); }
    // Whether it got its slot, once it got one or was refused.
    bool taken() { return taken_.get(); }
    // Whether it has its answer after that long.
    bool answeredWithin(std::chrono::milliseconds wait) { return taken_.wait_for(wait) == std::future_status::ready; }
    // Lets its slot go, and returns once it is free.
    void done() {
        if (!thread_.joinable()) return;
        release_.set_value();
        thread_.join();
    }

private:
    std::future<bool> taken_;
    std::promise<void> release_;
    std::thread thread_;
};

// Whether a print of that kind gets a slot now (and lets it go at once).
bool prints(int user, TPrintKind kind) {
    try {
        TReportSlot slot(kGateHotel, user, kind);
        return true;
    } catch (const web::UserError&) {
        return false;
    }
}

}  // namespace

// One user printing one invoice after another on many pages holds two slots at most: his next short print
// waits for one of them, the other users' short prints behind it go first, and a long print is refused
// only while every slot it may take is busy.
TEST(PrintGateTest, OneUsersShortPrintsLeaveTheOtherSlotsToOtherUsers) {
    printtest::GateSettings gate(2, 30s);
    std::optional<TReportSlot> first;
    first.emplace(kGateHotel, kHog, TPrintKind::Short);
    TReportSlot second(kGateHotel, kHog, TPrintKind::Short);
    EXPECT_TRUE(prints(8, TPrintKind::Long)) << "a short print fills the slot only short prints take first";

    DeskPrint third(kHog, TPrintKind::Short);
    ASSERT_FALSE(third.answeredWithin(300ms)) << "the hog's third short print took a slot";
    TReportSlot::AwaitWaitingPrint();
    DeskPrint otherReceipt(8, TPrintKind::Short);
    ASSERT_TRUE(otherReceipt.taken()) << "another user's receipt goes past the hog's third";
    EXPECT_FALSE(prints(9, TPrintKind::Long)) << "all three slots are busy";

    // The slot it leaves is not the hog's: a long print takes it while his third still waits.
    otherReceipt.done();
    EXPECT_TRUE(prints(9, TPrintKind::Long));
    EXPECT_FALSE(third.answeredWithin(0ms));

    // One of the hog's own prints done, his third takes its place.
    first.reset();
    EXPECT_TRUE(third.taken());
}
