/*
 * Drives the customer editor through a test session: values are typed and buttons clicked as a
 * browser would send them, then the table rows, the journal text, the callback results and the
 * photo files are checked. A test gets the form from the open helper or from an opener with a
 * callback, and shown returns null once the form is closed or was refused, so the pointer is
 * fetched again after each reopening. Changes by other clerks are played by SQL run directly on
 * the connection while the form is open. Permissions and setup switches live in the session's main
 * module, and tests change them between steps.
 */
#include "shell/customer_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "customer_fixture.h"
#include "foundation/safe_readers.h"
#include "permission_helpers.h"
#include "picture_samples.h"

using customertest::Customer;
using customertest::rights;
using shelltest::filesIn;
using shelltest::kNoRight;
using shelltest::kNotAPicture;
using shelltest::kTinyBmp;
using shelltest::kTinyGif;
using shelltest::tinyPng;

namespace {

namespace fs = std::filesystem;

// Hotel 1 starts with customers 5 and 9, so the next free number is 10. Number 5 also exists in
// hotel 2: a statement that forgets the hotel condition would touch that row and be caught.
class CustomerEditorTest : public customertest::CustomerFormTest {
protected:
    CustomerEditorTest() {
        addCustomer({.id = 5, .name = "Sara Ali", .nationality = 1});
        // The identity type and number are the ones the identity test later types into customer
        // 5's form to provoke a clash.
        addCustomer({.id = 9, .name = "Omar Hadi", .idType = 1, .idNumber = 1012345678});
        addCustomer({.id = 5, .name = "Other hotel", .hotel = 2});
    }

    // Opens the editor on a number; the list of numbers OnResult received is kept.
    TCusTuniEdit* open(long long id) {
        // The opener runs inside a session turn and returns nothing itself. A refusal therefore
        // shows up as a null from the lookup below, which is why callers assert on the pointer
        // first.
        ts().run([&] {
            OpenCustEdit(db::Currency::fromInt(id), [this](const db::Variant& v) { results.push_back(v.toInt()); });
        });
        return shown<TCusTuniEdit>();
    }
    // The column name is pasted into the SQL text, so it must be a plain column name from the test
    // itself; the hotel and the number are bound as parameters.
    db::Variant field(const std::string& f, int id, int hotel = 1) {
        return scalar("SELECT " + f + " FROM Customers WHERE Hotel_id = ? AND Cust_id = ?",
                      {hotel, db::Currency::fromInt(id)});
    }

    // As the server hands a file over: in the session's folder, removed once the handler returns.
    void uploadPhoto(TCusTuniEdit* f, const std::string& bytes, const std::string& name = "passport.png",
                     std::uintmax_t size = 0) {
        shelltest::sendUpload(
            ts().session(),
            [&](web::UploadedFile& file) {
                // A non-zero size replaces only the size the upload reports, so a huge file can be
                // claimed without building its bytes. Zero keeps the real size.
                if (size) file.size = size;
                // The handler is called directly and not through a click, so an upload arrives
                // even while the Browse button is disabled.
                ts().run([&] { f->btnBrowse.onUpload(file); });
            },
            bytes, name);
    }
    fs::path photos() { return shelltest::photoFolder(m().StartFolder); }

    // Gets one entry per reported result, in order. A single save must leave exactly one number
    // here.
    std::vector<long long> results;
};

}  // namespace

