// Text to a real, correctly rounded to the 64-bit significand of long double.
//
// The method is exact and the same on both builds: the digits become an integer D and a decimal
// exponent E (the value is D·10^E); the quotient of two big integers, scaled by a power of two so
// that it has exactly as many bits as the significand takes, gives the significand, and the
// remainder against half the divisor decides the rounding (to nearest, ties to even). The only
// floating-point step is std::ldexp of the rounded significand, which is exact. (The standard
// library's from_chars for long double goes through double on MinGW, and strtold follows the
// process locale, so neither serves here.)
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl.h"

namespace platform::rtl {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double is the x87 extended type on both builds");

// Significant digits kept; more than the 11,520 or so that the exact value of any halfway point
// between two neighbouring long doubles needs, so cutting there and marking the rest with a
// final 1 cannot change the rounding.
constexpr std::size_t kKeptDigits = 12000;

// Leading-digit exponents from which on a value surely exceeds the largest value a double holds
// (10^309), and texts whose value is surely below half the smallest subnormal (10^-4952).
constexpr long long kOverflowDecimalExponent = 309;
constexpr long long kZeroDecimalExponent = -4952;

// Binary exponents of the smallest normal long double and of its subnormal unit.
constexpr long long kSmallestNormalExponent = -16382;
constexpr long long kSubnormalUnitExponent = -16445;

// 2^1024 - 2^970, halfway between the largest double and 2^1024: a double holds a value from
// here on only as infinity.
constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p+1023L;

// A cap on the exponent written in a text, far beyond every limit above, so that sums stay small.
constexpr long long kExponentCap = 1'000'000'000'000LL;

// A natural number of any size, in 32-bit limbs, least significant first, without leading zeros.
class Natural {
 public:
  // The number written in decimal `digits` ('0' to '9').
  static Natural FromDigits(const std::string& digits) {
    Natural n;
    std::size_t i = 0;
    // A first chunk of the leftover length, then chunks of nine digits.
    std::size_t chunk = digits.size() % 9 == 0 ? 9 : digits.size() % 9;
    while (i < digits.size()) {
      std::uint32_t value = 0;
      std::uint32_t scale = 1;
      for (std::size_t k = 0; k < chunk; ++k, ++i) {
        value = value * 10 + static_cast<std::uint32_t>(digits[i] - '0');
        scale *= 10;
      }
      n.MultiplyAdd(scale, value);
      chunk = 9;
    }
    return n;
  }

  // 10^exponent, exponent >= 0.
  static Natural PowerOfTen(long long exponent) {
    Natural n;
    n.limbs_.push_back(1);
    for (; exponent >= 9; exponent -= 9) n.MultiplyAdd(1'000'000'000u, 0);
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 10;
    n.MultiplyAdd(rest, 0);
    return n;
  }

  // *this = *this · factor + addend.
  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (auto& limb : limbs_) {
      std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  // *this = *this · 2^bits.
  void ShiftLeft(std::size_t bits) {
    if (limbs_.empty()) return;
    std::size_t whole = bits / 32;
    unsigned part = static_cast<unsigned>(bits % 32);
    if (part != 0) {
      std::uint32_t carry = 0;
      for (auto& limb : limbs_) {
        std::uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), whole, 0u);
  }

  // *this = *this / 2, for an even number.
  void HalveEven() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << 31 : 0u;
      limbs_[i] = (limbs_[i] >> 1) | high;
    }
    Trim();
  }

  // The number of bits up to the highest one; 0 for zero.
  std::size_t BitLength() const {
    if (limbs_.empty()) return 0;
    std::size_t bits = (limbs_.size() - 1) * 32;
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  // -1, 0 or 1 as *this is below, equal to or above `other`.
  int Compare(const Natural& other) const {
    if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size() ? -1 : 1;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

  // *this = *this - other, for other <= *this.
  void Subtract(const Natural& other) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t take =
          static_cast<std::uint64_t>(i < other.limbs_.size() ? other.limbs_[i] : 0u) + borrow;
      borrow = limbs_[i] < take ? 1u : 0u;
      limbs_[i] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(limbs_[i]) +
                                             (static_cast<std::uint64_t>(borrow) << 32) - take);
    }
    Trim();
  }

