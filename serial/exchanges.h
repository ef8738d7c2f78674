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
inline constexpr std::size_t EncoderAnswerLength = 13;
inline constexpr char InitReply = 'R';
inline constexpr char NoReplyMark = 'N';
// The longest command the write area of SendInitString takes.
inline constexpr std::size_t InitWriteAreaSize = 80;

// Sends "Q" and reads the 13-byte answer into `answer`. On a short answer the observer is shown
// "NbOfBytesRead = " and the count, and `answer` is left as it was.
void QueryEncoders(platform::comm::Handle ComHandle, WireText& answer);

// Sends `command` (at most 80 bytes; a longer one throws std::length_error and sends nothing)
// and reads the box's one-byte reply into `reply`: the byte that came, or "N" when none did.
void SendInitString(platform::comm::Handle ComHandle, const WireText& command, WireText& reply);

// The resolution command: "R", ResolAD in decimal, TAB, ResolDEC in decimal, CR.
WireText BuildInitString(std::int32_t ResolAD, std::int32_t ResolDEC);

// Whether a reply acknowledges the resolution command: exactly "R".
inline bool IsAcknowledged(const WireText& reply) { return reply == WireText(1, InitReply); }

}  // namespace serial
