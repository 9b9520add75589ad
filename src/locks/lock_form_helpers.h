/*
 * Stops a lock operation by throwing the no-permission error in two languages.
 */
#pragma once

#include "platform/web/user_error.h"

namespace locks {

[[noreturn]] inline void noRight() {
    throw web::UserError("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة");
}

}  // namespace locks
