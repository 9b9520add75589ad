#pragma once

// The criteria dialogs of the report catalogue (report_criteria.h has their openers).
//
// Every dialog is a TCriteriaForm: a title band, the dialog's own inputs, the customer picker and
// the period where the dialog has them, and OK / Cancel. OK turns the inputs into bound conditions
// over the aliases of the catalogue's report queries (those aliases are the contract between the
// two) and closes; a refusal leaves the dialog open with its box. Lists start on a blank item,
// which filters nothing; typed numbers are read as numbers and refused with a box when they are
// none, so a typo never reaches the database as SQL.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/web/web.h"
#include "reports/report_criteria.h"

// "1-5,7" (blanks or commas between items) as "(F = ?) Or (F Between ? And ?)" with the numbers
// bound. Refuses an empty list ("No numbers.") and an item that is not a whole number or a range of
// two.
db::Statement RangeListBound(std::string_view list, std::string_view field);

class TCriteriaForm : public web::Form {
public:
    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    // The dialog's own inputs.
    web::Panel& Body = add<web::Panel>("Body");
    web::Panel& PCustomer = add<web::Panel>("PCustomer");
    web::Edit& xCustID = PCustomer.add<web::Edit>("xCustID");
    web::Edit& CustomerName = PCustomer.add<web::Edit>("CustomerName");
    web::Button& btnCustomerName = PCustomer.add<web::Button>("btnCustomerName");
    web::Panel& PDates = add<web::Panel>("PDates");
    web::Panel& PFrom = PDates.add<web::Panel>("PFrom");
    web::Button& FromDate = PFrom.add<web::Button>("FromDate");
    web::Label& XFrom = PFrom.add<web::Label>("XFrom");
    web::Button& FromDateH = PFrom.add<web::Button>("FromDateH");
    web::Label& XFromH = PFrom.add<web::Label>("XFromH");
    web::Panel& PTo = PDates.add<web::Panel>("PTo");
    web::Button& ToDate = PTo.add<web::Button>("ToDate");
    web::Label& Xto = PTo.add<web::Label>("Xto");
    web::Button& ToDateH = PTo.add<web::Button>("ToDateH");
    web::Label& XtoH = PTo.add<web::Label>("XtoH");
    web::Panel& ToolBar = add<web::Panel>("ToolBar");
    web::Button& btnOk = ToolBar.add<web::Button>("btnOk");
    web::Button& btnCancel = ToolBar.add<web::Button>("btnCancel");

    // What OK handed back.
    TCriteriaResult Result;

    // Fills the lists from the session's hotel; the openers call it before showing.
    virtual void Load() {}
    // The period's ends as yyyymmdd (0: not set); either calendar's date may be given.
    void SetDates(int from, int to);
    int DateFrom() const { return from_; }
    int DateTo() const { return to_; }
    // The customer as the picker leaves it.
    void SetCustomer(std::int64_t id, const std::string& name);
    // Builds the result and closes with OK; a refusal throws web::UserError and the dialog stays.
    void btnOkClick();

protected:
    struct Parts {
        bool Customer = false;
        bool Dates = false;
    };
    TCriteriaForm(std::string_view english, std::string_view arabic, Parts parts);

    // The conditions and the order of the dialog; the dates are added to the result by btnOkClick.
    virtual void BuildWhere(TCriteriaResult& r) = 0;

    // Lays an input of Body out at the width of half the dialog.
    template <class C>
    C& field(C& control, std::string_view english, std::string_view arabic) {
        control.setLabel(web::tr(std::string(english), std::string(arabic))).setWidth(fieldWidth_);
        return control;
    }
    // A list of "code: name" items from the program's query, after a blank item that chooses nothing.
    void FillList(web::ComboBox& combo, std::string_view sql, std::string_view codeField, std::string_view arabicField,
                  std::string_view englishField, const db::Params& params = {});
    // The hotel's units with their type names.
    void FillUnits(web::ComboBox& combo);
    // The hotel's users (User_id above 0); usersOnly leaves out the groups.
    void FillUsers(web::ComboBox& combo, bool usersOnly = false);
    // Fixed items after the blank one.
    static void SetItems(web::ComboBox& combo, std::initializer_list<std::pair<const char*, const char*>> items);

