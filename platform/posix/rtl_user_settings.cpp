// The decimal separator of the user's settings: this build has no such setting and keeps '.'.
#include "platform/rtl.h"

namespace platform::rtl {

// The process locale is deliberately not consulted: the plug-in's texts do not follow it.
void LoadDecimalSeparatorFromUserSettings() {
  SetDecimalSeparator(u'.');
}

}  // namespace platform::rtl
