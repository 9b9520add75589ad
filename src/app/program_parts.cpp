/*
 * Joins the feature folders at a single point: one function hands the shell its user log print,
 * then runs the registration calls one after another, from the hotel list to the lock forms, and
 * keeps no state of its own.
 */
#include "app/program_parts.h"

#include "board/housekeeping.h"
#include "board/master_layout.h"
#include "board/rent_form.h"
#include "cash/cash_forms.h"
#include "checkout/checkout_forms.h"
#include "integrations/mail_sender_form.h"
#include "integrations/municipality_forms.h"
#include "integrations/tourism_sender.h"
#include "locks/temic_forms.h"
#include "locks/tesa_forms.h"
#include "reports/report_catalogue.h"
#include "reports/user_log_print.h"
#include "reservations/reservation_forms.h"
#include "shell/hotels_form.h"
#include "shell/upgrade_form.h"
#include "shell/user_admin.h"
#include "zklock/zk_forms.h"

void RegisterProgramParts() {
    // The shell is built before the reports library, so the prints it offers are handed to it here.
    SetUserLogPrinter(PrintUserLog);
    // No call from here on takes an argument or has a result checked, so an exception thrown by
    // one would leave those below it unregistered.
    RegisterHotelList();
    RegisterDatabaseUpgrade();
    RegisterHouseKeeping();
    RegisterRoomBoard();
    RegisterTourismSender();
    RegisterRentForms();
    RegisterCashForms();
    RegisterReservationForms();
    RegisterCheckOutForms();
    RegisterReportForms();
    RegisterMailSenderForms();
    RegisterMunicipalityForms();
    RegisterTesaForms();
    RegisterTemicForms();
    RegisterZkForms();
}
