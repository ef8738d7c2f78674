// Headless modal display: there is no screen, so without an observer stand-in (SetModalStandIn)
// nobody can act on the form, and it closes at once as from the title bar.
#include <iostream>

#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/rtl.h"

namespace platform::forms::backend {

int RunModalWindow(Form& form) {
  std::cerr << "[form] " << rtl::ToUtf8(form.Caption()) << ": no observer, closed" << std::endl;
  form.RequestClose(kResultCancel);
  return kResultCancel;
}

}  // namespace platform::forms::backend
