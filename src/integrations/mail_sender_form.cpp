#include "integrations/mail_sender_form.h"

// Placeholder until the sender is written.
void RegisterMailSenderForms() {}
