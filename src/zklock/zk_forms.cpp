#include "zklock/zk_forms.h"

// Placeholder until the form is written.
void RegisterZkForms() {}
