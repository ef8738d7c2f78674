// The run-time library's conversions against references of their own: text to real against the
// C library's correctly rounded strtold and strtod, text to integer against a plain reading of
// its form, FloatToStr against printf's rounding, and the round trips FloatToStr → TextToReal
// and IntToStr → TextToInteger.
//
// Input, in order (missing bytes read as zero):
//   1 byte   the decimal separator: bits 0-1 choose '.', ',', U+066B or U+00B7
//   8 bytes  a double for FloatToStr (its first 4 bytes also an integer for IntToStr)
//   4 bytes  the default that IntegerFromText gives back
//   the rest the text: one UTF-16 unit per byte (U+0000 to U+00FE), 0xFF standing for the
//            decimal separator
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ini.h"
#include "platform/rtl.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace rtl = platform::rtl;

constexpr char16_t kSeparators[] = {u'.', u',', u'\u066B', u'\u00B7'};

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The text of a real in the accepted form, rewritten for the C library ("-12.5E-3": sign,
// digits, '.', exponent), or nothing when the form is not the accepted one.
std::optional<std::string> RealForm(std::u16string_view text, char16_t separator) {
  text = text.substr(0, text.find(u'\0'));
  std::size_t i = 0;
  const std::size_t end = text.size();
  std::string out;
  while (i < end && text[i] == u' ') ++i;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') out.push_back('-');
    ++i;
  }
  bool digit = false;
  bool point = false;
  for (; i < end; ++i) {
    if (IsDigit(text[i])) {
      digit = true;
      out.push_back(static_cast<char>(text[i]));
    } else if (text[i] == separator && !point) {
      point = true;
      out.push_back('.');
    } else {
      break;
    }
  }
  if (!digit) return std::nullopt;
  if (i < end && (text[i] == u'E' || text[i] == u'e')) {
    out.push_back('E');
    ++i;
    if (i < end && (text[i] == u'+' || text[i] == u'-'))
      out.push_back(static_cast<char>(text[i++]));
    std::size_t first = i;
    for (; i < end && IsDigit(text[i]); ++i) out.push_back(static_cast<char>(text[i]));
    if (i == first) return std::nullopt;
  }
  while (i < end && text[i] == u' ') ++i;
  if (i != end) return std::nullopt;
  return out;
}

// What TextToReal must give: nothing for a text of another form or for a value that a double
// holds only as infinity, else the exact value rounded to long double.
std::optional<long double> ExpectedReal(std::u16string_view text, char16_t separator) {
  std::optional<std::string> form = RealForm(text, separator);
  if (!form) return std::nullopt;
  // strtod rounds the exact value to nearest, ties to even: infinity exactly from 2^1024 - 2^970.
  if (std::isinf(std::strtod(form->c_str(), nullptr))) return std::nullopt;
  return std::strtold(form->c_str(), nullptr);
}

