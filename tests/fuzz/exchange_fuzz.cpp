// The exchanges with the box over a stand-in device (comm_standin.h) that delivers fuzzed bytes
// in fuzzed chunks on a simulated clock: the position query, the resolution command, and the
// encoder device's calibrations and checks around them.
//
// Input, in order (missing bytes read as zero):
//   1 byte   bits 0-1 the mode: 0 the query, 1 the resolution command, 2 and 3 the device;
//            bits 2-7 the faults of the first operation (see FaultsOf)
//   mode 0:  1 byte, the length L (L mod 20) of what the answer holds before, then its L bytes
//   mode 1:  1 byte c: below 0x80 the command BuildInitString makes of two 4-byte numbers that
//            follow, else a command of the (c & 0x7F) bytes that follow
//   mode 2:  4 bytes ResolAD, 4 bytes ResolDEC, 1 byte: bit 0 DirAD, bit 1 DirDEC, bit 2
//            CorrSid, bits 3-7 the port (modulo 14: 0 and 13 are no table port); 1 byte, the
//            number of operations (1 to 4); each: 1 byte, bit 0 a calibration (else a check),
//            bit 1 a pause of 90 minutes before it, bits 2-7 its faults; a calibration's alpha
//            and delta (8 bytes each, doubles)
//   then the box's responses to the commands, in order, to the end of the input: each is 1
//   byte, its chunk count (mod 8), then per chunk 1 byte of gap (× 5 ms), 1 byte of length
//   (mod 32) and the bytes
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl.h"
#include "platform/ui.h"
#include "plugin/encoder_device.h"
#include "serial/COMM_tavinel.h"
#include "serial/exchanges.h"
#include "serial/port_table.h"
#include "tests/fuzz/comm_standin.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace comm = platform::comm;
namespace standin = fuzz::comm_standin;

constexpr long double kTwoPi = 2 * 3.14159265358979323846264338327950288L;
constexpr std::uint64_t kMsPerDay = 86'400'000;

std::vector<std::u16string> messages;

// Bits 0 and 1 are ignored because they carry the mode in the head byte, and the kind and pause in
// an operation byte. For example, 0x14 makes the open and the write fail.
standin::Faults FaultsOf(std::uint8_t bits) {
  standin::Faults f;
  f.openFails = (bits & 0x04) != 0;
  f.getStateFails = (bits & 0x08) != 0;
  f.writeFails = (bits & 0x10) != 0;
  f.readFails = (bits & 0x20) != 0;
  f.flushFails = (bits & 0x40) != 0;
  f.setStateFails = (bits & 0x80) != 0;
  return f;
}

// Takes all that is left of the input, so it must come after every other value has been read. Each
// round uses at least the chunk count byte, which ends the loop. A count of 0 gives an empty
// response: the command uses it up and the box stays silent.
std::vector<standin::Response> Responses(fuzz::Reader& in) {
  std::vector<standin::Response> responses;
  while (in.Left() > 0) {
    standin::Response response(in.Byte() % 8);
    for (auto& chunk : response) {
      // Gaps run from 0 to 1275 ms, on both sides of the two time-outs that CheckedOpen expects. A
      // gap byte of 50 (250 ms) already ends a read that has begun, and a first chunk with 200
      // (1000 ms) comes too late for a read started right after the command.
      chunk.gapMs = 5u * in.Byte();
      chunk.bytes = in.Bytes(in.Byte() % 32);
    }
    responses.push_back(std::move(response));
  }
  return responses;
}

// The count may be 0, when the read failed or nothing came in time.
std::u16string ShortAnswerMessage(std::uint32_t count) {
  return u"NbOfBytesRead = " + platform::rtl::IntToStr(static_cast<std::int32_t>(count));
}

bool IsLineEnd(char byte) { return byte == '\r' || byte == '\n'; }

