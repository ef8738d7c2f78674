#include "serial/exchanges.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/rtl.h"
#include "platform/ui.h"

namespace serial {

namespace comm = platform::comm;
namespace rtl = platform::rtl;

namespace {

bool IsLineEnd(char byte) { return byte == '\r' || byte == '\n'; }

// Reads `size` bytes into `area` and gives the count kept. CR and LF bytes that lead what
// arrives end an answer the box sent before this exchange: at 9600 baud the line end of one
// answer can come after the port was opened again and its receive queue cleared, when a host
// polls back to back. They are dropped and the read goes on for the bytes missing, each read
// under the port's time-outs, until `size` bytes have come, a read ends short, or
// kMostLineEndsDropped line ends have been dropped. Line ends after the first other byte are
// kept as they are.
std::uint32_t ReadPastLineEnds(comm::Handle ComHandle, char* area, std::uint32_t size) {
  std::uint32_t kept = 0;
  std::uint32_t dropped = 0;
  while (kept < size) {
    const std::uint32_t asked = size - kept;
    std::uint32_t count = 0;
    comm::Read(ComHandle, area + kept, asked, count);
    count = std::min(count, asked);
    std::uint32_t leading = 0;
    if (kept == 0) {
      while (leading < count && IsLineEnd(area[leading])) ++leading;
      std::copy(area + leading, area + count, area);
    }
    kept += count - leading;
    dropped += leading;
    // A read that ended short ended by the time-outs; one that dropped nothing filled the area.
    if (count < asked || leading == 0 || dropped >= kMostLineEndsDropped) break;
  }
  return kept;
}

}  // namespace

void QueryEncoders(comm::Handle ComHandle, WireText& answer) {
  comm::Flush(ComHandle);
  std::uint32_t written = 0;
  comm::Write(ComHandle, &QueryCommand, 1, written);
  std::array<char, kEncoderAnswerLength> received{};
  const std::uint32_t count = ReadPastLineEnds(ComHandle, received.data(), kEncoderAnswerLength);
  if (count < kEncoderAnswerLength) {
    platform::ui::ShowMessage(u"NbOfBytesRead = " + rtl::IntToStr(static_cast<std::int32_t>(count)));
    return;
  }
  answer.assign(received.data(), kEncoderAnswerLength);
}

void SendInitString(comm::Handle ComHandle, const WireText& command, WireText& reply) {
  if (command.size() > kInitWriteAreaSize) {
    throw std::length_error("resolution command longer than its write area");
  }
  // The command is copied before the reply is touched: the caller may pass one text for both.
  std::array<char, kInitWriteAreaSize> area{};
  const auto length = static_cast<std::uint32_t>(command.copy(area.data(), command.size()));
  reply.clear();
  comm::Flush(ComHandle);
  std::uint32_t written = 0;
  comm::Write(ComHandle, area.data(), length, written);
  char byte = 0;
  const std::uint32_t count = ReadPastLineEnds(ComHandle, &byte, 1);
  reply.assign(1, count == 1 ? byte : NoReplyMark);
}

// For 8192 and 8192 the text is R8192, TAB, 8192, CR: 11 bytes.
WireText BuildInitString(std::int32_t ResolAD, std::int32_t ResolDEC) {
  return "R" + rtl::ToAscii(rtl::IntToStr(ResolAD)) + "\t" + rtl::ToAscii(rtl::IntToStr(ResolDEC)) +
         "\r";
}

}  // namespace serial
