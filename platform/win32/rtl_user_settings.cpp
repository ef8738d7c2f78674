// The decimal separator of the user's regional settings.
#include <windows.h>

#include "platform/rtl.h"

namespace platform::rtl {

void LoadDecimalSeparatorFromUserSettings() {
  // LOCALE_SDECIMAL holds at most three characters and the terminating zero.
  wchar_t text[4] = {};
  int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4);
  if (length > 1 && text[0] != L'\0') SetDecimalSeparator(static_cast<char16_t>(text[0]));
}

}  // namespace platform::rtl