// Checks the reads of one exchange that wanted `size` bytes, those recorded from `first` on: the
// first asks for them all; line ends that lead what came are dropped and each further read asks
// for exactly the bytes still missing, and only after a read that delivered all it was asked
// and dropped line ends, until one answer's length of them has been dropped. Gives the bytes
// kept.
std::string CheckReadsPastLineEnds(std::uint32_t size, std::size_t first = 0) {
  const auto& reads = standin::Recorded().reads;
  FUZZ_CHECK(reads.size() > first, "no read");
  std::string kept;
  std::uint32_t dropped = 0;
  for (std::size_t i = first; i < reads.size(); ++i) {
    const standin::ReadCall& read = reads[i];
    FUZZ_CHECK(read.asked == size - kept.size(), "read " + std::to_string(i) + " asked " +
                                                     std::to_string(read.asked));
    std::size_t leading = 0;
    if (kept.empty()) {
      while (leading < read.bytes.size() && IsLineEnd(read.bytes[leading])) ++leading;
    }
    kept += read.bytes.substr(leading);
    dropped += static_cast<std::uint32_t>(leading);
    const bool readsOn = read.delivered == read.asked && leading > 0 && kept.size() < size &&
                         dropped < serial::kMostLineEndsDropped;
    FUZZ_CHECK(readsOn == (i + 1 < reads.size()), "read " + std::to_string(i) + " of " +
                                                      std::to_string(reads.size()));
  }
  return kept;
}

// Call it only once the handle should be closed: Recorded() counts the open handles at the moment
// of the call. The misuse text gathers until the next Reset, so it covers every step since then.
void CheckNoMisuse() {
  const auto& r = standin::Recorded();
  FUZZ_CHECK(r.misuse.empty(), r.misuse);
  FUZZ_CHECK(r.openHandles == 0, "a handle was left open");
}

// OpenComPort on a port of the stand-in: the device opened when its settings could be read, and
// then configured as every port is.
comm::Handle CheckedOpen(std::int32_t port, const standin::Faults& faults, bool& opened) {
  comm::Handle handle = serial::OpenComPort(port, opened);
  const auto& r = standin::Recorded();
  FUZZ_CHECK(
      r.opened.size() == 1 && r.opened[0] == serial::ComPortName(static_cast<std::uint8_t>(port)),
      "the port's device name");
  FUZZ_CHECK(opened == (!faults.openFails && !faults.getStateFails), "PortOpened");
  if (!opened) return handle;
  FUZZ_CHECK(r.states.size() == 1, "one settings record");
  const comm::Dcb& dcb = r.states[0];
  FUZZ_CHECK(dcb.BaudRate == 9600 && dcb.ByteSize == 8 && dcb.Parity == comm::kNoParity &&
                 dcb.StopBits == comm::kOneStopBit && dcb.Flags == comm::dcb_flags::kBinary,
             "the line settings");
  FUZZ_CHECK(r.timeouts.size() == 1 && r.timeouts[0].ReadIntervalTimeout == 250 &&
                 r.timeouts[0].ReadTotalTimeoutMultiplier == 0 &&
                 r.timeouts[0].ReadTotalTimeoutConstant == 1000,
             "the time-outs");
  return handle;
}

void FuzzQuery(fuzz::Reader& in, const standin::Faults& faults) {
  const serial::WireText before = in.Bytes(in.Byte() % 20);
  standin::Reset(Responses(in));
  standin::SetFaults(faults);
  bool opened = false;
  comm::Handle handle = CheckedOpen(3, faults, opened);
  if (opened) {
    serial::WireText answer = before;
    serial::QueryEncoders(handle, answer);
    const auto& r = standin::Recorded();
    FUZZ_CHECK(r.writes.size() == 1 && r.writes[0] == "Q", "one write of Q");
    const std::string kept = CheckReadsPastLineEnds(serial::kEncoderAnswerLength);
    const auto count = static_cast<std::uint32_t>(kept.size());
    if (count == serial::kEncoderAnswerLength) {
      FUZZ_CHECK(answer == kept, "answer " + fuzz::Show(answer));
      FUZZ_CHECK(messages.empty(), "no message for a whole answer");
    } else {
      FUZZ_CHECK(answer == before, "a short answer leaves " + fuzz::Show(answer));
      FUZZ_CHECK(messages.size() == 1 && messages[0] == ShortAnswerMessage(count),
                 std::to_string(messages.size()) + " messages for " + std::to_string(count) +
                     " bytes");
    }
  }
  comm::Close(handle);
  CheckNoMisuse();
}

