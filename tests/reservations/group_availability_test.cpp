#include "reservations/group_availability.h"

#include <gtest/gtest.h>

#include "res_list_fixture.h"
#include "shell/pickers.h"

using db::Currency;
using mastertest::rights;
using reslisttest::Res;

namespace {

// Hotel 1's units 101 to 103 (type 1, two persons each) with 102 reserved from 1 to 3 July and 104
// out of service; hotel 2 with units 101 and 105 of its own type 1, 105 out of service.
class GroupAvailabilityTest : public reslisttest::ResListTest {
protected:
    GroupAvailabilityTest() {
        m().SetupData.RoomHasSingleBillCustomer = true;
        exec("UPDATE UnitTypes SET Rate_day = 120, Rate_week = 700, Rate_month = 3000, UCapacityMin = 1");
        exec("UPDATE Units SET RMax_day = 200");
        add({.id = 1, .unit = "102", .dateIn = 20240701});
        unit(1, "104", 4);
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Second')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax, Rate_day) "
            "VALUES (2, 1, 'مزدوج', 'Double', 7, 3, 90)");
        unit(2, "101", 0);
        unit(2, "105", 4);
    }
    void unit(int hotel, const char* id, int status) {
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, Use_day) "
            "VALUES (?, ?, 1, ?, 3, 3, 0, 0, ?)",
            {hotel, id, status, true});
    }
    // The callback's result, and per element "hotel.type:units[ticked units]".
    TUnitsSearchCallback recorder() {
        return [this](int r, const TReservationListGroupInfoRecArr& sel) {
            result = r;
            picked.clear();
            for (const TReservationListGroupInfoRec& e : sel.resList) {
                picked += (picked.empty() ? "" : " ") + std::to_string(e.Hotel_ID) + "." + std::to_string(e.Unit_type) +
                          ":" + std::to_string(e.RequiredUnits) + "[";
                for (const TunitCheck& u : e.UList.unitCheck)
                    picked += std::to_string(u.Hotel_ID) + "/" + u.Unit_id + ",";
                picked += "]";
            }
        };
    }
    // The rows of a grid's data set as "hotel.Units_ID:units/persons" with "*" when ticked.
    std::string rows(web::DataSet& ds) {
        std::string out;
        for (std::size_t r = 0; r < ds.recordCount(); ++r) {
            auto v = [&](const char* f) { return ds.value(r, static_cast<std::size_t>(ds.fieldIndex(f))); };
            out += (out.empty() ? "" : " ") + v("Hotel_id").toString() + "." + v("Units_ID").toString() + ":" +
                   v("RequiredUnits").toString() + "/" + v("RequiredCapacity").toString() +
                   (FieldAsBoolSafe(v("Checked")) ? "*" : "");
        }
        return out;
    }
    void find(TUnitsOperationSearchBase& f, const char* units) {
        ts().type(f.xRequiredRentedUnits, units);
        ts().clearSent();
        ts().click(f.btnFind);
    }

    int result = 0;
    std::string picked = "-";
};

}  // namespace

// The group's road: the opener needs the group booking's right; Find offers hotel 1's free units
// (not the reserved one, not the one out of service) with the wish placed; a tick spreads it; OK
// needs a guest and hands the ticked type with its units to the callback.
TEST_P(GroupAvailabilityTest, FindTickAndReturnTheGroup) {
    permissions({rights("Res_Group", true, false)});
    ts().run([&] { OpenUnitsOperationSearch(recorder()); });
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    EXPECT_EQ(shown<TUnitsOperationSearch>(), nullptr);

    permissions({rights("Res_Group", true), rights("Units_Operation_Search", true, true, true, false)});
    ts().run([&] { OpenUnitsOperationSearch(recorder()); });
    TUnitsOperationSearch* f = shown<TUnitsOperationSearch>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->btn_to.prop("caption"), "02-07-2024");

    find(*f, "0");
    EXPECT_EQ(lastMessage(), "Room no is incorrect");
    find(*f, "5");
    EXPECT_EQ(rows(f->CDS), "1.101,103:2/4");
    EXPECT_EQ(rows(f->cdsD), "1.101:1/2 1.103:1/2");
    EXPECT_EQ(f->lblRecCount.caption(), "(2)Room");

    ts().fire(f->G, "dblclick", {{"row", 0}});
    EXPECT_EQ(rows(f->cdsD), "1.101:1/2* 1.103:1/2*");
    ts().run([&] { f->cdsD.moveTo(1); });
    ts().click(f->btnDelete2);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight) << "deleting a unit row checks the search's own right";

    ts().click(f->btnOKFinish);
    EXPECT_EQ(lastMessage(), "Customer name is incorrect");
    EXPECT_EQ(result, 0);
    ts().run([&] { f->SetCustomer(Currency::fromInt(5), "Ahmed Saleh"); });
    ts().fire(f->g2, "dblclick", {{"row", 1}});
    ts().click(f->btnOKFinish);
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(picked, "0.1:2[1/101,]");
}

