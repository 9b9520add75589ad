/*
 * Ties three main-page menu keys to the lists they open; each list is opened only when its opener
 * runs.
 */
#include "checkout/checkout_lists.h"

#include "checkout/checkedout_dues.h"
#include "checkout/insurance_invoices.h"
#include "checkout/units_due_out.h"
#include "shell/main_menu.h"

void RegisterCheckedOutLists() {
    SetMenuOpener("mInsuranceDues", [] { OpenListInsuranceInvoices(); });
    SetMenuOpener("mPayCheckedoutDues", [] { OpenPayCheckedoutDues(); });
    SetMenuOpener("btCheckOut", [] { OpenRep480(); });
}
