#pragma once

// The shift report ("Shift_report") and the end-of-day report ("Daily_summary_Report"), each with a
// form of its own that the report catalogue opens.

// The shift report form, not modal; the caller has checked "Open" on "Shift_report".
void OpenRep408();
// The end-of-day form, not modal; the caller has checked "Open" on "Daily_summary_Report".
void OpenRep409();
