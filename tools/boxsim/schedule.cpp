#include "schedule.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace boxsim {

namespace {

// The gap before byte `index` of a reply.
Clock::duration GapBefore(int index, const Timing& timing) {
  const bool applies = timing.gapOnce ? index == timing.gapFrom : index >= timing.gapFrom;
  return applies ? Clock::duration(timing.gap) : Clock::duration::zero();
}

}  // namespace

void ScheduleReply(std::deque<Outgoing>& out, const std::string& bytes, std::size_t commandBytes,
                   Clock::time_point arrival, const Timing& timing) {
  const Clock::duration perByte = timing.paced
                                      ? std::chrono::duration_cast<Clock::duration>(kByteTime)
                                      : Clock::duration::zero();
  // Paced, the command itself took its wire time, one byte time a byte, before the box could
  // start (the pseudo-terminal hands it over at once), and each byte of the reply reaches the
  // plug-in when its ten bits are through.
  Clock::time_point due = arrival + perByte * static_cast<Clock::rep>(commandBytes);
  if (!out.empty()) due = std::max(due, out.back().due);
  due += timing.delay;
  const int count = timing.hangUpAfter >= 0
                        ? std::min(timing.hangUpAfter, static_cast<int>(bytes.size()))
                        : static_cast<int>(bytes.size());
  for (int i = 0; i < count; ++i) {
    due += perByte + GapBefore(i, timing);
    out.push_back({due, bytes[i], false});
  }
  if (timing.hangUpAfter >= 0) out.push_back({due + perByte, 0, true});
}

void SleepUntil(Clock::time_point deadline) {
  const auto sinceEpoch = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
  timespec when{};
  when.tv_sec = static_cast<time_t>(seconds.count());
  when.tv_nsec = static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
  }
}

}  // namespace boxsim
