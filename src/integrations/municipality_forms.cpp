/*
 * Connects the municipality screens to the program: the catalogue entries and the two menu items
 * each get a small opener, so a form is built when its opener runs.
 */
#include "integrations/municipality_forms.h"

#include "integrations/municipality_history.h"
#include "integrations/municipality_sender.h"
#include "platform/web/catalogue.h"
#include "shell/main_menu.h"

VW_CATALOGUE_FORM(TListMunicipalitySender, [] { OpenMunicipalitySender(); });
VW_CATALOGUE_FORM(TAskForMonth, [] { AskForMonth({}, 2024, 12); });
VW_CATALOGUE_FORM(TMunicipalitySendHistoryList_, [] { OpenMunicipalityHistory(); });

void RegisterMunicipalityForms() {
    SetMenuOpener("MunicipalitySender1", [] { OpenMunicipalitySender(); });
    SetMenuOpener("MunicipalityHistory1", [] { OpenMunicipalityHistory(); });
}