TEST_P(CustomerEditorTest, EditsAnExistingCustomerAndJournalsTheUpdate) {
    TCusTuniEdit* f = open(5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xCust_name.text(), "Sara Ali");
    EXPECT_EQ(f->cbNational_id.text(), "Saudi");
    EXPECT_FALSE(f->btnSave.enabled()) << "nothing is being edited";

    // The outer spaces must go before storing. The date is typed as day-month-year, so "5-3-1990"
    // is 5 March and is stored as the integer 19900305.
    ts().type(f->xCust_name, "  Sara Ali Hassan ").type(f->cbGender, "2").type(f->xBirth_Date, "5-3-1990");
    ts().type(f->xPhone_1, "+966 500");
    ts().click(f->btnSave);
    EXPECT_EQ(customerName(5), "Sara Ali Hassan") << "stored trimmed";
    EXPECT_EQ(field("Gender", 5).toInt(), 2);
    EXPECT_EQ(field("Birth_Date", 5).toInt(), 19900305);
    EXPECT_EQ(field("Birth_DateH", 5).toInt(), SwitchCalendarDate(19900305)) << "the Hijri twin follows";
    EXPECT_EQ(field("Phone_1", 5).toString(), "+966 500");
    // The customer with the same number in hotel 2 keeps the name, so the update was limited by
    // hotel as well as by number.
    EXPECT_EQ(customerName(5, 2), "Other hotel");
    EXPECT_EQ(results, std::vector<long long>{5});
    EXPECT_FALSE(f->btnSave.enabled());
    EXPECT_TRUE(shown<TCusTuniEdit>()) << "the form stays open after a save";
    // The journal must hold the statement, the new value and the key condition, so that a change
    // can be traced to one row of one hotel.
    const std::string journal = sessiontest::fileText(HotelLogFileName(m().FilesPath));
    EXPECT_NE(journal.find("|Cust_Edit|Update  [Customers] set"), std::string::npos) << journal;
    EXPECT_NE(journal.find("Sara Ali Hassan"), std::string::npos);
    EXPECT_NE(journal.find("(Hotel_ID = 1)and (cust_ID=5)"), std::string::npos);

    // A Hijri date typed into the Hijri edit gives the Gregorian twin.
    const int hijri = SwitchCalendarDate(20000101);
    // Takes a yyyymmdd integer apart into the day-month-year text the edit expects. For example
    // 14200924 gives 24 from % 100, 9 from / 100 % 100 and 1420 from / 10000, so "24-9-1420" is
    // typed.
    ts().type(f->xID_dateH, std::to_string(hijri % 100) + "-" + std::to_string(hijri / 100 % 100) + "-" +
                                std::to_string(hijri / 10000));
    // Save is not clicked before this: the date typed above is still pending when the form closes.
    ts().click(f->btnClose);
    EXPECT_EQ(field("ID_date", 5).toInt(), 20000101) << "Close saves the pending edit";
    EXPECT_EQ(shown<TCusTuniEdit>(), nullptr);
}

// "Close" saves a pending edit, as the form was designed; the window's close box asks first.
TEST_P(CustomerEditorTest, TheCloseBoxAsksAboutAnUnsavedEdit) {
    struct Case {
        int answer;
        bool open;
        const char* stored;
    };
    // The order matters because the cases share one customer. Cancel and No leave "Sara Ali"
    // stored for the next round; Yes changes the name, so it comes last.
    for (const Case& c : {Case{web::mrCancel, true, "Sara Ali"}, Case{web::mrNo, false, "Sara Ali"},
                          Case{web::mrYes, false, "Sara Changed"}}) {
        TCusTuniEdit* f = open(5);
        ASSERT_NE(f, nullptr);
        // Sends the keystroke event alone, with no new value, to show that Save is enabled before
        // the control's text is committed.
        ts().fire(f->xCust_name, "edit");
        EXPECT_TRUE(f->btnSave.enabled()) << "Save follows the first keystroke";
        ts().type(f->xCust_name, "Sara Changed").closeForm(*f);
        EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
        ts().answer(c.answer);
        EXPECT_EQ(shown<TCusTuniEdit>() != nullptr, c.open) << c.answer;
        EXPECT_EQ(customerName(5), c.stored) << c.answer;
        // Only the Cancel answer leaves the form open. It has to be closed here, or the next round
        // would start with the old editor still showing.
        if (!c.open) continue;
        // Nothing left to ask about once the edit is cancelled.
        ts().click(f->btnCancel);
        // The row is no longer in edit, so the close box shuts the form at once, with no question
        // to answer.
        ts().closeForm(*f);
        EXPECT_EQ(shown<TCusTuniEdit>(), nullptr);
    }
}

