/*
 * Runs the posting of sales invoices and customer payments, outlays and adjustments to the
 * accounts from one dialog. The calendar buttons feed SetRangeDate, which keeps both ends of the
 * range as Gregorian dates; PostRecords checks the right, the ticked kinds and the range, hands
 * them to PostAccountTransActions and turns the counts it brings back into a message. The same
 * right is checked when the dialog opens and again at each run.
 */
#include "cash/acc_post.h"

#include <string>

#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/posting.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

// One key serves both the permission check and bindScreen, so the two must change together.
constexpr const char* kAccPostScreen = "Acc_Post";

// The right to open the screen is the right to post: the run is all the screen does.
bool AccPostAllowed(TUniMainModule& m) {
    return m.LoggedIn && m.CurrentUserID() != 0 && m.CheckPermission(kAccPostScreen, kActionOpen);
}

}  // namespace

VW_CATALOGUE_FORM(TAccPost, [] { OpenAccPost(); });

TAccPost::TAccPost()
    : Fx("Fx", "AccPost",
         {{6, "Please check one type at least", "قم باختيار نوع واحد على الاقل"},
          // Our own: the range and the reasons a run did not post.
          {8, "Please choose both dates of the range.", "من فضلك اختر تاريخي بداية ونهاية الفترة."},
          {9, "The range ends before it begins.", "تاريخ نهاية الفترة قبل تاريخ بدايتها."},
          {10, "The records were not posted: @", "لم يتم ترحيل السجلات: @"},
          {11, "@1 of @2 records were not posted: @3", "لم يتم ترحيل @1 من @2 سجل: @3"},
          {12, "Left unposted:@", "لم يتم ترحيل:@"}}) {
    using web::tr;
    setCaption(tr("Post records to accounts", "ترحيل السندات للمحاسبة"));
    setWidth(460);
    setLayout(web::Layout::Column, 10, 12);

    FormCap.setStyleClass("form-title").setLayout(web::Layout::Row, 6, 6);
    lblCap.setCaption(tr("Post to Account", "ترحيل السندات للمحاسبة")).setBold(true).setFontSize(16);

    C1.setCaption(tr("Date range", "خلال فترة"));
    // The range panel starts disabled and follows C1 from its first change on; PostRecords ignores
    // dates already picked while C1 is unticked.
    PF_Date.setLayout(web::Layout::Column, 6, 8).setBorder(true).setEnabled(false);
    for (web::Panel* p : {&PFrom, &PTo}) p->setLayout(web::Layout::Row, 6);
    lblFrom.setCaption(tr("From", "من")).setWidth(40);
    lblTo.setCaption(tr("To", "إلى ")).setWidth(40);
    for (web::Button* b : {&btn_From, &btn_to}) b->setCaption(tr("Date", "التاريخ")).setIcon("▦").setWidth(90);
    for (web::Button* b : {&btn_fromH, &btn_ToH}) b->setCaption(tr("H", "هـ")).setIcon("☾").setWidth(60);
    for (web::Label* l : {&XFrom, &XFromH, &XTo, &XToH}) l->setWidth(90);

    P0.setLayout(web::Layout::Column, 6, 8).setBorder(true);
    C2.setCaption(tr("Sales Invoices", "فواتير المبيعات"));
    c3.setCaption(tr("Customers payment", "سندات قبض العملاء"));
    c4.setCaption(tr("Customers outlay", "سندات صرف العملاء"));
    c5.setCaption(tr("Customers adjust", "سندات تسوية العملاء"));
    CAll.setCaption(tr("Select all", "اختيار الكل")).setBold(true);

    Bar.setMax(0).setPosition(0);
    PButtons.setStyleClass("toolbar").setLayout(web::Layout::Row, 8, 6);
    btnOk.setCaption(tr("Ok", "موافق")).setIcon("✔").setDefault(true).setWidth(100);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setIcon("✖").setCancel(true).setWidth(100);

    SetupForm(*this, {&Fx});

    C1.onChange = [this] { PF_Date.setEnabled(C1.checked()); };
    CAll.onChange = [this] {
        for (web::CheckBox* c : {&C2, &c3, &c4, &c5}) c->setChecked(CAll.checked());
    };
    // "Select all" stays true to the boxes, so that a run posts exactly the kinds shown ticked.
    for (web::CheckBox* c : {&C2, &c3, &c4, &c5})
        c->onChange = [this] { CAll.setChecked(C2.checked() && c3.checked() && c4.checked() && c5.checked()); };
    btn_From.onClick = [this] { pickRangeDate(false, false); };
    btn_fromH.onClick = [this] { pickRangeDate(false, true); };
    btn_to.onClick = [this] { pickRangeDate(true, false); };
    btn_ToH.onClick = [this] { pickRangeDate(true, true); };
    btnOk.onClick = [this] { PostRecords(); };
    btnCancel.onClick = [this] { close(web::mrCancel); };
}

// Stores one end of the range and shows it in both calendars. A date of 0 or less clears that end:
// 0 is stored and both labels go empty, which PostRecords later treats as not chosen.
void TAccPost::SetRangeDate(bool to, int date) {
    // The calendar can be switched while it is open, so the button pressed does not tell which
    // calendar the picked day is on.
    const int gregorian = date <= 0 ? 0 : IsHijriDate(date) ? SwitchCalendarDate(date) : date;
    // Derived from the Gregorian value rather than taken from the pick, so both labels name the
    // same stored day whichever calendar it was picked on.
    const int hijri = gregorian > 0 ? SwitchCalendarDate(gregorian) : 0;
    dates_[to ? 1 : 0] = gregorian;
    const bool arabic = SessionIsRTL();
    auto text = [arabic](int d) { return d > 0 ? DateIntToDashText(d, arabic) : std::string(); };
    (to ? XTo : XFrom).setCaption(text(gregorian));
    (to ? XToH : XFromH).setCaption(text(hijri));
}