void FuzzInitString(fuzz::Reader& in, const standin::Faults& faults) {
  const std::uint8_t kind = in.Byte();
  serial::WireText command;
  if (kind < 0x80) {
    auto resolAD = in.Value<std::int32_t>();
    auto resolDEC = in.Value<std::int32_t>();
    command = serial::BuildInitString(resolAD, resolDEC);
    FUZZ_CHECK(command == "R" + std::to_string(resolAD) + "\t" + std::to_string(resolDEC) + "\r",
               fuzz::Show(command));
  } else {
    command = in.Bytes(kind & 0x7F);
  }
  standin::Reset(Responses(in));
  standin::SetFaults(faults);
  bool opened = false;
  comm::Handle handle = CheckedOpen(7, faults, opened);
  if (opened) {
    serial::WireText reply = "stale";
    bool threw = false;
    try {
      serial::SendInitString(handle, command, reply);
    } catch (const std::length_error&) {
      threw = true;
    }
    const auto& r = standin::Recorded();
    if (command.size() > serial::kInitWriteAreaSize) {
      FUZZ_CHECK(threw && r.writes.empty() && r.reads.empty() && reply == "stale",
                 "a command longer than 80 bytes is refused whole");
    } else {
      FUZZ_CHECK(!threw, "command " + fuzz::Show(command));
      FUZZ_CHECK(r.writes.size() == 1 && r.writes[0] == command, "the command as written");
      const std::string kept = CheckReadsPastLineEnds(1);
      FUZZ_CHECK(reply.size() == 1, "reply " + fuzz::Show(reply));
      FUZZ_CHECK(reply == (kept.size() == 1 ? kept : std::string(1, serial::NoReplyMark)),
                 "reply " + fuzz::Show(reply));
      FUZZ_CHECK(serial::IsAcknowledged(reply) == (reply == "R"), fuzz::Show(reply));
    }
    FUZZ_CHECK(messages.empty(), "no message");
  }
  comm::Close(handle);
  CheckNoMisuse();
}

// One step of the device mode. A check leaves alpha and delta at 0, so the test for a finite star
// always passes for it.
struct Operation {
  bool calibrate;
  bool pause;
  standin::Faults faults;
  double alpha = 0;
  double delta = 0;
};

// The simulated clock in days, the unit of CalTime. It moves only with reads and with Advance, so
// two calls with neither between them give the same value, and times can be compared exactly.
long double Days() {
  return static_cast<long double>(standin::NowMs()) / kMsPerDay;
}

// NaN differs from itself under ==, so without the second test an unchanged NaN would look like a
// change. There is no tolerance: the expected values come from the same functions as the device's
// own.
bool Same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

bool SamePosition(const plugin::Position& a, const plugin::Position& b) {
  return Same(a.CurrentAlpha, b.CurrentAlpha) && Same(a.CurrentDelta, b.CurrentDelta);
}

bool SameReference(const plugin::CalibrationReference& a, const plugin::CalibrationReference& b) {
  return Same(a.CalAlpha, b.CalAlpha) && Same(a.CalDelta, b.CalDelta) &&
         Same(a.CalEncoderAlpha, b.CalEncoderAlpha) && Same(a.CalEncoderDelta, b.CalEncoderDelta) &&
         a.CalTime == b.CalTime;
}

