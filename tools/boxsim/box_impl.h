// The inside of a Box: its state, guarded by one mutex, and the responder thread's steps.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "answer.h"
#include "boxsim.h"
#include "framer.h"
#include "pty.h"
#include "schedule.h"
#include "script.h"

namespace boxsim {

// The knobs a test turns; a new box has these values.
struct Settings {
  char separator = ' ';
  std::string lineEnd = kNoLineEnd;  // after each count answer
  bool echoInit = false;             // a resolution command is echoed before its reply
  InitReply initReply = InitReply::kAck;
  std::string initExtra;
  bool silent = false;
  Timing timing;  // its hangUpAfter stays -1: a hang-up is armed apart
  bool flood = false;
  std::string floodPattern;
};

struct Box::Impl {
  explicit Impl(std::string link);
  ~Impl();

  // The responder thread: reads commands, sends replies when due, floods.
  void Run();

  // The steps below run with `mutex` held.
  // Wakes the responder so that it sees a change.
  void Wake();
  // Reads what has arrived on the line and answers each command in it.
  void ReadInput(Clock::time_point arrival);
  // Schedules the reply to one command.
  void Handle(const Command& command, Clock::time_point arrival);
  // Writes the bytes that are due, or hangs up when that is due.
  void WriteDue(Clock::time_point now);
  // Writes the flood bytes that are due.
  void FloodDue(Clock::time_point now);
  // The next time the responder has something to send, if any.
  std::optional<Clock::time_point> NextDeadline() const;
  // Replaces the line by a new one and points the link at it; the old one hangs up.
  void NewLine();
  // Closes the line and removes the link.
  void DropLine();
  // Forgets output in flight and any half-received command.
  void ForgetExchange();
  // Starts the flood clock afresh.
  void RestartFlood(Clock::time_point now);

  const std::string link;
  mutable std::mutex mutex;
  Settings settings;
  Script script;
  Framer framer;
  std::unique_ptr<Pty> pty;  // null while the device is gone
  std::deque<Outgoing> out;
  std::optional<Clock::time_point> retryAt;  // the line was full: write again then
  Clock::time_point lastWrite;               // of a reply byte
  int hangUpAfter = -1;                      // armed for the next reply when >= 0
  Clock::time_point floodStart;
  std::uint64_t floodSent = 0;

  std::string received;
  std::vector<std::string> commands;
  Stats stats;

  int wakeRead = -1;
  int wakeWrite = -1;
  bool stopping = false;
  std::thread thread;
};

}  // namespace boxsim
