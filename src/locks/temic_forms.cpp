#include "locks/temic_forms.h"

// Placeholder until the forms are written.
void RegisterTemicForms() {}
