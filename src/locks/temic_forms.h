#pragma once

// The Temic encoder's card form.

// Fills the main menu's items mTemicHotelLock; called once at program start.
void RegisterTemicForms();
