// Shared pieces of the fuzz targets: a check that stops the run with a message, and a reader
// that takes the fuzzer's bytes in order and gives zeros once they run out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz {

// Stops the run: libFuzzer keeps the input that got here as a crash.
[[noreturn]] inline void Fail(const char* file, int line, const char* what,
                              const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// Printable form of bytes or UTF-16 units for the failure messages.
inline std::string Show(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

inline std::string Show(std::u16string_view units) {
  std::string out = "u\"";
  for (char16_t c : units) {
    if (c >= 0x20 && c < 0x7F && c != u'\\' && c != u'"') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out + "\"";
}

// The fuzzer's bytes, taken from the front; past the end every byte reads as zero.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  // Up to `count` bytes (fewer when the input ends).
  std::string Bytes(std::size_t count) {
    std::size_t n = count < Left() ? count : Left();
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }

  std::string Rest() { return Bytes(Left()); }

  // A little-endian value of T's size, the missing bytes zero.
  template <typename T>
  T Value() {
    unsigned char raw[sizeof(T)] = {};
    for (auto& b : raw) b = Byte();
    T value;
    std::memcpy(&value, raw, sizeof value);
    return value;
  }

  std::size_t Left() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz

#define FUZZ_CHECK(condition, detail)                                         \
  do {                                                                        \
    if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)
