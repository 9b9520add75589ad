#include "shell/about_box.h"

TAppAbout::TAppAbout() {}
TAppAbout& ShowAbout() {
    return web::session().instance<TAppAbout>();
}
void OpenAbout() {
    ShowAbout().showModal();
}