TEST_P(CustomerEditorTest, NewCustomersTakeTheNextNumberAtSaving) {
    db::Currency picked;
    int closedWith = 0;
    // The value -1 asks for a new customer. This opener reports through a callback that receives
    // the form and its modal result, and the number is read from the form there, while the form is
    // still at hand. The locals are captured by reference, so the form must close before the test
    // ends.
    ts().run([&] {
        OpenCustEditProc(
            [&](TCusTuniEdit& form, int r) {
                closedWith = r;
                picked = form.CustId();
            },
            db::Currency::fromInt(-1));
    });
    TCusTuniEdit* f = shown<TCusTuniEdit>();
    ASSERT_NE(f, nullptr);
    // The highest number in hotel 1 is 9, so 10 is shown. It is only a proposal until the row is
    // saved.
    EXPECT_EQ(f->xCust_id.text(), "10");
    EXPECT_TRUE(f->xCust_id.prop("readOnly") == true) << "a new row is numbered when it is saved";
    EXPECT_FALSE(f->btnBrowse.enabled()) << "no photo before the customer is saved";
    EXPECT_TRUE(f->btnSave.enabled());

    // Another session takes number 10 meanwhile.
    addCustomer({.id = 10, .name = "Meanwhile"});
    ts().type(f->xCust_name, "Layla");
    ts().click(f->btnClose);
    EXPECT_EQ(closedWith, web::mrOk);
    // Number 10 was taken while the form was open, so saving counts again and stores 11 instead of
    // failing on a duplicate key.
    EXPECT_EQ(picked, db::Currency::fromInt(11));
    EXPECT_EQ(customerName(11), "Layla");
    // User 2 is the one the fixture logs in.
    EXPECT_EQ(field("User_id", 11).toInt(), 2);
    EXPECT_EQ(field("Debits", 11).toCurrency(), db::Currency());
    const std::string journal = sessiontest::fileText(HotelLogFileName(m().FilesPath));
    EXPECT_NE(journal.find("|Cust_Edit|Insert into [Customers]"), std::string::npos) << journal;

    // A number the hotel does not hold starts a new customer too; closing it untouched adds nothing.
    f = open(77);
    ASSERT_NE(f, nullptr);
    // Hotel 1 now holds 5, 9, 10 and 11, so the form proposes 12. The requested 77 is not used as
    // the new number.
    EXPECT_EQ(f->xCust_id.text(), "12");
    ts().click(f->btnClose);
    // The four are 5, 9, 10 and 11. A fifth row would mean that closing an untouched new form had
    // stored it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Customers WHERE Hotel_id = 1"), 4);
}

TEST_P(CustomerEditorTest, RightsDecideWhatOpensAndWhatChanges) {
    // Each call replaces the whole permission list, so the stages below don't add up.
    permissions({rights("Cust_Edit", false)});
    EXPECT_EQ(open(5), nullptr);
    permissions({rights("Cust_Edit", true, /*add*/ false)});
    // Zero asks for a new customer directly, while 77 becomes one because the hotel has no such
    // number. Both paths must meet the Add check.
    EXPECT_EQ(open(0), nullptr) << "a new customer needs Add";
    EXPECT_EQ(open(77), nullptr);
    EXPECT_TRUE(ts().messages().empty()) << "openers refuse silently";

    permissions({rights("Cust_Edit", true, true, /*edit*/ false)});
    TCusTuniEdit* f = open(5);
    ASSERT_NE(f, nullptr);
    // The form opens for viewing, and typing is still possible in the test. The refusal comes when
    // the change is processed on the server.
    ts().type(f->xCust_name, "Changed");
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_EQ(customerName(5), "Sara Ali");
    EXPECT_EQ(f->xCust_name.text(), "Sara Ali") << "the refused value is shown back";
    ts().type(f->cbGender, "1");
    ts().click(f->btnSave);
    // The seed gives no gender, so the field reads as 0. A 1 here would mean that the combo's
    // change got past the Edit right.
    EXPECT_EQ(field("Gender", 5).toInt(), 0) << "a combo puts the row into edit too";
}

