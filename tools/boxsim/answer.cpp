/*
 * Builds reply bytes from plain arguments and keeps no state: a position answer is two fixed-width
 * counts around a separator, and a resolution reply is chosen by its enum value.
 */
#include "answer.h"

#include <algorithm>
#include <cstdio>

namespace boxsim {

std::string FormatCount(std::int64_t count) {
  // Clamping keeps the width at six, so 1234567 gives "999999" and PositionAnswer stays at 6 + 1 +
  // 6 bytes before the line end. It also keeps the negation below from overflowing.
  const long long clamped = std::clamp(count, kMinCount, kMaxCount);
  char text[16];
  if (clamped < 0) {
    std::snprintf(text, sizeof text, "-%05lld", -clamped);
  } else {
    std::snprintf(text, sizeof text, "%06lld", clamped);
  }
  return text;
}

std::optional<std::string> LineEndNamed(const std::string& name) {
  if (name == "none") return kNoLineEnd;
  if (name == "cr") return kCr;
  if (name == "crlf") return kCrLf;
  return std::nullopt;
}

std::string PositionAnswer(std::int64_t ra, std::int64_t dec, char separator,
                           const std::string& lineEnd) {
  std::string answer = FormatCount(ra);
  answer += separator;
  answer += FormatCount(dec);
  answer += lineEnd;
  return answer;
}

std::string InitReplyBytes(InitReply reply, const std::string& extra) {
  switch (reply) {
    case InitReply::kAck:
      return "R";
    case InitReply::kLowerAck:
      return "r";
    case InitReply::kNak:
      return "N";
    case InitReply::kNone:
      return "";
    case InitReply::kMore:
      return "R" + (extra.empty() ? std::string(kDefaultInitExtra) : extra);
  }
  return "";
}

}  // namespace boxsim
