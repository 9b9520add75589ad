// The TESA card forms against a recording encoder: rights, the room's guest, the requests they
// send and the card information they list.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/unit_picker.h"
#include "locks/tesa_forms.h"
#include "shell/master_fixture.h"
#include "support/test_db.h"
#include "tesa_frame_text.h"

namespace {

using tesatest::Bytes;
using tesatest::Show;

constexpr const char* kNeedRoom = "You must enter room number one.";
constexpr const char* kNeedGuest = "Incorrect guest name or the first room is not occupied.";

// Room 101 has an open stay of "john smith" though its unit row still says free; room 102 is marked
// rented but its stay is checked out. Pick list 4 names services 1 to 3; item 4 has no Arabic name.
class TesaForms : public mastertest::MasterFormTest {
protected:
    TesaForms() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One')");
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 1, 'غرفة', 'Room')");
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id) VALUES (1, '101', 1, 0), (1, '102', 1, 1), "
            "(1, '103', 1, 0)");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'john smith'), (1, 6, 'Old')");
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Time_in, Date_out, "
            "Date_outH, Time_out, Checked_out) VALUES (1, 10, 1, 5, '101', 20240630, 0, 1500, 20240703, 0, 1200, 0), "
            "(1, 9, 1, 6, '102', 20240601, 0, 1500, 20240603, 0, 1200, 1)");
        exec(
            "INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 4, 1, 'مسبح', 'Pool'), "
            "(1, 4, 2, 'نادي', 'Gym'), (1, 4, 3, 'موقف', 'Parking'), (1, 4, 4, ' ', 'Spa')");
        // The last 1 and the true reach the request frames as 1|E: encoder number 1, card ejected.
        // Port and speed play no part, since the exchange is replaced below.
        m().SetupData.Tesa = TTesa{1, 1200, true, 0, 1, 1};
        // This takes the place of the serial line. The request is recorded first, so it can be
        // checked after a failure too; then, with no reason set, the real CheckAnswer compares the
        // echo in reply with the command. A test must therefore set reply to the matching echo
        // before it presses a button.
        SetTesaExchange(
            [this](const tesa::PortSettings&, std::string_view frame, std::string_view command, std::string& answer) {
                frames.push_back(Show(frame));
                answer = Bytes(reply);
                return reason.En.empty() ? tesa::CheckAnswer(command, answer) : tesa::Result{false, reason};
            });
    }
    // The exchange function holds this fixture's address, so it is taken out before the fixture is
    // gone.
    ~TesaForms() override { SetTesaExchange({}); }

    template <class F>
    F& open(void (*opener)()) {
        ts().run(opener);
        F* f = shown<F>();
        EXPECT_NE(f, nullptr) << lastMessage();
        return *f;
    }
    void typeRoom(TTesaRoomForm& f, const std::string& room) {
        ts().type(*f.Rooms[0], room);
        ts().fire(*f.Rooms[0], "change");
    }

    std::vector<std::string> frames;
    std::string reply;
    // While En is not empty the exchange fails with this text and reply is ignored, so a test must
    // clear it before it expects success again.
    tesa::Text reason;
};