TEST_P(CustomerEditorTest, SavingChecksNameAndPlatformFields) {
    TCusTuniEdit* f = open(5);
    ASSERT_NE(f, nullptr);
    // A name of spaces counts as empty, since names are trimmed before they are stored.
    ts().type(f->xCust_name, "   ");
    ts().click(f->btnClose);
    EXPECT_EQ(lastMessage(), "Incorrect customer name");
    EXPECT_NE(shown<TCusTuniEdit>(), nullptr) << "a failed check keeps the form open";
    EXPECT_EQ(f->dsCust.state(), web::DataState::Edit) << "and the edit";
    ts().click(f->btnCancel);
    EXPECT_EQ(f->xCust_name.text(), "Sara Ali");

    // With the tourism platform on, each of four fields is required.
    m().SetupData.UseSCTH = true;
    // Each step fills one field, saves, and expects the refusal for the next one, so the order of
    // the array is the order of the checks. The first step has no control: it saves with all four
    // fields still empty.
    struct Step {
        web::Control* control;
        const char* value;
        const char* refusal;
    } steps[] = {
        {nullptr, "", "You must enter Gender"},
        {&f->cbGender, "1", "You must enter date of birth"},
        {&f->xBirth_Date, "1-1-1990", "you must select Customer type"},
        {&f->cbCustomerTypeId, "1", "you must select purpose of visit"},
    };
    // The address is a marker. While it reads as null in the table, no refused save has written
    // part of the row.
    ts().type(f->xAddress, "Riyadh");
    for (const Step& s : steps) {
        if (s.control) ts().type(*s.control, s.value);
        ts().click(f->btnSave);
        EXPECT_EQ(lastMessage(), s.refusal);
        EXPECT_TRUE(field("Address", 5).isNull());
    }
    // This was the last required field, so the save goes through and the address, pending since
    // before the first refusal, is stored with it.
    ts().type(f->cbPurposeOfVisit_ID, "1");
    ts().click(f->btnSave);
    EXPECT_EQ(field("Address", 5).toString(), "Riyadh");

    // A text longer than its column (a browser that ignores the length) is refused.
    f->xAddress.setMaxLength(0);
    ts().type(f->xAddress, std::string(61, 'x'));
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "This text is too long: Cust. address :");
    EXPECT_EQ(field("Address", 5).toString(), "Riyadh");
}

TEST_P(CustomerEditorTest, IdentityCheckFindsOtherCustomers) {
    TCusTuniEdit* f = open(5);
    ASSERT_NE(f, nullptr);
    // The switch is set after the form has opened and still takes effect, so the rule is read at
    // saving and not at opening.
    m().SetupData.RestrictIdentity = true;
    // Something has to change for the save to have work to do. The address also serves as the
    // marker that a refused save stored nothing.
    ts().type(f->xAddress, "Jeddah");
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Incorrect identity type.");
    // The checks run in order: first the type, then the number, then whether another customer has
    // the same pair. Each is reached only after the one before is satisfied.
    ts().type(f->cbID_type, "1");
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Incorrect identity number.");

    // Omar's identity: the save is refused; Yes loads Omar.
    ts().type(f->xID_number, "1012345678");
    ts().click(f->btnSave);
    ASSERT_EQ(ts().openDialog()["text"], "Identity information belongs to someone else, retrieve old customer ?");
    ts().answer(web::mrNo);
    // No means back to editing, not saving anyway: the address is unwritten and the row is still
    // in edit, which is why the next click on Save asks the same question again.
    EXPECT_TRUE(field("Address", 5).isNull());
    EXPECT_EQ(f->dsCust.state(), web::DataState::Edit);
    ts().click(f->btnSave);
    ts().answer(web::mrYes);
    EXPECT_EQ(f->xCust_name.text(), "Omar Hadi");
    // Yes drops the edit of customer 5 and moves the form to customer 9, in browse state. The
    // steps below therefore change Omar's row.
    EXPECT_EQ(f->CustId(), db::Currency::fromInt(9));
    EXPECT_EQ(f->dsCust.state(), web::DataState::Browse);

    // A name another customer has asks; No saves all the same.
    m().SetupData.RestrictIdentity = false;
    ts().type(f->xCust_name, "Sara Ali");
    ts().click(f->btnSave);
    ASSERT_EQ(ts().openDialog()["text"], "Duplicate customer name, retrieve old customer ?");
    // Unlike a shared identity, a shared name is only a warning, so No carries on with the save.
    ts().answer(web::mrNo);
    EXPECT_EQ(customerName(9), "Sara Ali");

    // A number another customer holds is refused.
    ts().type(f->xCust_id, "5");
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Duplicate record. The customer number already exists.");
    // Customer 9 can still be read under the old number, so the refused renumbering neither moved
    // the row nor overwrote customer 5.
    EXPECT_EQ(customerName(9), "Sara Ali");
}