// What TextToInteger must give, read the plain way.
std::optional<std::int32_t> ExpectedInteger(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  bool hex = i < text.size() && text[i] == u'$';
  if (hex) ++i;
  auto value = [hex](char16_t c) -> int {
    if (IsDigit(c)) return c - u'0';
    if (hex && c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  std::size_t first = i;
  while (i < text.size() && value(text[i]) >= 0) ++i;
  if (i == first || i != text.size()) return std::nullopt;
  std::size_t lead = first;
  while (lead + 1 < i && text[lead] == u'0') ++lead;
  if (i - lead > (hex ? 8u : 10u)) return std::nullopt;
  std::int64_t magnitude = 0;
  for (std::size_t k = lead; k < i; ++k) magnitude = magnitude * (hex ? 16 : 10) + value(text[k]);
  if (hex) {
    auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  if (magnitude > (negative ? 2147483648LL : 2147483647LL)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// FloatToStr's text, made from printf's 15 rounded digits.
std::u16string ExpectedFloatText(double value, char16_t separator) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  if (value == 0) return u"0";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());
  std::u16string text = value < 0 ? u"-" : u"";
  auto put = [&text](char c) { text.push_back(static_cast<char16_t>(c)); };
  if (exponent >= 15 || exponent < -4) {
    put(digits[0]);
    if (count > 1) text.push_back(separator);
    for (int k = 1; k < count; ++k) put(digits[k]);
    text += u"E";
    for (char c : std::to_string(exponent)) put(c);
  } else if (exponent < 0) {
    text += u"0";
    text.push_back(separator);
    text.append(static_cast<std::size_t>(-exponent - 1), u'0');
    for (char c : digits) put(c);
  } else {
    for (int k = 0; k <= exponent; ++k) put(k < count ? digits[k] : '0');
    if (count > exponent + 1) text.push_back(separator);
    for (int k = exponent + 1; k < count; ++k) put(digits[k]);
  }
  return text;
}

std::string ShowReal(long double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La (%.21Lg)", value, value);
  return buffer;
}

void CheckTextToReal(std::u16string_view text, char16_t separator) {
  std::optional<long double> got = rtl::TextToReal(text);
  std::optional<long double> want = ExpectedReal(text, separator);
  const std::string detail = "text=" + fuzz::Show(text);
  FUZZ_CHECK(got.has_value() == want.has_value(), detail);
  if (!got) return;
  FUZZ_CHECK(*got == *want && std::signbit(*got) == std::signbit(*want),
             detail + " got " + ShowReal(*got) + " want " + ShowReal(*want));
}

void CheckTextToInteger(std::u16string_view text, std::int32_t def) {
  std::optional<std::int32_t> got = rtl::TextToInteger(text);
  std::optional<std::int32_t> want = ExpectedInteger(text);
  const std::string detail = "text=" + fuzz::Show(text);
  FUZZ_CHECK(got == want, detail + " got " + (got ? std::to_string(*got) : "nothing"));

  // The settings file's reading: "0x" with at least one character after it is "$".
  std::u16string hexed(text);
  if (hexed.size() >= 3 && hexed[0] == u'0' && (hexed[1] == u'x' || hexed[1] == u'X')) {
    hexed.replace(0, 2, u"$");
  }
  FUZZ_CHECK(platform::ini::IntegerFromText(std::u16string(text), def) ==
                 ExpectedInteger(hexed).value_or(def),
             detail);
}

void CheckFloatToStr(double value, char16_t separator) {
  const std::u16string text = rtl::FloatToStr(value);
  char bits[40];
  std::snprintf(bits, sizeof bits, "%a", value);
  const std::string detail = std::string("value=") + bits + " text=" + fuzz::Show(text);
  FUZZ_CHECK(text == ExpectedFloatText(value, separator), detail);
  if (!std::isfinite(value)) return;

  std::optional<long double> back = rtl::TextToReal(text);
  // 15 digits rounded up may pass the largest double: such a text is refused, and only then.
  std::optional<std::string> form = RealForm(text, separator);
  FUZZ_CHECK(form.has_value(), detail);
  if (std::isinf(std::strtod(form->c_str(), nullptr))) {
    FUZZ_CHECK(!back && std::fabs(value) > 1.797693134862315e308, detail);
    return;
  }
  FUZZ_CHECK(back.has_value(), detail);
  // Equal to 15 significant digits: within half a unit of the 15th digit.
  const long double v = value;
  FUZZ_CHECK(std::fabs(*back - v) <= 5.0001e-15L * std::fabs(v),
             detail + " back " + ShowReal(*back));
  // Both zeros are written "0".
  FUZZ_CHECK(v == 0 ? !std::signbit(*back) : std::signbit(*back) == std::signbit(v), detail);
  FUZZ_CHECK(rtl::FloatToStr(static_cast<double>(*back)) == text,
             detail + " back " + ShowReal(*back));
}

void CheckIntToStr(std::int32_t value) {
  const std::u16string text = rtl::IntToStr(value);
  const std::string decimal = std::to_string(value);
  FUZZ_CHECK(text == std::u16string(decimal.begin(), decimal.end()), decimal);
  FUZZ_CHECK(rtl::TextToInteger(text) == value, decimal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in(data, size);
  const char16_t separator = kSeparators[in.Byte() & 3];
  rtl::SetDecimalSeparator(separator);
  const double value = in.Value<double>();
  std::int32_t integer = 0;
  std::memcpy(&integer, &value, sizeof integer);
  const auto def = in.Value<std::int32_t>();
  std::u16string text;
  for (unsigned char c : in.Rest()) text.push_back(c == 0xFF ? separator : char16_t{c});

  CheckTextToReal(text, separator);
  CheckTextToInteger(text, def);
  CheckFloatToStr(value, separator);
  CheckIntToStr(integer);
  return 0;
}
