#pragma once

// The bulk e-mail and SMS sender to the hotel's guests.

// Fills the main menu's "(Mail - SMS) Sender " item; called once at program start.
void RegisterMailSenderForms();
