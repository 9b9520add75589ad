#pragma once

// The people who stay with the guest of a rent, one list per bill: the attendants
// (TRentAttendants, table Bills_d, each with his relation to the guest) and the companions who share
// the unit (TRentCustomers, table Bills_E). Both screens work under the screen key
// "Rent_Attendants", so one set of rights governs them; adding, changing and deleting a row each
// need their own right. Neither touches money or the bill: a row is written alone, when it is saved.
//
// The grid lists the bill's rows; the boxes under it edit the current row, and the Hijri and
// Gregorian document dates follow each other.

#include <functional>
#include <string>
#include <vector>

#include "board/stay_rows_form.h"
#include "foundation/msg_holder.h"
#include "platform/db/variant.h"
#include "platform/web/web.h"
#include "session/guarded_data.h"
#include "shell/typed_edits.h"

// A document date box: empty for a date of 0, and emptied back to 0 (most documents are typed
// without one).
class TRentDateEdit : public Tx11DateEdit {
protected:
    void applyInput(const web::Json& v) override;
    void showField(const db::Variant& v) override;
};

// What tells the two screens apart.
struct TRentPeopleKind {
    const char* Table;
    // The name columns a row needs, each with its width; the first is the person's name.
    struct Column {
        const char* Field;
        int Size;
        const char* English;
        const char* Arabic;
    };
    std::vector<Column> Names;
    const char* CaptionE;
    const char* CaptionA;
    // Message 1: a required name is blank.
    const char* MissingE;
    const char* MissingA;
};

// The controls, declared ahead of TStayRowsForm so that its buttons follow them.
class TRentPeopleView : public web::Form {
public:
    web::Panel& PGuest = add<web::Panel>("PGuest");
    web::Label& lblGuest = PGuest.add<web::Label>("lblGuest");
    web::Label& CustName = PGuest.add<web::Label>("CustName");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& PEdit = add<web::Panel>("PEdit");
    web::Panel& PNames = PEdit.add<web::Panel>("PNames");
    web::Panel& PIdentity = PEdit.add<web::Panel>("PIdentity");
    web::LookupCombo& cbID_type = PIdentity.add<web::LookupCombo>("cbID_type");
    web::NumberEdit& xID_number = PIdentity.add<web::NumberEdit>("xID_number");
    web::Edit& xID_office = PIdentity.add<web::Edit>("xID_office");
    web::Panel& PDates = PEdit.add<web::Panel>("PDates");
    TRentDateEdit& xID_date = PDates.add<TRentDateEdit>("xID_date");
    web::Button& btnDate = PDates.add<web::Button>("btnDate");
    TRentDateEdit& xID_dateH = PDates.add<TRentDateEdit>("xID_dateH");
    web::Button& btnDateH = PDates.add<web::Button>("btnDateH");
    web::Panel& buttons = add<web::Panel>("buttons");

    Tx60ADODataSet ds;
};

class TRentPeopleForm : public TRentPeopleView, public TStayRowsForm {
public:
    explicit TRentPeopleForm(const TRentPeopleKind& kind);

    Tx60MsgHolder Fx;

    // The name boxes, in the order of the kind's columns.
    web::Edit& NameEdit(std::size_t index) { return *names_.at(index); }

    // A failure to read the bill is shown on the open form rather than refused.
    void LoadBill() override;
    // A date picked in the calendar: its own calendar decides which column it fills; the other
    // column takes the same day.
    void SetPickedDate(int date);

private:
    void newRow();
    void loadRows() override;
    void checkRow(web::DataSet& d) override;
    void applyRow(web::DataSet& d, web::UpdateKind kind) override;
    void fieldChanged(std::string_view field);
    void pickDate(bool hijri);

    const TRentPeopleKind& kind_;
    std::vector<web::Edit*> names_;
    std::vector<std::pair<db::Variant, std::string>> idTypes_;
    bool switching_ = false;

protected:
    void requireRowRight(std::string_view action) const override;
};

class TRentAttendants : public TRentPeopleForm {
public:
    TRentAttendants();
};

class TRentCustomers : public TRentPeopleForm {
public:
    TRentCustomers();
};

// Each needs "Open" on "Rent_Attendants"; OnChanged runs after every saved or deleted row.
void OpenRentAttendants(db::Currency BillId, std::function<void()> OnChanged = {});
void OpenRentCustomers(db::Currency BillId, std::function<void()> OnChanged = {});

// Connects the board's unit-menu items "Attendants" and "Group Customers"; the unit's tile is
// refreshed after each change.
void RegisterRentAttendants();
