// The simulated encoder box: a pseudo-terminal that answers as the box does on its serial
// line, with a script of counts and faults that a test sets while the box runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "answer.h"
#include "stats.h"

namespace boxsim {

// Every setter may be called from any thread while the box answers on its own thread.
class Box {
 public:
  // Opens the line and starts answering. With a `linkPath`, keeps a symbolic link there to
  // the line's device. Throws std::system_error when no line can be opened.
  explicit Box(std::string linkPath = "");
  // Stops answering, closes the line and removes the link.
  ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  // The device other programs open; it changes after a hang-up, and is "" while gone.
  std::string devicePath() const;
  // The link given to the constructor, or "".
  const std::string& linkPath() const;

  // --- What the box answers to a query ("Q") ---
  // Answers these counts from now on, without stepping.
  void SetCounts(std::int64_t ra, std::int64_t dec);
  // Adds (dRa, dDec) to the counts after each query they answer.
  void SetStep(std::int64_t dRa, std::int64_t dDec);
  // Answers (ra, dec) to one query ahead of the counts above; queued counts go in order.
  void QueueCounts(std::int64_t ra, std::int64_t dec);
  // Sends exactly `bytes` to one query, ahead of any counts; raw answers go in order.
  void QueueRaw(std::string bytes);
  // The byte between the two counts; a blank unless set.
  void SetSeparator(char separator);
  // The line end sent after the 13 bytes of a count answer (not after raw answers): kNoLineEnd,
  // kCr or kCrLf, or any other bytes.
  void SetLineEnd(std::string lineEnd);

  // --- What the box answers to a resolution command ("R...\r") ---
  // The reply; `extra` is what follows the "R" of InitReply::kMore (kDefaultInitExtra when "").
  void SetInitReply(InitReply reply, std::string extra = "");
  // Sends the command's own bytes back before the reply, as some boxes do.
  void SetEchoInit(bool on);

  // --- Faults, for every reply ---
  // Answers nothing at all.
  void SetSilent(bool on);
  // Waits `delay` after a command before the first byte of its reply.
  void SetDelay(std::chrono::milliseconds delay);
  // Waits `gap` before each byte from byte `fromByte` on (0 is the first byte), or before
  // byte `fromByte` alone when `once`. A zero gap removes it.
  void SetGap(std::chrono::milliseconds gap, int fromByte = 1, bool once = false);
  // The next reply sends its first `bytes` bytes, then the line hangs up: the slave side
  // sees a hang-up (once it has read those bytes, or after 500 ms), and the link is pointed
  // at a new device that works as before.
  void HangUpAfter(int bytes);
  // Sends bytes without being asked, one every byte time at 9600 baud, repeating `pattern`
  // (the answer to a query when ""), for as long as it is on. Bytes that no one reads are lost.
  void SetFlood(bool on, std::string pattern = "");
  // Paces replies as at 9600 baud: the reply starts on the wire once the command has had its
  // own wire time (one byte time a byte), and each byte, line ends included, arrives when its
  // ten bits are through, one byte time after the one before: the 13-byte answer is complete
  // 14 byte times after the query, and its CR comes one byte time later.
  void SetPaced(bool on);
  // The device goes away: the link is removed and the line hung up, until Reappear().
  void Disappear();
  // A new device comes up and the link points at it; nothing when the device is there.
  void Reappear();
  // Back to the state of a new box: counts 0 0, no fault, pacing off, records cleared.
  void Reset();

  // --- Records ---
  // Every byte received, in order.
  std::string Received() const;
  // The commands taken from the bytes received, each with its bytes.
  std::vector<std::string> Commands() const;
  // Forgets the bytes, commands and counters recorded so far.
  void ClearReceived();
  // Replies counted and whether two exchanges ever interleaved.
  Stats GetStats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace boxsim