// Two guests may share a name: editing one of them saves without offering the other (which lost the
// edit on Enter); a new guest, or a name changed to another guest's, is still asked about.
TEST_P(CustomerEditorTest, AnEditOfAGuestWhoseNameAnotherSharesIsSavedWithoutTheQuestion) {
    addCustomer({.id = 12, .name = "Sara Ali"});
    TCusTuniEdit* f = open(12);
    ASSERT_NE(f, nullptr);
    // Only the phone changes. The name is left alone, and that is what keeps the duplicate name
    // question away.
    ts().type(f->xPhone_1, "+966 511");
    ts().click(f->btnSave);
    EXPECT_TRUE(ts().openDialog().is_null()) << ts().openDialog().dump();
    EXPECT_EQ(field("Phone_1", 12).toString(), "+966 511");
    EXPECT_EQ(f->CustId(), db::Currency::fromInt(12));
    ts().click(f->btnClose);
    // The first editor must be gone before the next one opens, because shown returns the first
    // matching form it finds.
    ASSERT_EQ(shown<TCusTuniEdit>(), nullptr);

    ts().run([&] { OpenCustEditProc([](TCusTuniEdit&, int) {}, db::Currency::fromInt(-1)); });
    f = shown<TCusTuniEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_name, "Sara Ali");
    ts().click(f->btnSave);
    ASSERT_EQ(ts().openDialog()["text"], "Duplicate customer name, retrieve old customer ?");
    ts().answer(web::mrYes);
    EXPECT_EQ(f->CustId(), db::Currency::fromInt(5)) << "the new guest's form shows the guest already kept";
    // The two are customers 5 and 12. Answering Yes gave up the new row, so no third one was
    // stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Customers WHERE Hotel_id = 1 AND Cust_name = 'Sara Ali'"), 2);
}

TEST_P(CustomerEditorTest, RenumberingMovesTheHotelsReservationsOnlyWhileNoBillsExist) {
    // Fills in just enough columns for a reservation row. What matters to the test is the hotel,
    // the transaction number and the customer.
    auto reservation = [&](int hotel, int trans, int cust) {
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id) "
            "VALUES (?, ?, 20240701, 0, 900, 0, ?)",
            {hotel, trans, db::Currency::fromInt(cust)});
    };
    // Three rows cover the cases: the customer being renumbered, another customer of the same
    // hotel, and the same customer number in another hotel. Only the first may change.
    reservation(1, 1, 5);
    reservation(1, 2, 9);
    reservation(2, 3, 5);
    TCusTuniEdit* f = open(5);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->xCust_id.prop("readOnly") == true);
    ts().type(f->xCust_id, "50");
    ts().click(f->btnSave);
    EXPECT_EQ(customerName(50), "Sara Ali");
    // The old number must be gone. If the row had been copied and not moved, both 5 and 50 would
    // exist.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Customers WHERE Hotel_id = 1 AND Cust_id = 5"), 0);
    auto custOf = [&](int hotel, int trans) {
        return scalar("SELECT Cust_id FROM Reservations WHERE Hotel_id = ? AND Trans_id = ?", {hotel, trans})
            .toCurrency();
    };
    EXPECT_EQ(custOf(1, 1), db::Currency::fromInt(50));
    EXPECT_EQ(custOf(1, 2), db::Currency::fromInt(9));
    EXPECT_EQ(custOf(2, 3), db::Currency::fromInt(5)) << "another hotel's customer 5 keeps its reservation";
    // The listener is told the number after the change, so a list that follows the editor can find
    // the row again.
    EXPECT_EQ(results, std::vector<long long>{50});
    ts().click(f->btnClose);

    // Once the hotel has a bill, the number stays.
    exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 1, 20240701, 0, 9)");
    f = open(50);
    ASSERT_NE(f, nullptr);
    // The bill belongs to customer 9, yet customer 50 is locked too: one bill of the hotel is
    // enough, whoever it is for.
    EXPECT_TRUE(f->xCust_id.prop("readOnly") == true);
}

