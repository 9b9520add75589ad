#include "shell/upgrade_form.h"

#include "session/main_module.h"
#include "session/session_upgrade.h"
#include "shell/login.h"
#include "shell/main_menu.h"

TDBUpgrade::TDBUpgrade() {
    setCaption("DBUpgrade");
    // Only the width is the design's: its height had no room for the page's title bar and squeezed the
    // bar to a line; the window takes the bar's own height.
    setWidth(458);
    setLayout(web::Layout::Column, 0, 12);
}

void TDBUpgrade::Show() {
    show();
}

void TDBUpgrade::Free() {
    close();
}

void TDBUpgrade::SetRange(int max) {
    Prog.setMax(max).setPosition(0);
}

void TDBUpgrade::StepIt() {
    Prog.setPosition(Prog.position() + 1);
    // The bar moves in the browser while the step goes on.
    web::session().flush();
}

namespace {

// The session's window, made only when a run shows it: a login that finds the database checked
// already, or without tables, leaves no window behind.
class WindowWhenShown : public TUpgradeProgress {
public:
    void Show() override { window().Show(); }
    void Free() override {
        if (auto* w = web::session().find<TDBUpgrade>()) w->Free();
    }
    void SetRange(int max) override { window().SetRange(max); }
    void StepIt() override { window().StepIt(); }

private:
    static TDBUpgrade& window() { return web::session().instance<TDBUpgrade>(); }
};

}  // namespace

bool UpgradeDatabaseWithForm(TUniMainModule& m, TUpgradeWhen when) {
    if (!m.Conn.Connected()) return false;
    WindowWhenShown progress;
    return UpgradeSessionDatabase(m, &progress, when);
}

void RegisterDatabaseUpgrade() {
    SetLoginUpgradeStep([](TUniMainModule& m) { UpgradeDatabaseWithForm(m, TUpgradeWhen::FirstLogin); });
    SetMenuOpener("Upgrade1", [] { UpgradeDatabaseWithForm(UniMainModule()); });
}

VW_CATALOGUE_FORM(TDBUpgrade, [] { web::session().instance<TDBUpgrade>().show(); });
