#include "integrations/municipality_forms.h"

// Placeholder until the municipality screens are written.
void RegisterMunicipalityForms() {}
