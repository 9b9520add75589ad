#pragma once

// Everything a form needs: controls, data sets, grids, forms, the session and its dialogs.
#include "platform/web/catalogue.h"
#include "platform/web/control.h"
#include "platform/web/controls.h"
#include "platform/web/dataset.h"
#include "platform/web/form.h"
#include "platform/web/grid.h"
#include "platform/web/session.h"
#include "platform/web/user_error.h"
