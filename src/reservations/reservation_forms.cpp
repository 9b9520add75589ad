#include "reservations/reservation_forms.h"

void RegisterReservationForms() {}
