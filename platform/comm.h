// The serial device: a handle-based interface shaped after the Win32 communications calls.
// win32/comm.cpp is the real Win32 API; posix/comm.cpp is termios with the same semantics.
#pragma once

#include <cstdint>
#include <string>

namespace platform::comm {

// A device handle. kInvalidHandle is what a failed open gives; closing it does nothing.
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

// The device settings record, laid out byte for byte as the Win32 DCB (28 bytes).
// `Flags` is the word that holds the DCB's bit-fields, fBinary in bit 0.
struct Dcb {
  std::uint32_t DCBlength;
  std::uint32_t BaudRate;
  std::uint32_t Flags;
  std::uint16_t wReserved;
  std::uint16_t XonLim;
  std::uint16_t XoffLim;
  std::uint8_t ByteSize;
  std::uint8_t Parity;
  std::uint8_t StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  std::uint16_t wReserved1;
};
static_assert(sizeof(Dcb) == 28);

// Bits of Dcb::Flags, as the Win32 DCB numbers them.
namespace dcb_flags {
inline constexpr std::uint32_t kBinary = 1u << 0;
inline constexpr std::uint32_t kParity = 1u << 1;
inline constexpr std::uint32_t kOutxCtsFlow = 1u << 2;
inline constexpr std::uint32_t kOutxDsrFlow = 1u << 3;
inline constexpr std::uint32_t kDtrControlMask = 3u << 4;
inline constexpr std::uint32_t kDtrControlEnable = 1u << 4;
inline constexpr std::uint32_t kDsrSensitivity = 1u << 6;
inline constexpr std::uint32_t kOutX = 1u << 8;
inline constexpr std::uint32_t kInX = 1u << 9;
inline constexpr std::uint32_t kRtsControlMask = 3u << 12;
inline constexpr std::uint32_t kRtsControlEnable = 1u << 12;
inline constexpr std::uint32_t kRtsControlHandshake = 2u << 12;
}  // namespace dcb_flags

inline constexpr std::uint8_t kNoParity = 0;
inline constexpr std::uint8_t kOddParity = 1;
inline constexpr std::uint8_t kEvenParity = 2;
inline constexpr std::uint8_t kOneStopBit = 0;
inline constexpr std::uint8_t kTwoStopBits = 2;

// The time-outs record, in milliseconds, as the Win32 COMMTIMEOUTS.
struct CommTimeouts {
  std::uint32_t ReadIntervalTimeout;
  std::uint32_t ReadTotalTimeoutMultiplier;
  std::uint32_t ReadTotalTimeoutConstant;
  std::uint32_t WriteTotalTimeoutMultiplier;
  std::uint32_t WriteTotalTimeoutConstant;
};

// Event mask bit: a byte was received.
inline constexpr std::uint32_t kEvRxChar = 0x0001;

// Opens the named device for reading and writing, exclusively (no other handle may share it),
// synchronously. Gives kInvalidHandle when the device is missing or held by another program.
Handle OpenDevice(const std::u16string& name);
// Reads the device's current settings; false when they cannot be read.
bool GetState(Handle handle, Dcb& dcb);
// Applies a settings record.
bool SetState(Handle handle, const Dcb& dcb);
// Sets the mask of events the device reports.
bool SetMask(Handle handle, std::uint32_t mask);
// Sets the read and write time-outs.
bool SetTimeouts(Handle handle, const CommTimeouts& timeouts);
// Drops whatever the device has received and not yet been read.
bool PurgeReceive(Handle handle);
// Waits, within the write time-out, until buffered output has gone out.
bool Flush(Handle handle);
// One synchronous write, ended by the write time-out; `written` is the count that went out.
bool Write(Handle handle, const void* data, std::uint32_t size, std::uint32_t& written);
// One synchronous read, ended by the read time-outs; `read` is the count delivered.
bool Read(Handle handle, void* data, std::uint32_t size, std::uint32_t& read);
// Closes a handle that OpenDevice gave; any other value is ignored.
bool Close(Handle handle);

}  // namespace platform::comm
