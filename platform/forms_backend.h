// What each back end of platform/forms provides beneath the shared code of forms.cpp.
#pragma once

#include "platform/forms.h"

namespace platform::forms::backend {

// The back end's modal display: shows `form` until it is closed, and gives the result.
int RunModalWindow(Form& form);

}  // namespace platform::forms::backend