// The hijri flag is only passed on to the calendar; it is not kept for the callback, because
// SetRangeDate works out the calendar from the picked date itself.
void TAccPost::pickRangeDate(bool to, bool hijri) {
    web::Form* self = this;
    PickDateFromCalendar(
        [this, self, to](TTUniFormCalendar& c, int result) {
            // The callback can run after this dialog has gone, so FormAlive has to be tested
            // before SetRangeDate touches any member.
            if (result == web::mrOk && c.SelectedDate > 0 && FormAlive(self)) SetRangeDate(to, c.SelectedDate);
        },
        hijri);
}

// Checks first, then posts, then reports. The order relies on ShowInfoAbort and ShowMsgAbort not
// returning: a check that fails must end the run before anything is posted, and only one closing
// message is shown.
void TAccPost::PostRecords() {
    TUniMainModule& m = UniMainModule();
    // Asked again here because the session's user or rights may have changed since the dialog was
    // opened.
    if (!AccPostAllowed(m))
        throw web::UserError("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة");
    if (!m.SetupData.LinkToAccounts) ShowInfoAbort(AccPostingText(m, 7), this);
    const bool invoices = C2.checked();
    const bool collections = c3.checked();
    const bool outlays = c4.checked();
    const bool adjustments = c5.checked();
    if (!invoices && !collections && !outlays && !adjustments) ShowInfoAbort(Fx.GetItem(6), this);

    // Both stay 0 when C1 is unticked, which makes the posting take every date.
    int from = 0, to = 0;
    if (C1.checked()) {
        // The posting takes every date when either end is 0, so a half-chosen range must not reach it.
        if (DateFrom() <= 0 || DateTo() <= 0) ShowMsgAbort(Fx.GetItem(8), this);
        if (DateFrom() > DateTo()) ShowMsgAbort(Fx.GetItem(9), this);
        from = DateFrom();
        to = DateTo();
    }

    P0.setEnabled(false);
    Bar.setMax(0).setPosition(0);
    web::flush();
    // No percentage equals -1, so the first progress call always draws, even at 0 percent.
    int shownPercent = -1;
    TPostingCounts counts;
    // The kinds are four plain bools, and outlays come before collections here, unlike the order
    // of the boxes on screen. Swapping them would still compile and post the wrong kind.
    const bool ok = PostAccountTransActions(m, m.CurrentHotelID, from, to, invoices, outlays, collections, adjustments,
                                            &counts, [&](int done, int total) {
                                                // A browser update per hundredth keeps a long run cheap.
                                                const int percent = total > 0 ? done * 100 / total : 100;
                                                // Integer division groups the calls: with 2,500
                                                // records, calls 25 to 49 all give 1 percent, so
                                                // only the first of them updates the browser and the
                                                // next update comes at 50. A total of 0 counts as
                                                // 100 percent, which avoids dividing by zero.
                                                if (percent == shownPercent) return;
                                                shownPercent = percent;
                                                Bar.setMax(total).setPosition(done);
                                                web::flush();
                                            });
    // Enabled again before the results are reported, since the messages below end the method and
    // would leave the boxes locked.
    P0.setEnabled(true);

    if (!ok) ShowMsgAbort(ReplaceText(Fx.GetItem(10), "@", m.GetLastErrorMsg(), rfNone), this);
    // Fills the bar from the final counts, whatever the last progress call showed.
    Bar.setMax(counts.Found).setPosition(counts.Found);
    // Refused records end the run with this message, so the entries in Left are listed only when
    // nothing was refused. With 3 refused out of 40 found it reads "3 of 40 records were not
    // posted:" and the last error.
    if (counts.Refused > 0) {
        std::string text = ReplaceText(Fx.GetItem(11), "@1", std::to_string(counts.Refused), rfNone);
        text = ReplaceText(text, "@2", std::to_string(counts.Found), rfNone);
        // The error text goes in last, so that an "@1" or "@2" inside it is not mistaken for a
        // placeholder.
        ShowMsgAbort(ReplaceText(text, "@3", m.GetLastErrorMsg(), rfNone), this);
    }
    // The text depends on whether at least one record was posted, and it also leads the message
    // that lists the entries in Left.
    const std::string done = AccPostingText(m, counts.Posted > 0 ? 5 : 4);
    // A payment taken for another hotel that could not be posted in both hotels' books is named, each on
    // its line with the reason.
    if (!counts.Left.empty()) {
        std::string left;
        // Each entry brings its own leading line break, so the heading "Left unposted:" stands
        // alone on its line with the entries below it.
        for (const std::string& l : counts.Left) left += "\n" + l;
        ShowMsgAbort(done + "\n" + ReplaceText(Fx.GetItem(12), "@", left, rfNone), this);
    }
    ShowInfoAbort(done, this);
}

// Without a session or the right it returns silently, whereas PostRecords raises an error for a
// missing right.
void OpenAccPost() {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !AccPostAllowed(*m)) return;
    web::create<TAccPost>().bindScreen(kAccPostScreen).showModal();
}

void RegisterAccPostForms() {
    // The menu entry goes through OpenAccPost, so the right is checked on this path too.
    SetMenuOpener("mPostToAccounts", [] { OpenAccPost(); });
}
