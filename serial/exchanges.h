// The two exchanges with the encoder box, on a port that a PortReservation has opened:
// the position query and the resolution command. Texts on the wire are bytes, passed on as
// they are.
#pragma once

#include <cstdint>
#include <string>

#include "platform/comm.h"

namespace serial {

// A counted 8-bit text as it crosses the wire.
using WireText = std::string;

inline constexpr char QueryCommand = 'Q';
inline constexpr std::size_t kEncoderAnswerLength = 13;
inline constexpr char InitReply = 'R';
inline constexpr char NoReplyMark = 'N';
// The longest command the write area of SendInitString takes.
inline constexpr std::size_t kInitWriteAreaSize = 80;
// Most line ends an exchange drops before the bytes it reads: more than one answer's length of
// them is no tail of an earlier answer.
inline constexpr auto kMostLineEndsDropped = static_cast<std::uint32_t>(kEncoderAnswerLength);

// Sends "Q" and reads the 13-byte answer into `answer`, past the line ends that lead it. On a
// short answer the observer is shown "NbOfBytesRead = " and the count of answer bytes that came
// (line ends dropped before them not counted), and `answer` is left as it was.
void QueryEncoders(platform::comm::Handle ComHandle, WireText& answer);

// Sends `command` (at most 80 bytes; a longer one throws std::length_error and sends nothing)
// and reads the box's one-byte reply into `reply`: the first byte that came other than a line
// end, or "N" when none did. `command` and `reply` may be the same text.
void SendInitString(platform::comm::Handle ComHandle, const WireText& command, WireText& reply);

// The resolution command: "R", ResolAD in decimal, TAB, ResolDEC in decimal, CR.
WireText BuildInitString(std::int32_t ResolAD, std::int32_t ResolDEC);

// Whether a reply acknowledges the resolution command: exactly "R".
inline bool IsAcknowledged(const WireText& reply) { return reply == WireText(1, InitReply); }

}  // namespace serial
