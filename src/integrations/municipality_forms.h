#pragma once

// The municipality's monthly lists of checked-out invoices and the log of what was sent to it.

// Fills the main menu's "Municipality  Sender" and "Municipality  History" items; called once at
// program start.
void RegisterMunicipalityForms();
