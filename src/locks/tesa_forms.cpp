#include "locks/tesa_forms.h"

// Placeholder until the forms are written.
void RegisterTesaForms() {}
