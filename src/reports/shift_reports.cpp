#include "reports/shift_reports.h"

// Placeholders until the two report forms are written.
void OpenRep408() {}
void OpenRep409() {}
