// The bytes the box sends: the position answer and the replies to a resolution command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace boxsim {

// Smallest and largest counts six characters can hold.
inline constexpr std::int64_t kMinCount = -99999;
inline constexpr std::int64_t kMaxCount = 999999;

// Six characters of a count: "001024" for 1024, "-02048" for -2048. A count outside
// kMinCount..kMaxCount is clamped to the nearer end.
std::string FormatCount(std::int64_t count);

// The line ends a box may send after its 13-byte position answer.
inline constexpr char kNoLineEnd[] = "";
inline constexpr char kCr[] = "\r";
inline constexpr char kCrLf[] = "\r\n";

// The line end named "none", "cr" or "crlf"; nothing for any other name.
std::optional<std::string> LineEndNamed(const std::string& name);

// The position answer: RA, the separator, DEC (13 bytes), then `lineEnd`.
std::string PositionAnswer(std::int64_t ra, std::int64_t dec, char separator,
                           const std::string& lineEnd);

// How the box answers a resolution command.
enum class InitReply {
  kAck,       // "R", what a working box sends
  kLowerAck,  // "r"
  kNak,       // "N"
  kNone,      // nothing at all
  kMore,      // "R" followed by more bytes
};

// What follows the "R" of kMore when no other bytes are given.
inline constexpr char kDefaultInitExtra[] = "\r\n";

// The bytes of a reply to a resolution command; `extra` (kDefaultInitExtra when empty)
// follows the "R" of kMore.
std::string InitReplyBytes(InitReply reply, const std::string& extra);

}  // namespace boxsim
