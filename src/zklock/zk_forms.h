#pragma once

// The ZK encoder's card form.

// Fills the main menu's item mZkNewCard; called once at program start.
void RegisterZkForms();
