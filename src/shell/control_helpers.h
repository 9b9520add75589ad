#pragma once

// Small control helpers of the shell's forms: the Ok and Cancel buttons of a dialog and the whole
// number of a digits edit.

#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/web/web.h"

namespace shell {

inline void styleDialogButtons(web::Panel& buttons, web::Button& ok, web::Button& cancel) {
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    ok.setCaption(web::tr("Ok", "موافق")).setDefault(true).setWidth(96);
    cancel.setCaption(web::tr("Cancel", "إهمال")).setCancel(true).setModalResult(web::mrCancel).setWidth(96);
}

// A whole number of a digits edit; empty is 0.
inline int wholeNumber(const web::Edit& e) {
    return VarAsIntSafe(db::Variant(Trim(e.text())));
}

}  // namespace shell