TEST_P(CustomerEditorTest, IdentityPhotoIsKeptOwnerOnlyAndOnlyWhileTheRecordNamesIt) {
    TCusTuniEdit* f = open(5);
    ASSERT_NE(f, nullptr);
    const std::string png = tinyPng();
    // Sends the same small picture each time and varies only the reported size. The 10485761 used
    // below is 10 * 1024 * 1024 + 1, one byte more than 10 MiB.
    auto uploadFile = [&](std::uintmax_t size) { uploadPhoto(f, png, "passport.png", size); };

    // Too large: refused, nothing kept.
    uploadFile(10485761);
    EXPECT_TRUE(field("Photo", 5).isNull());

    // The local variable hides the method of the same name from its own initializer onwards, so
    // the call needs this-> to reach the method.
    const fs::path photos = this->photos();
    uploadFile(0);
    const std::string photo = field("Photo", 5).toString();
    // The stored name is 32 characters plus the 4 of ".png". The name the browser sent,
    // passport.png, is not kept.
    ASSERT_EQ(photo.size(), 36u) << photo;
    EXPECT_EQ(photo.substr(32), ".png");
    ASSERT_TRUE(fs::exists(photos / photo));
    // Only the owner may enter the folder or read the picture. The mask leaves just the permission
    // bits to compare, so special mode bits don't matter.
    EXPECT_EQ(fs::status(photos).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(photos / photo).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(f->imgPhoto.prop("url").get<std::string>(), "");

    // A new photo replaces the old one on disk too.
    uploadFile(0);
    const std::string second = field("Photo", 5).toString();
    // A fresh name for each upload means that the new file never overwrites the old one, which
    // then has to be deleted separately, as checked below.
    EXPECT_NE(second, photo);
    EXPECT_TRUE(fs::exists(photos / second));
    EXPECT_FALSE(fs::exists(photos / photo)) << "the replaced photo is deleted";

    ts().click(f->btnDelPhoto);
    ASSERT_EQ(ts().openDialog()["text"], "Attempt to delete item's photo.");
    ts().answer(web::mrYes);
    // Null and an empty string both count as no photo.
    EXPECT_TRUE(field("Photo", 5).isNull() || field("Photo", 5).toString().empty());
    EXPECT_EQ(f->imgPhoto.prop("url").get<std::string>(), "");
    EXPECT_FALSE(fs::exists(photos / second));

    // A photo kept before the folder existed is still shown from the files folder.
    std::ofstream(fs::path(m().StartFolder) / "files" / "00112233445566778899aabbccddeeff.png") << "old";
    exec("UPDATE Customers SET Photo = '00112233445566778899aabbccddeeff.png' WHERE Cust_id = 5");
    // The record was changed behind the form's back, so it is closed and opened again to load the
    // new photo name.
    ts().click(f->btnClose);
    f = open(5);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->imgPhoto.prop("url").get<std::string>(), "");
}

// A viewer's upload, or one for a row another clerk has just deleted, leaves no file anywhere.
TEST_P(CustomerEditorTest, ARefusedPhotoLeavesNoFileBehind) {
    permissions({rights("Cust_Edit", true, true, /*edit*/ false)});
    TCusTuniEdit* f = open(5);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->btnBrowse.enabled()) << "nothing to send without Edit";
    // The button is disabled, but the upload is sent to the handler all the same: the right must
    // be checked there too, not only in what the form shows.
    uploadPhoto(f, tinyPng());
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_TRUE(field("Photo", 5).isNull());
    EXPECT_EQ(filesIn(photos()), std::vector<std::string>{});
    // The upload passes through the session's folder first, so a refusal has to leave both this
    // folder and the photo folder empty.
    EXPECT_EQ(filesIn(ts().session().folder()), std::vector<std::string>{});
    ts().click(f->btnClose);

    // An empty list brings back full rights, so the second refusal below can only come from the
    // missing row.
    permissions({});
    f = open(5);
    ASSERT_NE(f, nullptr);
    // The form still shows the customer when the row goes. The upload must notice that there is
    // nothing left to attach the photo to and drop the file.
    exec("DELETE FROM Customers WHERE Hotel_id = 1 AND Cust_id = 5");
    uploadPhoto(f, tinyPng());
    EXPECT_EQ(lastMessage(), "Another user has deleted this customer.");
    EXPECT_EQ(filesIn(photos()), std::vector<std::string>{});
}

