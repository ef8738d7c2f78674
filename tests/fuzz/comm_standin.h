// A stand-in for the serial device (platform/comm.h) for the exchange fuzz target: one encoder
// box on every port name, answering each command written with a scripted response that arrives
// in chunks on a simulated clock, read with the Win32 time-out rules. The target links this in
// place of the posix back end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/comm.h"

namespace fuzz::comm_standin {

// Bytes that arrive `gapMs` after the chunk before them (the first: after the command).
struct Chunk {
  std::uint32_t gapMs = 0;
  std::string bytes;
};
using Response = std::vector<Chunk>;

// Calls that fail, as a device can make them fail.
struct Faults {
  bool openFails = false;      // the port is missing or held by another program
  bool getStateFails = false;  // the settings cannot be read
  bool setStateFails = false;
  bool flushFails = false;
  bool writeFails = false;  // nothing goes out, so the box answers nothing
  bool readFails = false;   // the read ends at once with an error and no byte
};

struct ReadCall {
  std::uint32_t asked = 0;
  std::uint32_t delivered = 0;
  std::string bytes;  // the bytes delivered
};

// What the code under test did with the device.
struct Record {
  std::vector<std::u16string> opened;  // names passed to OpenDevice
  std::vector<std::string> writes;     // bytes of every write asked for, failed or not
  std::vector<ReadCall> reads;
  std::vector<platform::comm::Dcb> states;  // settings records applied
  std::vector<platform::comm::CommTimeouts> timeouts;
  std::size_t openHandles = 0;
  std::string misuse;  // calls on handles that are not open, reads that could never end
};

// Starts afresh: no open handle, an empty record, the clock at 0, `responses` for the commands
// to come, in order (a command with none left gets no answer).
void Reset(std::vector<Response> responses);
void SetFaults(const Faults& faults);
const Record& Recorded();

// The simulated clock, in milliseconds; reads move it on, and so can the caller.
std::uint64_t NowMs();
void Advance(std::uint64_t ms);

}  // namespace fuzz::comm_standin