TEST_P(TesaForms, EachFormAndEachCardNeedsItsScreenRight) {
    struct Case {
        const char* screen;
        void (*opener)();
    } cases[] = {{"Tesa_New_Card", OpenTesaNewCard},
                 {"Tesa_Copy_Card", OpenTesaCopyCard},
                 {"Tesa_One_Time", OpenTesaOneTime},
                 {"Tesa_Check_Out", OpenTesaCheckOut},
                 {"Tesa_Card_Info", OpenTesaCardInfo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        permissions({mastertest::rights(c.screen, false)});
        ts().run(c.opener);
        EXPECT_EQ(lastMessage(), mastertest::kNoRight);
        EXPECT_EQ(shown<web::Form>(), nullptr);

        // The right taken away while the form is open: the card is refused too, and the form closes.
        permissions({mastertest::rights(c.screen, true)});
        ts().run(c.opener);
        web::Form* f = shown<web::Form>();
        ASSERT_NE(f, nullptr) << lastMessage();
        // Read now, because the message names the title of a form that is closed by then.
        const std::string title = f->caption();
        // The room is filled in so that the missing right, not a missing room, is what refuses the
        // card. The card information form has no room boxes.
        if (auto* room = dynamic_cast<TTesaRoomForm*>(f)) typeRoom(*room, "101");
        permissions({mastertest::rights(c.screen, false)});
        web::Button& ok = dynamic_cast<TTesaRoomForm*>(f) ? dynamic_cast<TTesaRoomForm*>(f)->btnOk
                                                          : dynamic_cast<TTesaCardInfo*>(f)->btnOk;
        ts().click(ok);
        EXPECT_EQ(lastMessage(), mastertest::closedForRights(title));
        EXPECT_EQ(shown<web::Form>(), nullptr);
    }
    EXPECT_TRUE(frames.empty());
}

TEST_P(TesaForms, ACardNeedsTheFirstRoomAndItsOpenStaysGuest) {
    TTesaNewCard& f = open<TTesaNewCard>(OpenTesaNewCard);
    ts().click(f.btnOk);
    EXPECT_EQ(lastMessage(), kNeedRoom);
    // The order matters: 101 fills the name, so 999, a room that does not exist, shows that it is
    // emptied again. 102 has just a closed stay and 103 none.
    for (auto [room, guest] : {std::pair{"102", ""}, {"103", ""}, {"101", "john smith"}, {"999", ""}}) {
        typeRoom(f, room);
        EXPECT_EQ(f.GuestName.text(), guest) << room;
    }
    ts().click(f.btnOk);
    EXPECT_EQ(lastMessage(), kNeedGuest);
    EXPECT_TRUE(frames.empty());
}

TEST_P(TesaForms, TheRoomPickerOffersTheRoomsWithAnOpenStay) {
    TTesaCopyCard& f = open<TTesaCopyCard>(OpenTesaCopyCard);
    ts().click(*f.RoomButtons[0]);
    TSelectUnit& picker = ts().form<TSelectUnit>();
    // The picker goes by open stays and not by Status_id: 101 is listed though marked free, 102 is
    // left out though marked rented.
    ASSERT_EQ(picker.cbUnits.items(), std::vector<std::string>{"101: Room"});
    ts().type(picker.cbUnits, 0);
    ts().click(picker.btnOk);
    EXPECT_EQ(f.Rooms[0]->text(), "101");
    EXPECT_EQ(f.GuestName.text(), "john smith");
}

TEST_P(TesaForms, TheCardFormsSendTheirRequestAndStayOpen) {
    {
        TTesaNewCard& f = open<TTesaNewCard>(OpenTesaNewCard);
        // Services without a name (4: no Arabic name; 5 to 8: no item) cannot be granted.
        EXPECT_EQ(f.Services[0]->prop("caption"), "1: Pool");
        EXPECT_EQ(f.Services[3]->prop("caption"), "4: <<< Undefined >>>");
        EXPECT_EQ(f.Services[3]->prop("enabled"), false);
        typeRoom(f, "101");
        ts().type(*f.Rooms[2], "103");
        ts().type(f.DateEnd, 20240305);
        ts().type(f.TimeEnd, 1430);
        // Index k is service k + 1, so services 1, 3 and 4 are ticked. Service 4 has no name and
        // counts as denied, which gives 13 granted and 245678 denied.
        for (int k : {0, 2, 3}) ts().type(*f.Services[k], true);
        reply = "<|CN1|>~";
        ts().click(f.btnOk);
        // The end is written as hour, day, month and year: 20240305 and 1430 become 14050324,
        // without the minutes. The empty second and fourth rooms keep their separators.
        EXPECT_EQ(frames.back(), "<|CN1|1|E|101||103||13|245678||14050324|101|JOHN SMITH|>~");
        EXPECT_TRUE(ts().messages().empty());
        EXPECT_NE(shown<TTesaNewCard>(), nullptr);

        reason = {"Room out of Service", "الغرفة خارج الخدمة"};
        ts().click(f.btnOk);
        EXPECT_EQ(lastMessage(), "Room out of Service\nFailure to complete this task.");
        EXPECT_NE(shown<TTesaNewCard>(), nullptr);
        reason = {};
        ts().closeForm(f);
    }
    {
        // Removes the failure message of the block above, or the check for no messages below would
        // fail.
        ts().clearSent();
        TTesaCopyCard& f = open<TTesaCopyCard>(OpenTesaCopyCard);
        typeRoom(f, "101");
        reply = "<|CC1|>~";
        ts().click(f.btnOk);  // one copy unless another count is chosen; never 0
        EXPECT_EQ(frames.back().substr(0, 7), "<|CC1|1");
        ts().type(f.G4, 2);
        for (int k = 0; k < 8; ++k) ts().type(*f.Services[k], true);
        // Three copies are asked for now, and the echo has to carry the same count or CheckAnswer
        // refuses it.
        reply = "<|CC3|>~";
        ts().click(f.btnOk);
        EXPECT_EQ(frames.back(), "<|CC3|1|E|101||||123|45678||00000000|101|JOHN SMITH|>~");
        EXPECT_TRUE(ts().messages().empty());
        ts().closeForm(f);
    }
    {
        TTesaOneTime& f = open<TTesaOneTime>(OpenTesaOneTime);
        typeRoom(f, "101");
        reply = "<|CA|>~";
        ts().click(f.btnOk);
        // With no service ticked the granted field holds one blank instead of nothing, and all
        // eight are denied. An end that was not set is sent as eight zeros.
        EXPECT_EQ(frames.back(), "<|CA|1|E|101|||| |12345678||00000000|101|JOHN SMITH|>~");
        EXPECT_TRUE(ts().messages().empty());
    }
}

TEST_P(TesaForms, TheCheckOutCardClosesItsForm) {
    TTesaCheckOut& f = open<TTesaCheckOut>(OpenTesaCheckOut);
    typeRoom(f, "101");
    reply = "<|CO|>~";
    ts().click(f.btnOk);
    // This frame has 0 where the others have the encoder number, and neither E nor R, so the
    // settings leave no mark on it.
    EXPECT_EQ(frames, std::vector<std::string>{"<|CO|0|101|>~"});
    EXPECT_EQ(shown<TTesaCheckOut>(), nullptr);
    EXPECT_TRUE(ts().messages().empty());
}

TEST_P(TesaForms, CardInformationListsWhatTheCardHolds) {
    TTesaCardInfo& f = open<TTesaCardInfo>(OpenTesaCardInfo);
    // Services 1907: 1 is Pool, 7 is a possible service without a name and so Undefined, 9 and 0
    // lie outside 1 to 8 and get no line. In 09050324 the hour comes first, then 05-03-2024.
    reply = "<|LT|x|101|||104|CI|2|1907|09050324|12070324|Sara|>~";
    ts().click(f.btnOk);
    EXPECT_EQ(frames, std::vector<std::string>{"<|LT|1|E|>~"});
    const std::vector<std::string> expected = {"Card type [Guest]",
                                               "Room numbers [101 /  /  / 104]",
                                               "Copy number [2]",
                                               "Authorized services :",
                                               "        Pool",
                                               "        <<< Undefined >>>",
                                               "Start date and time [05-03-2024] [09:00:00]",
                                               "End date and time [07-03-2024] [12:00:00]",
                                               "Operator [Sara]"};
    EXPECT_EQ(f.Lines(), expected);

    reply = "<|LT|x|LM|>~";
    ts().click(f.btnOk);
    EXPECT_EQ(f.Lines().front(), "Card type [Master]");

    reply = "<|ED|>~";
    ts().click(f.btnOk);
    EXPECT_EQ(lastMessage(),
              "The reader/writer has been waiting too long for a card... time-out\nFailure to complete this task.");
    // A failed read empties the list, so the card read before is not taken for this one.
    EXPECT_TRUE(f.Lines().empty());
}

// TEST_P bodies run for the parameters an instantiation supplies, so the tests above depend on
// this line.
VW_INSTANTIATE_ENGINES(TesaForms);

}  // namespace
