// Real to text in general format with 15 significant digits.
//
// The digits come from std::to_chars with a precision, which rounds the exact binary value to
// nearest with ties to even and never looks at the process locale.
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/rtl.h"

namespace platform::rtl {
namespace {

constexpr int kSignificantDigits = 15;

// Exponents from which on (and below which) a value is written with an exponent.
constexpr int kLargestFixedExponent = 14;
constexpr int kSmallestFixedExponent = -4;

// Appends the decimal digits of a non-negative exponent.
void AppendExponent(std::u16string& text, int exponent) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + exponent % 10));
    exponent /= 10;
  } while (exponent != 0);
  text += digits;
}

}  // namespace

std::u16string FloatToStr(double value) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  if (value == 0) return u"0";

  // "d.dddddddddddddde+XX": 15 digits rounded from the exact value, then the exponent.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                              std::chars_format::scientific, kSignificantDigits - 1);
  if (result.ec != std::errc()) return u"NAN";  // cannot happen: the buffer holds 22 characters
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  ++p;
  bool negativeExponent = *p++ == '-';
  int exponent = 0;
  for (; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (negativeExponent) exponent = -exponent;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const char16_t separator = DecimalSeparator();
  const int count = static_cast<int>(digits.size());
  std::u16string text;
  if (value < 0) text.push_back(u'-');
  // The digit at `index`, as a character of the text.
  auto digit = [&digits](int index) { return static_cast<char16_t>(digits[index]); };

  if (exponent > kLargestFixedExponent || exponent < kSmallestFixedExponent) {
    text.push_back(digit(0));
    if (count > 1) {
      text.push_back(separator);
      for (int i = 1; i < count; ++i) text.push_back(digit(i));
    }
    text.push_back(u'E');
    if (exponent < 0) text.push_back(u'-');
    AppendExponent(text, exponent < 0 ? -exponent : exponent);
  } else if (exponent < 0) {
    text += u"0";
    text.push_back(separator);
    text.append(static_cast<std::size_t>(-exponent - 1), u'0');
    for (int i = 0; i < count; ++i) text.push_back(digit(i));
  } else {
    // Integer digits (padded with zeros), then the fraction digits, if any.
    for (int i = 0; i <= exponent; ++i) text.push_back(i < count ? digit(i) : u'0');
    if (count > exponent + 1) {
      text.push_back(separator);
      for (int i = exponent + 1; i < count; ++i) text.push_back(digit(i));
    }
  }
  return text;
}

}  // namespace platform::rtl
