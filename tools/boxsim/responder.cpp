// The responder thread of a Box: it waits for input or for the next byte due, and acts.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "box_impl.h"

namespace boxsim {

namespace {

// Below this much waiting, the responder sleeps to the exact deadline instead of polling.
constexpr auto kFineWait = std::chrono::milliseconds(2);
// How long the responder waits to try again a write to a full line, or a hang-up.
constexpr auto kRetry = std::chrono::milliseconds(1);
// A hang-up loses what the reader has not read yet, and the bytes written last may not even
// be readable yet: it waits this long after the last write, then until the bytes are read ...
constexpr auto kHangUpSettle = std::chrono::milliseconds(20);
// ... but no longer than this.
constexpr auto kHangUpWait = std::chrono::milliseconds(500);
// Most flood bytes written at once, after a long stall.
constexpr std::uint64_t kMaxFloodBurst = 4096;

// The poll time-out, in milliseconds, that wakes up shortly before `deadline`.
int PollTimeout(std::optional<Clock::time_point> deadline, Clock::time_point now) {
  if (!deadline) return -1;
  const auto left = *deadline - now;
  if (left <= kFineWait) return 0;
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(left - kFineWait / 2).count());
}

// Empties the wake-up pipe.
void Drain(int fd) {
  char sink[64];
  while (read(fd, sink, sizeof sink) > 0) {
  }
}

}  // namespace

void Box::Impl::Run() {
  std::unique_lock lock(mutex);
  while (!stopping) {
    try {
      const auto now = Clock::now();
      WriteDue(now);
      FloodDue(now);
    } catch (const std::exception& error) {
      // A new line could not be opened after a hang-up: the device stays gone.
      std::fprintf(stderr, "boxsim: %s\n", error.what());
      DropLine();
    }
    const auto deadline = NextDeadline();
    const int master = pty ? pty->master() : -1;
    const int timeout = PollTimeout(deadline, Clock::now());
    lock.unlock();

    pollfd fds[2] = {{wakeRead, POLLIN, 0}, {master, POLLIN, 0}};
    const int ready = poll(fds, master >= 0 ? 2 : 1, timeout);
    if (ready == 0 && deadline) SleepUntil(*deadline);

    lock.lock();
    if (fds[0].revents != 0) Drain(wakeRead);
    if (master >= 0 && (fds[1].revents & POLLIN) && pty && pty->master() == master) {
      ReadInput(Clock::now());
    }
  }
}

void Box::Impl::ReadInput(Clock::time_point arrival) {
  char buffer[256];
  for (;;) {
    const ssize_t n = read(pty->master(), buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      received += buffer[i];
      if (auto command = framer.Push(buffer[i])) Handle(*command, arrival);
    }
  }
}

void Box::Impl::Handle(const Command& command, Clock::time_point arrival) {
  commands.push_back(command.text);
  if (!out.empty()) stats.interleaved = true;
  std::string reply;
  if (!settings.silent) {
    if (command.kind == Command::Kind::kQuery) {
      reply = script.NextAnswer(settings.separator, settings.lineEnd);
      ++stats.queries;
    } else {
      if (settings.echoInit) reply = command.text;
      reply += InitReplyBytes(settings.initReply, settings.initExtra);
      ++stats.inits;
    }
  }
  Timing timing = settings.timing;
  timing.hangUpAfter = hangUpAfter;
  hangUpAfter = -1;
  ScheduleReply(out, reply, command.text.size(), arrival, timing);
}

void Box::Impl::WriteDue(Clock::time_point now) {
  if (retryAt && *retryAt > now) return;
  retryAt.reset();
  while (!out.empty() && out.front().due <= now) {
    if (out.front().hangUp) {
      const bool unread = now < lastWrite + kHangUpSettle || pty->Unread() > 0;
      if (unread && now < out.front().due + kHangUpWait) {
        retryAt = now + kRetry;
      } else {
        NewLine();
      }
      return;
    }
    char buffer[256];
    std::size_t count = 0;
    for (auto it = out.begin();
         it != out.end() && it->due <= now && !it->hangUp && count < sizeof buffer; ++it) {
      buffer[count++] = it->byte;
    }
    const ssize_t n = write(pty->master(), buffer, count);
    const std::size_t written = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (written > 0) lastWrite = now;
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
    if (written < count) {
      retryAt = now + kRetry;
      return;
    }
  }
}

void Box::Impl::FloodDue(Clock::time_point now) {
  if (!settings.flood || !pty) return;
  const auto due = static_cast<std::uint64_t>((now - floodStart) / kByteTime);
  if (due <= floodSent) return;
  const std::uint64_t count = std::min(due - floodSent, kMaxFloodBurst);
  const std::string pattern = settings.floodPattern.empty()
                                  ? PositionAnswer(script.Counts().first, script.Counts().second,
                                                   settings.separator, settings.lineEnd)
                                  : settings.floodPattern;
  std::string bytes;
  bytes.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) bytes += pattern[(floodSent + i) % pattern.size()];
  // What the line cannot take now is lost, as on a wire that no one reads.
  [[maybe_unused]] const ssize_t n = write(pty->master(), bytes.data(), bytes.size());
  floodSent = due;
}

std::optional<Clock::time_point> Box::Impl::NextDeadline() const {
  std::optional<Clock::time_point> next;
  if (!out.empty()) next = retryAt ? std::max(*retryAt, out.front().due) : out.front().due;
  if (settings.flood && pty) {
    const auto floodNext =
        floodStart + std::chrono::duration_cast<Clock::duration>(kByteTime * (floodSent + 1));
    next = next ? std::min(*next, floodNext) : floodNext;
  }
  return next;
}

}  // namespace boxsim
