// When each byte of a reply goes out: pacing at 9600 baud, the delay, the gaps, the hang-up.
#pragma once

#include <chrono>
#include <deque>
#include <string>

namespace boxsim {

using Clock = std::chrono::steady_clock;

// One byte on the wire at 9600 baud, 8N1: ten bits.
inline constexpr std::chrono::nanoseconds kByteTime{1'041'667};

// How a reply is spread out in time.
struct Timing {
  bool paced = false;                  // a byte reaches the other end every kByteTime, the first
                                       // one byte time after the command's own wire time
  std::chrono::milliseconds delay{0};  // before the first byte
  std::chrono::milliseconds gap{0};    // before bytes from gapFrom on (0 is the first byte)
  int gapFrom = 1;
  bool gapOnce = false;  // the gap goes before byte gapFrom only
  int hangUpAfter = -1;  // send this many bytes, then hang up; -1 for no hang-up
};

// A byte due at a time, or the hang-up of the line when `hangUp`.
struct Outgoing {
  Clock::time_point due;
  char byte = 0;
  bool hangUp = false;
};

// Appends the bytes of a reply to a command of `commandBytes` bytes that arrived at `arrival`.
// A reply starts no earlier than the last byte already waiting in `out`, so replies never mix.
void ScheduleReply(std::deque<Outgoing>& out, const std::string& bytes, std::size_t commandBytes,
                   Clock::time_point arrival, const Timing& timing);

// Sleeps until `deadline` on the monotonic clock, with no drift from earlier sleeps.
void SleepUntil(Clock::time_point deadline);

}  // namespace boxsim
