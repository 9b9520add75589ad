#pragma once

// The about box of the main page's menu: the product's name and the program's version.

#include "platform/web/web.h"

class TAppAbout : public web::Form {
public:
    TAppAbout();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PBody = add<web::Panel>("PBody");
    web::Panel& PLogo = PBody.add<web::Panel>("PLogo");
    web::Image& Logo = PLogo.add<web::Image>("Logo");
    web::Panel& PInfo = PBody.add<web::Panel>("PInfo");
    web::Label& xappName = PInfo.add<web::Label>("xappName");
    web::Label& Info1 = PInfo.add<web::Label>("Info1");
    web::Label& LVer = PInfo.add<web::Label>("LVer");
    web::Label& Info2 = PInfo.add<web::Label>("Info2");
    web::Label& xRegExp = PInfo.add<web::Label>("xRegExp");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
};

// The session's about box, not shown yet (the menu shows it modally).
TAppAbout& ShowAbout();
// The menu's item: the about box, shown modally.
void OpenAbout();