// Each new photo replaces the copy the form shows, so a session's folder holds one per picture shown
// however often the clerk uploads.
TEST_P(CustomerEditorTest, ANewPhotoReplacesTheShownCopy) {
    TCusTuniEdit* f = open(5);
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 3; ++i) uploadPhoto(f, tinyPng());
    EXPECT_EQ(filesIn(photos()).size(), 1u);
    // The photo folder holds the kept file and the session's folder the copy the browser is shown.
    // After three uploads each holds one file, not three.
    EXPECT_EQ(filesIn(ts().session().folder()).size(), 1u);
    ts().click(f->btnClose);
    // Gives the session one more turn, with nothing to do, before its folder is checked.
    ts().run([] {});
    EXPECT_EQ(filesIn(ts().session().folder()), std::vector<std::string>{}) << "a closed editor's copy goes with it";
}

// The file's own bytes decide: a picture is kept under the extension of what it holds, anything
// else is refused whatever its name.
TEST_P(CustomerEditorTest, OnlyARealPictureIsKept) {
    TCusTuniEdit* f = open(5);
    ASSERT_NE(f, nullptr);
    const std::string png = tinyPng();
    // The pairs of name and content disagree on purpose: PNG bytes named a.gif are kept as .png.
    // The cut files begin like real pictures but end early, so a matching start is not enough to
    // be accepted.
    const struct {
        std::string bytes;
        const char* name;
        const char* kept;  // extension of the kept file; empty: refused
    } cases[] = {
        {png, "a.png", ".png"},
        {png, "a.gif", ".png"},
        {kTinyGif, "a.gif", ".gif"},
        {kTinyBmp, "a.bmp", ".bmp"},
        {"picture", "a.png", ""},
        {"#!/bin/sh", "a.sh", ""},
        {png.substr(0, 40), "cut.png", ""},
        {kTinyGif.substr(0, 13), "cut.gif", ""},
        {kTinyBmp.substr(0, 30), "cut.bmp", ""},
        {"<svg xmlns='http://www.w3.org/2000/svg'/>", "a.svg", ""},
        {"RIFF\x10\0\0\0WEBPVP8 ", "a.webp", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no photo, in the table and in the form. Otherwise a kept picture
        // would replace the previous one and the file count would not grow by one.
        exec("UPDATE Customers SET Photo = NULL WHERE Cust_id = 5");
        ts().run([&] { f->LoadCustomer(db::Currency::fromInt(5)); });
        // Clearing the column by SQL leaves earlier files on disk, so the checks compare with the
        // count before the upload and not with a fixed number.
        const std::size_t before = filesIn(photos()).size();
        uploadPhoto(f, c.bytes, c.name);
        const std::string photo = field("Photo", 5).isNull() ? "" : field("Photo", 5).toString();
        // An empty extension marks a refusal: no name in the record, the message shown, and no new
        // file.
        if (*c.kept) {
            EXPECT_EQ(fs::path(photo).extension().string(), c.kept);
            EXPECT_EQ(filesIn(photos()).size(), before + 1);
        } else {
            EXPECT_EQ(photo, "");
            EXPECT_EQ(lastMessage(), kNotAPicture);
            EXPECT_EQ(filesIn(photos()).size(), before);
        }
    }
}

// Parameterized tests run only when they are instantiated, so without this line none of the tests
// above would run.
VW_INSTANTIATE_ENGINES(CustomerEditorTest);
