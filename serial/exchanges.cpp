/*
 * Carries out single exchanges with the box on an open handle: write the command, then read a
 * reply of fixed length. Neither function looks at the written count, so a failed write shows only
 * as a short or absent reply.
 */
#include "serial/exchanges.h"

#include <array>
#include <stdexcept>

#include "platform/rtl.h"
#include "platform/ui.h"

namespace serial {

namespace comm = platform::comm;
namespace rtl = platform::rtl;

void QueryEncoders(comm::Handle ComHandle, WireText& answer) {
  comm::Flush(ComHandle);
  std::uint32_t written = 0;
  comm::Write(ComHandle, &QueryCommand, 1, written);
  std::array<char, EncoderAnswerLength> received{};
  std::uint32_t count = 0;
  comm::Read(ComHandle, received.data(), EncoderAnswerLength, count);
  if (count < EncoderAnswerLength) {
    platform::ui::ShowMessage(u"NbOfBytesRead = " + rtl::IntToStr(static_cast<std::int32_t>(count)));
    return;
  }
  answer.assign(received.data(), EncoderAnswerLength);
}

void SendInitString(comm::Handle ComHandle, const WireText& command, WireText& reply) {
  // The size is tested before the port is touched. Two 32-bit numbers of at most 11 characters
  // each give 25 bytes, well within 80.
  if (command.size() > InitWriteAreaSize) {
    throw std::length_error("resolution command longer than its write area");
  }
  std::array<char, InitWriteAreaSize> area{};
  command.copy(area.data(), command.size());
  reply.clear();
  comm::Flush(ComHandle);
  std::uint32_t written = 0;
  comm::Write(ComHandle, area.data(), static_cast<std::uint32_t>(command.size()), written);
  char byte = 0;
  std::uint32_t count = 0;
  comm::Read(ComHandle, &byte, 1, count);
  reply.assign(1, count == 1 ? byte : NoReplyMark);
}

// For 8192 and 8192 the text is R8192, TAB, 8192, CR: 11 bytes.
WireText BuildInitString(std::int32_t ResolAD, std::int32_t ResolDEC) {
  return "R" + rtl::ToAscii(rtl::IntToStr(ResolAD)) + "\t" + rtl::ToAscii(rtl::IntToStr(ResolDEC)) +
         "\r";
}

}  // namespace serial
