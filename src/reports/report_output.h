#pragma once

// Every printed document ends here: the calling form loads, binds and prepares its report and
// hands the pages over; the output writes them into the session's own folder as
// "R-" + hhmmss.zzz + ".pdf" (shown in a new report viewer) or ".csv" (sent as a download).
// Export errors reach the caller. Produced files stay until the session ends.

#include <filesystem>
#include <string>

#include "platform/report/prepared.h"
#include "platform/report/report.h"
#include "platform/web/web.h"

// The session's report output. It has no surface: a form of the session that is never shown, so
// it lives as long as the session does.
class TDataFrTools : public web::Form {
public:
    // Writes the pages as a PDF and shows it in a new report viewer; returns the file.
    std::filesystem::path MyFrxShow(const report::PreparedReport& pages);
    // Writes the pages as a ";"-separated CSV and sends it as a download under its own name;
    // returns the file.
    std::filesystem::path MyFrxShowcsv(const report::PreparedReport& pages);
    // A short print (one receipt, voucher or invoice): prepared in a short print's slot, which waits its
    // turn (session/print_gate.h), then shown as MyFrxShow does.
    std::filesystem::path MyFrxShowShort(const report::Report& rep);
};

// The session's report output, made on first use.
TDataFrTools& DataFrTools();

// The report viewer: one per produced PDF, open until the user closes it. The browser keeps a
// window inside the page, so a viewer larger than the page is fitted to it.
class TFormUrlView : public web::Form {
public:
    web::Panel& pnlTop = add<web::Panel>("pnlTop");
    web::Button& btnClose = pnlTop.add<web::Button>("btnClose");
    web::UrlFrame& URLFrame = add<web::UrlFrame>("URLFrame");

    TFormUrlView();
};

// A view of a file the caller produced itself in the session's folder (the Excel export). One per
// session; it is kept when closed, to be shown again.
class TFastReportShow : public web::Form {
public:
    web::UrlFrame& UniURLFrame1 = add<web::UrlFrame>("UniURLFrame1");
    web::Button& btnClose = add<web::Button>("btnClose");

    TFastReportShow();
};

// The session's file view, made on first use and not shown by this call.
TFastReportShow& FastReportShow();
// Points the view at a file of the session's folder; only the last part of FileName counts, so a
// path never reaches outside the folder. Does not show the form.
void ShowExportedFile(TFastReportShow& Form, const std::string& FileName);
