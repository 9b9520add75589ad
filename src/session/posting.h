#pragma once

// Posting to the accounting database. The front office hands its money movements to a separate
// accounting database (the setting AccountsPath names it: an SQLite file here, opened on the session's
// connection ConnAccount; the accounting product's fixed file password has no meaning for it):
// checked-out invoices become sales entries, collection, outlay and adjustment vouchers become cash or
// bank entries against the customer. The link is active only when the setting LinkToAccounts is on.
//
// One journal entry is a header row in Journals_1 and two lines in Journals_2 (the debit line and the
// credit line), written together or not at all. A record of the company database is marked Posted
// only when its entries are stored, and the marks of a run are committed together: a run that fails
// leaves no record marked and takes the entries it wrote out of the accounting database again, so that
// every record is journalled once, when a later run posts it.

#include <functional>
#include <string>
#include <vector>

#include "platform/db/currency.h"

class TUniMainModule;

// The posting texts by their ids (4 "No records found to be posted", 5 "Records posted successfully",
// 7 "Please check [link to accounts] options", 8 to 11 the notes of the entries with "@" for the
// number) in the session's language; empty for another id.
std::string AccPostingText(const TUniMainModule& m, int id);

// Opens ConnAccount on AccountsPath (a relative path is taken from the start folder; the file must
// exist) when LinkToAccounts is on; otherwise does nothing. Raises db::Error.
void OpenAccountsConnection(TUniMainModule& m);

// Writes one journal entry: Amount from DebitAccount to CreditAccount on JournalDate (yyyymmdd) under
// the next Journal_id of the firm and year AccFirm_id / AccYear_id. True once the entry is stored.
// False when LinkToAccounts is off (nothing written) or on a failure (nothing of the entry stays; the
// message kept in LastErrorMsg and logged "AddToJournal:"). JournalId receives the entry's id.
bool AddToJournal(TUniMainModule& m, int HotelId, int JournalDate, db::Currency Amount, db::Currency DebitAccount,
                  db::Currency CreditAccount, const std::string& Notes, int* JournalId = nullptr);

// What a run did with the records of the chosen kinds in its range: Found were unposted when the run
// began, Posted are marked now, Refused kept none of their entries because the accounts would not
// take one (LastErrorMsg says why). The rest were marked by another session meanwhile. Left names, in
// the session's language, each payment taken in one hotel for another that the run could not post
// whole and why (a hotel without its clearing account or link), so it was not posted at all.
struct TPostingCounts {
    int Found = 0;
    int Posted = 0;
    int Refused = 0;
    std::vector<std::string> Left;
};

// Called after each record with the number handled so far and Found, so that a long run can show
// that it is moving.
using TPostingProgress = std::function<void(int done, int total)>;

// The posting run over the hotel's unposted records between two dates (yyyymmdd; both above 0 to limit
// the run, else every unposted record), in the order invoices, collections, outlays, adjustments, each
// kind when asked. With the collections go the payments taken in one hotel of the chain for a bill or
// reservation of another (a grouping voucher's halves marked Is_Transfer, which the other kinds leave
// alone): each grouping voucher with such a half in this hotel is one record of two sides, posted in
// both hotels' books at once: in the paying hotel its cash (or the voucher's bank) debited and the
// clearing account (AccClearing) credited, in the booked hotel the clearing account debited and the
// guest's account credited, each half once. Another hotel's books are read from its settings; a
// grouping voucher one of whose hotels has no clearing account, no link or no accounts file it can
// open stays unposted and is named in Counts->Left. True when the run completed (with LinkToAccounts off nothing is
// written and the run still completes). A failure rolls every mark back, removes the run's entries, logs "Failed
// Tr:FormClose Acc_Post" and gives false. Raises when the accounting database cannot be opened. Counts, when given, is
// filled even by a failed run (its Posted then counts nothing that stayed: the marks are rolled back).
bool RunAccountsPosting(TUniMainModule& m, int HotelId, int DateFrom, int DateTo, bool PostInvoices, bool PostOutlays,
                        bool PostCollections, bool PostAdjustments, TPostingCounts* Counts = nullptr,
                        const TPostingProgress& Progress = {});

// RunAccountsPosting that never raises: an error is kept in LastErrorMsg, logged
// "PostAccountTransActions:" and gives false.
bool PostAccountTransActions(TUniMainModule& m, int HotelId, int DateFrom, int DateTo, bool PostInvoices,
                             bool PostOutlays, bool PostCollections, bool PostAdjustments,
                             TPostingCounts* Counts = nullptr, const TPostingProgress& Progress = {});
