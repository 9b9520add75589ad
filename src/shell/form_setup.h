#pragma once

// The set-up every form runs when it is made, and the small control helpers that forms share:
// locking edits, check-mark grid columns, "code: name" combo boxes, lookup combos, the upload
// button's caption, the session's browser cookies and the rent form's first voucher record.
//
// A web form's direction is the session's: the page turns right-to-left as a whole for an Arabic
// session and alignments mirror with it, so the set-up only has to put the session's language into
// the form's own parts (its message holders, its labels' alignment, its buttons' pictures).

#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/msg_holder.h"
#include "platform/db/variant.h"
#include "platform/web/web.h"
#include "shell/voucher_record.h"

// The session's reading direction: the main module's IsRTL, else the session's language; false
// outside a session.
bool SessionIsRTL();

// Whether the form is still one of the session's: a dialog's callback can outlive the form that
// opened it.
bool FormAlive(const web::Form* form);

// Turns the form to the session's language: labels designed right-aligned read from the start of
// the line, speed buttons get the picture their names ask for, the title panel ("FormCap" or
// "PFCaption") gets the title style, and the given message holders answer in the session's
// language. Does nothing outside a session.
void SetupForm(web::Form& form, std::initializer_list<Tx60MsgHolder*> holders = {});
// The room board layout's variant: every panel's caption becomes a blank, the title panel gets the
// title style, the message holders follow the session's language.
void SetupLayoutFrame(web::Frame& frame, std::initializer_list<Tx60MsgHolder*> holders = {});

// The picture a speed button of that name shows ("add.bmp", "Exit.bmp"...; empty for none). Words
// in the name are compared without regard to case and a later row of the table wins, so
// "btnSaveClose" gets "Exit.bmp". The navigation buttons take the mirrored pictures of a
// right-to-left design ("btnFirst" shows "Last.bmp").
std::string SpeedButtonPicture(std::string_view buttonName);
// The symbol a web button shows for a picture of the table. In a left-to-right page the navigation
// pictures are mirrored back, so "first" points to the start of the line in both directions.
std::string PictureIcon(std::string_view picture, bool rightToLeft);

// Edits (plain, number, date, time, memo) become writable or read-only; any other control is
// enabled or disabled.
void SetEditsEnabled(std::initializer_list<web::Control*> controls, bool enabled);
// The browser reports a typed value when the next event goes to the server, or at once to a control
// that listens for its change. Controls whose value drives other fields of the form (a guest's name,
// a stay's cost) listen, so that what they drive follows the typing; their data set's field-change
// rules do the work. Give only controls without a change handler of their own.
void ReportChangesAtOnce(std::initializer_list<web::Control*> controls);

// The grid columns named (separated by "|", any letter case) show a Boolean as a red check mark.
void SetGridCheckColumns(web::Grid& grid, std::string_view names);

// Fills a combo box with "code: name" items from a query on the session's connection, the name from
// the Arabic field when arabic, else from the English one. When the query fails its error is shown
// and the combo stays empty.
void FillComboFromSql(bool arabic, web::ComboBox& combo, std::string_view sql, std::string_view codeField,
                      std::string_view arabicField, std::string_view englishField, const db::Params& params = {});
// The same in the session's language; addZero puts a first item "0:0".
void FillComboFromSqlLang(web::ComboBox& combo, std::string_view sql, std::string_view codeField,
                          std::string_view arabicField, std::string_view englishField, bool addZero,
                          const db::Params& params = {});
// Selects the first item whose text before its first ":" equals the code and returns its index;
// 0 (and the selection unchanged) when none does.
int SelectComboByCode(web::ComboBox& combo, std::string_view code);
// The selected item's text before its first ":"; "0" when nothing is selected.
std::string ComboSelectedCode(const web::ComboBox& combo);
// As ComboSelectedCode for a lookup combo's shown text; a text without ":" gives its part before
// the first "-".
std::string LookupComboSelectedCode(const web::LookupCombo& combo);

// Points a lookup combo at its list: (re)opens the list data set from the SQL on the session's
// connection when reopen, shows the Arabic list field in a right-to-left session (else the English
// one) keyed by keyField, and binds the combo to dataField of the edited data set when one is given.
void SetupLookupCombo(web::LookupCombo& combo, web::DataSet& list, bool reopen, web::DataSet* edited,
                      const std::string& dataField, std::string_view arabicListField, std::string_view englishListField,
                      std::string_view keyField, const std::string& sql);

// The upload button's caption in the session's language.
void SetUploadCaptions(web::FileUpload& upload);

// The session's browser cookies: path "/", kept 120 hours. GetCookie gives the empty text for a
// cookie the browser did not send; the default only when there is no session to ask.
inline constexpr int kCookieHours = 120;
void SetCookie(const std::string& name, const std::string& value);
std::string GetCookie(const std::string& name, const std::string& defaultValue = {});

// Clears the voucher record and dates it today (with its Hijri twin).
void InitRentRecordToday(TVouchers& voucher);

// Forms are opened anew each time, so there is never an open one to bring to the front.
inline void ActivateOpenForm(std::string_view) {}
