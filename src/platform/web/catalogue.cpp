/*
 * Keeps a process-wide map from a form's class name to the function that opens it, together with a
 * window that offers the registered forms as buttons. Form libraries fill the map during static
 * initialisation; FormCatalogue reads the names when it is built and goes through
 * openCatalogueForm() on a click. One mutex guards the map, while the on/off switch is a separate
 * atomic. showCatalogue() does not look at that switch, so its caller has to.
 */
#include "platform/web/catalogue.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/web/web.h"

namespace web {

namespace {

// Registrations run during static initialisation of the form libraries, before main().
std::mutex& registryMutex() {
    // Built on the first call, so a registration from another library's static initialiser finds
    // it ready whatever the order of initialisation.
    static std::mutex m;
    return m;
}

std::map<std::string, CatalogueOpener>& registry() {
    static std::map<std::string, CatalogueOpener> forms;
    return forms;
}

std::atomic<bool> enabled{false};

CatalogueOpener openerOf(const std::string& className) {
    std::lock_guard lk(registryMutex());
    auto it = registry().find(className);
    // Returns a copy, so the opener runs after the lock is released; an opener that came back to
    // the registry under this non-recursive mutex would deadlock.
    return it == registry().end() ? CatalogueOpener{} : it->second;
}

class FormCatalogue : public Form {
public:
    Label& lblHint = add<Label>("lblHint");
    Panel& PForms = add<Panel>("PForms");
    Panel& buttons = add<Panel>("buttons");
    Button& btnClose = buttons.add<Button>("btnClose");

    FormCatalogue() {
        setClassName("FormCatalogue");
        setCaption(tr("Form catalogue", "فهرس النماذج"));
        setSize(760, 520);
        setLayout(Layout::Column, 10);
        lblHint
            .setCaption(tr("Opens each form on its own, for checking its layout.", "يفتح كل نموذج بمفرده لفحص تخطيطه."))
            .setStyleClass("muted")
            .setWordWrap(true);
        PForms.setLayout(Layout::Wrap, 6).setFlex(1).setScroll(true);
        for (const std::string& name : catalogueForms()) {
            Button& b = PForms.add<Button>(name, name);
            // The name is captured by copy, because the list it comes from is gone when the loop
            // ends.
            b.onClick = [this, name] {
                close(mrOk);
                openCatalogueForm(name);
            };
        }
        buttons.setLayout(Layout::Row, 8).setAlign("right");
        btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setModalResult(mrCancel);
    }
};

}  // namespace

bool registerCatalogueForm(std::string className, CatalogueOpener open) {
    std::lock_guard lk(registryMutex());
    registry()[std::move(className)] = std::move(open);
    return true;
}

std::vector<std::string> catalogueForms() {
    std::lock_guard lk(registryMutex());
    std::vector<std::string> names;
    // std::map iterates in key order, which is what makes the result sorted.
    for (const auto& [name, open] : registry()) names.push_back(name);
    return names;
}

bool openCatalogueForm(const std::string& className) {
    CatalogueOpener open = openerOf(className);
    if (!open) return false;
    open();
    return true;
}

void setCatalogueEnabled(bool on) {
    enabled = on;
}

bool catalogueEnabled() {
    return enabled;
}

void showCatalogue() {
    create<FormCatalogue>().showModal();
}

}  // namespace web
