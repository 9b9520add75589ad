#pragma once

// The check-out's lists on the main page: the insurance invoices ("mInsuranceDues"), the dues of
// guests who have left ("mPayCheckedoutDues") and the units due out (the tool-bar's "Check out
// Today"). Called once at program start, before any session runs.
void RegisterCheckedOutLists();