// The guest picked in the search's "....." shows by name (it showed "0").
TEST_P(GroupAvailabilityTest, TheGuestSearchNamesThePickedGuest) {
    permissions({rights("Res_Group", true), rights("Units_Operation_Search", true, true, true, false)});
    ts().run([&] { OpenUnitsOperationSearch(recorder()); });
    TUnitsOperationSearch* f = shown<TUnitsOperationSearch>();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnCust_ID);
    TGeneralSearch& search = ts().form<TGeneralSearch>();
    ts().type(search.edtSearch, "ahmed");
    ts().fire(search.edtSearch, "change");
    ts().click(search.btnOk);
    EXPECT_EQ(f->xCustName.caption(), "Ahmed Saleh");
    EXPECT_EQ(f->btnCust_ID.caption(), "5");
}

// The chain: every hotel when none is chosen, each type row with its own hotel's units and never a
// unit out of service, rates bounded per hotel; Cancel hands back the caller's selection untouched.
TEST_P(GroupAvailabilityTest, ChainKeepsHotelsApartAndCancelKeepsTheSelection) {
    TReservationListGroupInfoRecArr before;
    before.resList.resize(1);
    before.resList[0].Hotel_ID = 7;
    ts().run([&] { OpenUnitsOperationAllHotelsSearch(before, recorder()); });
    auto* f = shown<TUnitsOperationAllHotelsSearch>();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnCancel3);
    EXPECT_EQ(result, web::mrCancel);
    EXPECT_EQ(picked, "7.0:0[]");

    ts().run([&] { OpenUnitsOperationAllHotelsSearch({}, recorder()); });
    f = shown<TUnitsOperationAllHotelsSearch>();
    ASSERT_NE(f, nullptr);
    find(*f, "3");
    EXPECT_EQ(rows(f->CDS), "1.101,103:2/4 2.101:1/3");
    ts().run([&] { f->CDS.moveTo(1); });
    EXPECT_EQ(rows(f->cdsD), "2.101:1/3");
    ts().fire(f->G, "dblclick", {{"row", 1}});
    EXPECT_EQ(rows(f->cdsD), "2.101:1/3*");
    ts().run([&] { f->SetCustomer(Currency::fromInt(5), "Ahmed Saleh"); });
    ts().click(f->btnOKFinish);
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(picked, "2.1:1[2/101,]");

    // A type's rate outside its own hotel's bounds stops the search; one hotel chosen gives only its
    // units, measured by its own bounds.
    exec("UPDATE UnitTypes SET Rate_day = 250 WHERE Hotel_id = 1");
    ts().run([&] { OpenUnitsOperationAllHotelsSearch({}, recorder()); });
    f = shown<TUnitsOperationAllHotelsSearch>();
    ASSERT_NE(f, nullptr);
    find(*f, "1");
    EXPECT_EQ(lastMessage(), "Stay rate out og range.Value must be between 100 and 200");
    EXPECT_EQ(rows(f->CDS), "");
    ts().type(f->dlHotelName, "2: Second");
    ts().fire(f->dlHotelName, "change");
    find(*f, "1");
    EXPECT_EQ(rows(f->CDS), "2.101:1/3");
}

VW_INSTANTIATE_ENGINES(GroupAvailabilityTest);