void FuzzDevice(fuzz::Reader& in, std::uint8_t head) {
  plugin::LiveSettings settings;
  settings.ResolAD = in.Value<std::int32_t>();
  settings.ResolDEC = in.Value<std::int32_t>();
  const std::uint8_t flags = in.Byte();
  settings.DirAD = (flags & 1) != 0;
  settings.DirDEC = (flags & 2) != 0;
  settings.CorrSid = (flags & 4) != 0;
  const std::int32_t port = (flags >> 3) % 14;
  std::vector<Operation> operations(1 + in.Byte() % 4);
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const std::uint8_t op = in.Byte();
    operations[i].calibrate = (op & 1) != 0;
    operations[i].pause = (op & 2) != 0;
    // The first operation also has the faults of the input's first byte.
    operations[i].faults = FaultsOf(i == 0 ? static_cast<std::uint8_t>(op | (head & 0xFC)) : op);
    if (operations[i].calibrate) {
      operations[i].alpha = in.Value<double>();
      operations[i].delta = in.Value<double>();
    }
  }
  standin::Reset(Responses(in));
  platform::rtl::SetClockStandIn(Days);

  serial::SerialLink link;
  link.SetComPort(port);
  plugin::EncoderDevice device(link);
  device.SetSettings(settings);
  const bool tablePort = serial::IsTablePort(port);

  for (const Operation& op : operations) {
    if (op.pause) standin::Advance(90 * 60 * 1000);
    standin::SetFaults(op.faults);
    const std::size_t opensBefore = standin::Recorded().opened.size();
    const std::size_t readsBefore = standin::Recorded().reads.size();
    const std::size_t writesBefore = standin::Recorded().writes.size();
    const plugin::Position positionBefore = device.CurrentPosition();
    const plugin::CalibrationReference referenceBefore = device.Reference();
    const long double daysBefore = Days();
    messages.clear();

    const bool finiteStar = std::isfinite(op.alpha) && std::isfinite(op.delta);
    const bool result = op.calibrate ? device.Calibrate(op.alpha, op.delta) : device.Check();
    const auto& r = standin::Recorded();
    const bool tried = tablePort && (!op.calibrate || finiteStar);
    FUZZ_CHECK(r.opened.size() == opensBefore + (tried ? 1 : 0), "one open for each operation");
    const bool opened = tried && !op.faults.openFails && !op.faults.getStateFails;
    FUZZ_CHECK(opened || r.reads.size() == readsBefore, "no read unless the port opened");
    FUZZ_CHECK(r.writes.size() == writesBefore + (opened ? 1 : 0),
               "one write when the port opened");

    std::optional<plugin::Counts> counts;
    std::optional<std::uint32_t> delivered;
    if (opened) {
      FUZZ_CHECK(r.writes.back() == "Q", "the query");
      const std::string kept = CheckReadsPastLineEnds(serial::kEncoderAnswerLength, readsBefore);
      delivered = static_cast<std::uint32_t>(kept.size());
      if (*delivered == serial::kEncoderAnswerLength) counts = plugin::ParseEncoderAnswer(kept);
    }
    const bool shortAnswer = delivered && *delivered < serial::kEncoderAnswerLength;
    FUZZ_CHECK(messages.size() == (shortAnswer ? 1u : 0u), "one message for a short answer");
    if (shortAnswer) FUZZ_CHECK(messages[0] == ShortAnswerMessage(*delivered), "the message");

    if (op.calibrate) {
      std::optional<plugin::CalibrationReference> expected;
      if (counts) expected = plugin::CalibrationFrom(op.alpha, op.delta, *counts, settings, Days());
      FUZZ_CHECK(result == expected.has_value(), "Calibrate's result");
      if (expected) {
        FUZZ_CHECK(SameReference(device.Reference(), *expected), "the reference recorded");
        FUZZ_CHECK(SamePosition(device.CurrentPosition(), {expected->CalAlpha, op.delta}),
                   "the position after a calibration");
      } else {
        FUZZ_CHECK(SameReference(device.Reference(), referenceBefore), "the reference kept");
        FUZZ_CHECK(SamePosition(device.CurrentPosition(), positionBefore), "the position kept");
      }
    } else {
      FUZZ_CHECK(result == opened, "Check's result");
      const double sidereal =
          settings.CorrSid ? plugin::SiderealCorrectionFor(daysBefore - referenceBefore.CalTime)
                           : 0.0;
      FUZZ_CHECK(Same(device.SiderealCorrection(), sidereal), "the sidereal correction");
      std::optional<plugin::Position> expected;
      if (counts) expected = plugin::Reduce(*counts, referenceBefore, settings, sidereal);
      const plugin::Position now = device.CurrentPosition();
      FUZZ_CHECK(SamePosition(now, expected ? *expected : positionBefore), "the position");
      if (expected) {
        FUZZ_CHECK(std::isfinite(now.CurrentAlpha) && now.CurrentAlpha > -kTwoPi &&
                       now.CurrentAlpha < kTwoPi,
                   "right ascension " + std::to_string(now.CurrentAlpha));
        FUZZ_CHECK(
            std::isfinite(now.CurrentDelta) && now.CurrentDelta >= 0 && now.CurrentDelta < kTwoPi,
            "declination " + std::to_string(now.CurrentDelta));
      }
      FUZZ_CHECK(SameReference(device.Reference(), referenceBefore), "a check keeps the reference");
    }
    CheckNoMisuse();
    FUZZ_CHECK(!link.InPortOperationOnThisThread(), "the port is released");
    if (tablePort) FUZZ_CHECK(link.ComPortFree(port), "the port is free again");
  }
  platform::rtl::SetClockStandIn({});
}

}  // namespace

// Runs once before the first input. Messages go to the list instead of the screen, where they
// could hold up the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::ui::SetMessageStandIn([](const std::u16string& text) { messages.push_back(text); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in(data, size);
  const std::uint8_t head = in.Byte();
  const standin::Faults faults = FaultsOf(head);
  messages.clear();
  switch (head & 3) {
    case 0:
      FuzzQuery(in, faults);
      break;
    case 1:
      FuzzInitString(in, faults);
      break;
    // Modes 2 and 3 both run the device. It gets the whole head byte rather than the decoded
    // faults, because it merges those bits with the first operation's own: a fault set in either
    // one applies.
    default:
      FuzzDevice(in, head);
      break;
  }
  return 0;
}
