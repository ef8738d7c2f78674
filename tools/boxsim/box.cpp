// The Box's public face: construction, the setters and the records, each under the mutex.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "box_impl.h"

namespace boxsim {

namespace {

// Makes a descriptor non-blocking and closed on exec.
void SetPipeFlags(int fd) {
  // Non-blocking matters for the write end: Wake() runs with the mutex held and must not stall
  // there when the pipe is full.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

Box::Impl::Impl(std::string linkPath) : link(std::move(linkPath)) {
  int fds[2];
  if (pipe(fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  wakeRead = fds[0];
  wakeWrite = fds[1];
  SetPipeFlags(wakeRead);
  SetPipeFlags(wakeWrite);
  try {
    // The destructor does not run when a constructor throws, so a failure to open the line has to
    // close both pipe ends here.
    NewLine();
  } catch (...) {
    close(wakeRead);
    close(wakeWrite);
    throw;
  }
  // Started last, because the thread uses this object at once and needs the pipe and the line in
  // place.
  thread = std::thread([this] { Run(); });
}

Box::Impl::~Impl() {
  {
    // The inner block releases the mutex before the join: the responder needs it for its steps, so
    // joining with it held could deadlock. After the join no other thread touches the state, so
    // DropLine() runs without the lock, and the pipe is closed only when its reader has ended.
    std::lock_guard lock(mutex);
    stopping = true;
    Wake();
  }
  thread.join();
  DropLine();
  close(wakeRead);
  close(wakeWrite);
}

void Box::Impl::Wake() {
  const char byte = 0;
  // A failed write is ignored: if the pipe is full, the bytes waiting in it already wake the
  // reader.
  [[maybe_unused]] const ssize_t n = write(wakeWrite, &byte, 1);
}

void Box::Impl::NewLine() {
  // The new line is opened and the link moved before the old one is given up, so an exception from
  // either step leaves `pty` as it was. The old line goes away at the move assignment.
  auto fresh = std::make_unique<Pty>();
  if (!link.empty()) PointLink(link, fresh->slavePath());
  pty = std::move(fresh);
  ForgetExchange();
  RestartFlood(Clock::now());
}

void Box::Impl::DropLine() {
  // The link goes first, so that it does not name a device that is already closed. The null `pty`
  // left behind is what marks the device as gone.
  if (!link.empty()) RemoveLink(link);
  pty.reset();
  ForgetExchange();
}

void Box::Impl::ForgetExchange() {
  // Without this, old replies would go out on a new line, and a half-received "R" command would
  // swallow its first bytes up to a CR. An armed hangUpAfter is not touched and stays armed for a
  // later reply.
  out.clear();
  retryAt.reset();
  framer.Reset();
}

void Box::Impl::RestartFlood(Clock::time_point now) {
  floodStart = now;
  floodSent = 0;
}

Box::Box(std::string linkPath) : impl_(std::make_unique<Impl>(std::move(linkPath))) {}

Box::~Box() = default;

std::string Box::devicePath() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pty ? impl_->pty->slavePath() : std::string();
}

const std::string& Box::linkPath() const {
  // Needs no lock: `link` is const and set before the thread starts.
  return impl_->link;
}

// Runs `change` on the state under the mutex, then wakes the responder.
template <typename State, typename Change>
static void Apply(State& impl, Change change) {
  // `State` is deduced because Impl is private to Box and a free function cannot name it. The
  // wake-up makes the responder work out its next deadline from the changed state; if `change`
  // throws, the lock is released and no wake-up is sent.
  std::lock_guard lock(impl.mutex);
  change(impl);
  impl.Wake();
}

void Box::SetCounts(std::int64_t ra, std::int64_t dec) {
  Apply(*impl_, [&](Impl& s) { s.script.SetCounts(ra, dec); });
}

void Box::SetStep(std::int64_t dRa, std::int64_t dDec) {
  Apply(*impl_, [&](Impl& s) { s.script.SetStep(dRa, dDec); });
}

void Box::QueueCounts(std::int64_t ra, std::int64_t dec) {
  Apply(*impl_, [&](Impl& s) { s.script.QueueCounts(ra, dec); });
}

void Box::QueueRaw(std::string bytes) {
  Apply(*impl_, [&](Impl& s) { s.script.QueueRaw(std::move(bytes)); });
}

void Box::SetSeparator(char separator) {
  Apply(*impl_, [&](Impl& s) { s.settings.separator = separator; });
}

void Box::SetLineEnd(std::string lineEnd) {
  Apply(*impl_, [&](Impl& s) { s.settings.lineEnd = std::move(lineEnd); });
}

void Box::SetInitReply(InitReply reply, std::string extra) {
  Apply(*impl_, [&](Impl& s) {
    s.settings.initReply = reply;
    s.settings.initExtra = std::move(extra);
  });
}

void Box::SetEchoInit(bool on) {
  Apply(*impl_, [&](Impl& s) { s.settings.echoInit = on; });
}

void Box::SetSilent(bool on) {
  Apply(*impl_, [&](Impl& s) { s.settings.silent = on; });
}

void Box::SetDelay(std::chrono::milliseconds delay) {
  Apply(*impl_, [&](Impl& s) { s.settings.timing.delay = delay; });
}

void Box::SetGap(std::chrono::milliseconds gap, int fromByte, bool once) {
  Apply(*impl_, [&](Impl& s) {
    s.settings.timing.gap = gap;
    s.settings.timing.gapFrom = fromByte;
    s.settings.timing.gapOnce = once;
  });
}

void Box::HangUpAfter(int bytes) {
  // -1 means "not armed", so a negative argument becomes 0, which hangs up before any byte of the
  // next reply.
  Apply(*impl_, [&](Impl& s) { s.hangUpAfter = bytes < 0 ? 0 : bytes; });
}

void Box::SetFlood(bool on, std::string pattern) {
  Apply(*impl_, [&](Impl& s) {
    // Must come before `flood` is assigned, as it compares with the old value. Only a change from
    // off to on restarts the clock; a new pattern during a flood keeps the running count.
    if (on && !s.settings.flood) s.RestartFlood(Clock::now());
    s.settings.flood = on;
    s.settings.floodPattern = std::move(pattern);
  });
}

void Box::SetPaced(bool on) {
  Apply(*impl_, [&](Impl& s) { s.settings.timing.paced = on; });
}

void Box::Disappear() {
  Apply(*impl_, [](Impl& s) { s.DropLine(); });
}

void Box::Reappear() {
  Apply(*impl_, [](Impl& s) {
    // Without the test, a working line would be replaced and its users hung up.
    if (!s.pty) s.NewLine();
  });
}

void Box::Reset() {
  Apply(*impl_, [](Impl& s) {
    // Settings, script and the armed hang-up are separate members, so each is put back by itself.
    // A line that is up is kept, so programs that have the device open stay connected and its path
    // does not change.
    s.settings = Settings{};
    s.script = Script{};
    s.hangUpAfter = -1;
    s.received.clear();
    s.commands.clear();
    s.stats = Stats{};
    s.ForgetExchange();
    if (!s.pty) s.NewLine();
  });
}

std::string Box::Received() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy made under the lock, as the responder may append to the original right after.
  return impl_->received;
}

std::vector<std::string> Box::Commands() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->commands;
}

void Box::ClearReceived() {
  Apply(*impl_, [](Impl& s) {
    // The framer and the output queue are left alone, so a command half received at this moment
    // can still complete.
    s.received.clear();
    s.commands.clear();
    s.stats = Stats{};
  });
}

Stats Box::GetStats() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->stats;
}

}  // namespace boxsim