    // Whether a list has an item other than the blank one chosen, and the chosen code.
    static bool Chosen(const web::ComboBox& combo);
    static std::string CodeText(const web::ComboBox& combo);
    static std::int64_t CodeNumber(const web::ComboBox& combo);
    // The whole number typed into a box; nothing for a blank box, a box without a number refused by
    // name.
    static std::optional<std::int64_t> BoxNumber(const web::Edit& box, std::string_view english,
                                                 std::string_view arabic);

    // "(column >= ?)" and "(column <= ?)" for the ends that are set.
    void AddDateConditions(db::Statement& where, std::string_view column) const;
    // The customer conditions over the boxes: "<idColumn> = ?" for a typed id.
    void AddCustomerId(db::Statement& where, std::string_view idColumn) const;

    const int fieldWidth_ = 250;

private:
    void pickDate(bool to, bool hijri);
    void pickCustomer();
    void showDates();

    Parts parts_;
    int from_ = 0;
    int to_ = 0;
};

class TCustomerListCRI : public TCriteriaForm {
public:
    TCustomerListCRI();
    web::Edit& Cust_id = Body.add<web::Edit>("Cust_id");
    web::Edit& Cust_name = Body.add<web::Edit>("Cust_name");
    web::Edit& ID_number = Body.add<web::Edit>("ID_number");
    web::ComboBox& xjob_ID = Body.add<web::ComboBox>("xjob_ID");
    web::Edit& SP_Name = Body.add<web::Edit>("SP_Name");
    web::Edit& Phone = Body.add<web::Edit>("Phone");
    web::ComboBox& Status = Body.add<web::ComboBox>("Status");
    web::ComboBox& Sorting = Body.add<web::ComboBox>("Sorting");
    void Load() override;

protected:
    void BuildWhere(TCriteriaResult& r) override;
};

// Serves the daily, room, rental, debits and tax reports; the report key chooses the conditions
// and which inputs the dialog shows.
class TDailyCRI : public TCriteriaForm {
public:
    TDailyCRI();
    web::ComboBox& xUnitID = Body.add<web::ComboBox>("xUnitID");
    web::ComboBox& User_id = Body.add<web::ComboBox>("User_id");
    // Shows the inputs the key's conditions use.
    void SetReportKey(std::string_view key);
    const std::string& ReportKey() const { return key_; }
    void Load() override;

protected:
    void BuildWhere(TCriteriaResult& r) override;

private:
    std::string key_;
};

class TMoneytransactionsCRI : public TCriteriaForm {
public:
    TMoneytransactionsCRI();
    web::ComboBox& PayMethodID = Body.add<web::ComboBox>("PayMethodID");
    web::ComboBox& VoucherTypeID = Body.add<web::ComboBox>("VoucherTypeID");
    web::ComboBox& User_id = Body.add<web::ComboBox>("User_id");
    web::ComboBox& expenseTypeID = Body.add<web::ComboBox>("expenseTypeID");
    web::Edit& FromVoucherID = Body.add<web::Edit>("FromVoucherID");
    web::Edit& ToVoucherID = Body.add<web::Edit>("ToVoucherID");
    void Load() override;

protected:
    void BuildWhere(TCriteriaResult& r) override;
};

class TTransfer_vouchers_reportCRI : public TCriteriaForm {
public:
    TTransfer_vouchers_reportCRI();
    web::ComboBox& From_User_id = Body.add<web::ComboBox>("From_User_id");
    web::ComboBox& To_User_id = Body.add<web::ComboBox>("To_User_id");
    void Load() override;

protected:
    void BuildWhere(TCriteriaResult& r) override;
};

