#pragma once

// The reservation form's openers. The callback gets the saved row's unit id after every save.

#include <functional>
#include <string>

#include "platform/db/currency.h"
#include "platform/db/variant.h"

using TResSavedCallback = std::function<void(const db::Variant& unitId)>;

// A reservation of the unit: TransId 0 opens a new one, otherwise the reservation to edit.
void OpenResEdit(const std::string& UnitId, TResSavedCallback Callback, db::Currency TransId);
// The same form over the backup (over-booking) reservations.
void OpenResBackupEdit(const std::string& UnitId, TResSavedCallback Callback, db::Currency TransId);
