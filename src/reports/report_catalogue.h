#pragma once

// The report catalogue: the tree of the hotel's reports, opened from the main page's Reports button.

// Needs "Open" on "Rep_Generic"; shows the session's catalogue (not modal).
void OpenRepGeneric();
// Hands the main page's Reports button its opener; called once at program start.
void RegisterReportForms();
