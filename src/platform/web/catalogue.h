#pragma once

// The catalogue of forms that cannot be reached from the main menu on their own: editors that an
// Add or Edit button opens, pickers, question forms, progress windows. Each registers, in its own
// .cpp, how to open it in a neutral state (a new record, an empty pick list):
//
//     VW_CATALOGUE_FORM(TUniTuniEdit, [] { OpenUnitEdit("", 0, {}); });
//
// The catalogue exists so that the browser layout test reaches every form without knowing the road
// to it. It is off unless the server program is started with --form-catalogue; then the main menu
// offers it to administrators, and its window (class "FormCatalogue") holds one button per form,
// named by the form's class. A click closes the catalogue and opens that form.

#include <functional>
#include <string>
#include <vector>

namespace web {

using CatalogueOpener = std::function<void()>;

// Registers a form under its class name (the name the browser sees as data-form); a later
// registration of the same name replaces the earlier one. Returns true, for the macro below.
bool registerCatalogueForm(std::string className, CatalogueOpener open);
// The registered class names, sorted.
std::vector<std::string> catalogueForms();
// Opens the form registered under the name; false when there is none.
bool openCatalogueForm(const std::string& className);

// Off by default; the server program turns it on for a run.
void setCatalogueEnabled(bool on);
bool catalogueEnabled();
// Shows the catalogue window in the current session. The caller checks the user's right.
void showCatalogue();

}  // namespace web

#define VW_CATALOGUE_CONCAT2(a, b) a##b
#define VW_CATALOGUE_CONCAT(a, b) VW_CATALOGUE_CONCAT2(a, b)
// One line at file scope of the form's .cpp; the opener runs on the session's thread.
#define VW_CATALOGUE_FORM(FormClass, ...)                                             \
    [[maybe_unused]] static const bool VW_CATALOGUE_CONCAT(vwCatalogue_, FormClass) = \
        ::web::registerCatalogueForm(#FormClass, __VA_ARGS__)