 private:
  // Drops leading zero limbs.
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

// A quotient below 2^64 and where its remainder stands against half the divisor.
struct Quotient {
  std::uint64_t value;
  int remainderVsHalf;  // -1 below, 0 exactly half, 1 above
};

// floor(a / b) for a < b·2^bits (bits <= 64), by shift and subtract.
Quotient Divide(Natural a, const Natural& b, int bits) {
  Natural step = b;
  step.ShiftLeft(static_cast<std::size_t>(bits));
  std::uint64_t value = 0;
  for (int i = bits - 1; i >= 0; --i) {
    step.HalveEven();
    if (a.Compare(step) >= 0) {
      a.Subtract(step);
      value |= std::uint64_t{1} << i;
    }
  }
  a.ShiftLeft(1);
  return {value, a.Compare(b)};
}

// a = n·2^shift and b = p, or a = n and b = p·2^-shift for a negative shift.
void Scale(const Natural& n, const Natural& p, long long shift, Natural& a, Natural& b) {
  a = n;
  b = p;
  if (shift >= 0) {
    a.ShiftLeft(static_cast<std::size_t>(shift));
  } else {
    b.ShiftLeft(static_cast<std::size_t>(-shift));
  }
}

// n / p (both above zero) rounded to the nearest long double, ties to even; it may be subnormal
// or zero, and is finite for every value below 10^309.
long double RoundQuotient(const Natural& n, const Natural& p) {
  // The shift s that puts n·2^s / p in [2^63, 2^64): the estimate is right or one too large.
  long long shift =
      64 + static_cast<long long>(p.BitLength()) - static_cast<long long>(n.BitLength());
  Natural a, b;
  Scale(n, p, shift, a, b);
  Natural limit = b;
  limit.ShiftLeft(64);
  if (a.Compare(limit) >= 0) --shift;

  // Below the smallest normal, the significand has fewer bits: those down to the subnormal unit.
  int bits = 64;
  long long leading = 63 - shift;
  if (leading < kSmallestNormalExponent) {
    long long precision = leading - kSubnormalUnitExponent + 1;
    if (precision < 0) return 0.0L;  // below half the unit
    bits = static_cast<int>(precision);
    shift -= 64 - bits;
  }
  Scale(n, p, shift, a, b);
  Quotient q = Divide(a, b, bits);

  std::uint64_t significand = q.value;
  long long exponent = -shift;
  if (q.remainderVsHalf > 0 || (q.remainderVsHalf == 0 && (significand & 1) != 0)) {
    if (significand == std::numeric_limits<std::uint64_t>::max()) {
      significand = std::uint64_t{1} << 63;
      ++exponent;
    } else {
      ++significand;
    }
  }
  // Exact: the significand has at most 64 bits and the result is representable.
  return std::ldexp(static_cast<long double>(significand), static_cast<int>(exponent));
}

// The digits of a real in text, as D·10^E, and its sign.
struct DecimalReal {
  bool negative = false;
  std::string digits;  // D without leading zeros; empty for zero
  long long exponent = 0;
};

// Reads `text` (already cut at its first U+0000) as a real in the accepted form.
std::optional<DecimalReal> Parse(std::u16string_view text, char16_t separator) {
  DecimalReal real;
  std::size_t i = 0;
  const std::size_t end = text.size();
  while (i < end && text[i] == u' ') ++i;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) real.negative = text[i++] == u'-';

  bool anyDigit = false;
  bool seenSeparator = false;
  long long fractionDigits = 0;
  for (; i < end; ++i) {
    char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      anyDigit = true;
      if (seenSeparator && fractionDigits < kExponentCap) ++fractionDigits;
      if (c != u'0' || !real.digits.empty()) real.digits.push_back(static_cast<char>(c));
    } else if (c == separator && !seenSeparator) {
      seenSeparator = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;

  long long written = 0;
  if (i < end && (text[i] == u'E' || text[i] == u'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) negativeExponent = text[i++] == u'-';
    std::size_t first = i;
    for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      if (written < kExponentCap) written = written * 10 + (text[i] - u'0');
    }
    if (i == first) return std::nullopt;
    if (negativeExponent) written = -written;
  }
  while (i < end && text[i] == u' ') ++i;
  if (i != end) return std::nullopt;

  // Only digits before the first nonzero one were dropped: D·10^E is the value.
  real.exponent = written - fractionDigits;
  while (!real.digits.empty() && real.digits.back() == '0') {
    real.digits.pop_back();
    ++real.exponent;
  }
  if (real.digits.size() > kKeptDigits) {
    // The last digit is not zero: the dropped part is not, and a final 1 says so.
    real.exponent += static_cast<long long>(real.digits.size() - kKeptDigits) - 1;
    real.digits.resize(kKeptDigits);
    real.digits.push_back('1');
  }
  return real;
}

}  // namespace

std::optional<long double> TextToReal(std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  auto real = Parse(text, DecimalSeparator());
  if (!real) return std::nullopt;
  const long double sign = real->negative ? -1.0L : 1.0L;
  if (real->digits.empty()) return sign * 0.0L;

  const long long count = static_cast<long long>(real->digits.size());
  if (count - 1 + real->exponent >= kOverflowDecimalExponent) return std::nullopt;
  if (count + real->exponent <= kZeroDecimalExponent) return sign * 0.0L;

  // A positive exponent is below 309 here: its zeros go after the digits.
  std::string digits = real->digits;
  if (real->exponent > 0) digits.append(static_cast<std::size_t>(real->exponent), '0');
  Natural n = Natural::FromDigits(digits);
  Natural p = Natural::PowerOfTen(real->exponent < 0 ? -real->exponent : 0);
  long double magnitude = RoundQuotient(n, p);
  if (magnitude >= kDoubleOverflow) return std::nullopt;
  return sign * magnitude;
}

}  // namespace platform::rtl
