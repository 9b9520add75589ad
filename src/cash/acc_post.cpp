#include "cash/acc_post.h"

void RegisterAccPostForms() {}