class TInsurance_cost_reportCRI : public TCriteriaForm {
public:
    TInsurance_cost_reportCRI();
    web::ComboBox& insurance_type_ID = Body.add<web::ComboBox>("insurance_type_ID");
    web::ComboBox& xUnitID = Body.add<web::ComboBox>("xUnitID");
    void Load() override;

protected:
    void BuildWhere(TCriteriaResult& r) override;
};

// Ticking a box enables its input; an input counts only while its box is ticked.
class TPhone_callsCRI : public TCriteriaForm {
public:
    TPhone_callsCRI();
    web::CheckBox& C2 = Body.add<web::CheckBox>("C2");
    web::Edit& F2 = Body.add<web::Edit>("F2");
    web::CheckBox& C3 = Body.add<web::CheckBox>("C3");
    web::ComboBox& Cust_id = Body.add<web::ComboBox>("Cust_id");
    web::CheckBox& C4 = Body.add<web::CheckBox>("C4");
    web::Edit& F4 = Body.add<web::Edit>("F4");
    // Last, so that it stands above the period it enables.
    web::CheckBox& C1 = Body.add<web::CheckBox>("C1");
    void Load() override;
    // Enables the inputs of the ticked boxes.
    void ChecksChanged();

protected:
    void BuildWhere(TCriteriaResult& r) override;
};

class TReservations_listCRI : public TCriteriaForm {
public:
    TReservations_listCRI();
    web::ComboBox& xUnitID = Body.add<web::ComboBox>("xUnitID");
    web::ComboBox& RateTypes = Body.add<web::ComboBox>("RateTypes");
    void Load() override;

protected:
    void BuildWhere(TCriteriaResult& r) override;
};

class TServices_reportCRI : public TCriteriaForm {
public:
    TServices_reportCRI();
    web::ComboBox& Service_ID = Body.add<web::ComboBox>("Service_ID");
    web::ComboBox& xUnitID = Body.add<web::ComboBox>("xUnitID");
    void Load() override;

protected:
    void BuildWhere(TCriteriaResult& r) override;
};

class TUnits_transfer_listCRI : public TCriteriaForm {
public:
    TUnits_transfer_listCRI();
    web::ComboBox& xUnitID = Body.add<web::ComboBox>("xUnitID");
    web::ComboBox& User_id = Body.add<web::ComboBox>("User_id");
    void Load() override;

protected:
    void BuildWhere(TCriteriaResult& r) override;
};

// A single date or a range, and a unit box; it builds no conditions (the catalogue does, from the
// dates and UnitIdText).
class TDateCRI : public TCriteriaForm {
public:
    TDateCRI();
    web::Panel& P1 = Body.add<web::Panel>("P1");
    web::Edit& MaskEdit1 = P1.add<web::Edit>("MaskEdit1");
    web::Button& btnDate = P1.add<web::Button>("btnDate");
    web::Panel& P2 = Body.add<web::Panel>("P2");
    web::Edit& DateRange_a = P2.add<web::Edit>("DateRange_a");
    web::Button& btnPickDate_a = P2.add<web::Button>("btnPickDate_a");
    web::Edit& DateRange_b = P2.add<web::Edit>("DateRange_b");
    web::Button& btnPickDate_b = P2.add<web::Button>("btnPickDate_b");
    web::Panel& P3 = Body.add<web::Panel>("P3");
    web::Edit& xUnit_ID = P3.add<web::Edit>("xUnit_ID");
    void SetMode(bool rangeMode, bool showUnit);
    // A picked date of box 0 (single), 1 (range start) or 2 (range end).
    void PickedDate(int box, int date);

protected:
    void BuildWhere(TCriteriaResult& r) override;

private:
    void pick(int box);
    int dates_[3] = {0, 0, 0};
};
