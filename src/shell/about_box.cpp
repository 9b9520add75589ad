#include "shell/about_box.h"

#include <string>

#include "database/create_database.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

TAppAbout::TAppAbout() {
    using web::tr;
    const std::string version(kCompanyDatabaseVersion);
    setCaption(tr("About program", "معلومات عن البرنامج"));
    setWidth(440);
    setLayout(web::Layout::Column, 10, 12);
    StylePickerTitle(FormCap, lblCap, tr("About program", "معلومات عن البرنامج"));
    PBody.setLayout(web::Layout::Column, 12, 4);
    // The logo is drawn for the page's header bar, so it stands on one here too.
    PLogo.setLayout(web::Layout::Row, 0).setStyleClass("header-bar");
    Logo.setUrl("/Imgs/LOGO.GIF").setSize(258, 60);
    PInfo.setLayout(web::Layout::Column, 6).setFlex(1);
    xappName.setCaption(tr("Vireltan System", "نظام التأجير الفندقي")).setFontSize(18).setBold(true);
    // The product's name in the other language too, as the design's second name label shows it.
    Info1.setCaption(SessionIsRTL() ? "Vireltan System" : "نظام التأجير الفندقي").setStyleClass("muted");
    LVer.setCaption(tr("Ver: " + version, "الإصدار: " + version));
    Info2.setCaption(tr("All rights reserved.", "جميع الحقوق محفوظة.")).setWordWrap(true).setStyleClass("muted");
    xRegExp.setCaption("");
    buttons.setLayout(web::Layout::Row, 8, 4).setAlign("right");
    // Enter and Escape both close it.
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setCancel(true).setModalResult(web::mrOk).setWidth(96);
    SetupForm(*this);
}

TAppAbout& ShowAbout() {
    return PickerInstance<TAppAbout>();
}

void OpenAbout() {
    if (!PickerSessionHasUser()) return;
    ShowAbout().showModal();
}
