/*
 * Turns prepared report pages into a PDF or CSV file in the session's folder and brings it to the
 * browser. MyFrxShow exports first and only then opens a fresh viewer on the result, so an export
 * that throws leaves no window behind. The other form is shared within the session:
 * ShowExportedFile points it at a file, and showing it is a separate step.
 */
#include "reports/report_output.h"

#include "platform/report/export.h"
#include "session/main_module.h"
#include "session/print_gate.h"

namespace fs = std::filesystem;

std::filesystem::path TDataFrTools::MyFrxShow(const report::PreparedReport& pages) {
    web::WebSession& s = web::session();
    const fs::path file = report::outputPath(s.folder(), ".pdf");
    report::PdfOptions options;
    if (!pages.title.empty()) options.title = pages.title;
    report::exportPdf(pages, file, options);
    auto& viewer = web::create<TFormUrlView>();
    viewer.URLFrame.showFile(file);
    viewer.show();
    return file;
}

std::filesystem::path TDataFrTools::MyFrxShowShort(const report::Report& rep) {
    // Held in a named local until the function returns, so the slot covers both rep.prepare() and
    // the PDF export.
    const std::shared_ptr<const void> slot = TakePrintSlot(TPrintKind::Short);
    return MyFrxShow(rep.prepare());
}

std::filesystem::path TDataFrTools::MyFrxShowcsv(const report::PreparedReport& pages) {
    web::WebSession& s = web::session();
    const fs::path file = report::outputPath(s.folder(), ".csv");
    report::exportCsv(pages, file);
    s.download(file, file.filename().string());
    return file;
}

TDataFrTools& DataFrTools() {
    return web::session().instance<TDataFrTools>();
}

TFormUrlView::TFormUrlView() {
    using web::tr;
    setCaption(tr("Report", "التقرير"));
    setSize(1086, 558);
    setLayout(web::Layout::Column, 0);
    pnlTop.setHeight(33).setLayout(web::Layout::Row, 4).setAlign("right");
    btnClose.setCaption(tr("Close", "خروج")).setHint("خروج [ESC]").setCancel(true);
    URLFrame.setFlex(1);
    btnClose.onClick = [this] { close(web::mrCancel); };
    // Nothing is shown to a session that has nobody logged in.
    onShow = [this] {
        // The module pointer can be null, so it is tested before the user id is read; id 0 counts
        // as nobody.
        TUniMainModule* m = TryUniMainModule();
        if (!m || m->CurrentUserID() == 0) close(web::mrCancel);
    };
}

TFastReportShow::TFastReportShow() {
    using web::tr;
    // Closing must not destroy this form, because FastReportShow() hands out the same instance
    // again.
    setFreeOnClose(false);
    setSize(1086, 558);
    setLayout(web::Layout::Column, 0);
    UniURLFrame1.setFlex(1);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true);
    btnClose.onClick = [this] { close(web::mrCancel); };
}

TFastReportShow& FastReportShow() {
    return web::session().instance<TFastReportShow>();
}

void ShowExportedFile(TFastReportShow& Form, const std::string& FileName) {
    Form.UniURLFrame1.showFile(web::session().filePath(FileName));
}

VW_CATALOGUE_FORM(TFormUrlView, [] { web::create<TFormUrlView>().show(); });
VW_CATALOGUE_FORM(TFastReportShow, [] { FastReportShow().show(); });
