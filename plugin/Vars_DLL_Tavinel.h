// The plug-in's identity towards the host: the information record with its five text buffers,
// the version text built from the library file's version resource, and the load and unload
// steps that set the number format and own the buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plugin {

// The plug-in information record, as the host's record of 24 bytes on the 32-bit Windows build:
// the title's address, the plug-in code with three filler bytes, then four texts' addresses.
// Other builds keep the fields in this order with their own pointer width.
struct TDLLInfos {
  char16_t* PluginName;
  std::uint8_t PluginCode;
  std::uint8_t Filler[3];
  char16_t* Author;
  char16_t* Description;
  char16_t* Version;
  char16_t* Date;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(TDLLInfos) == 24);
static_assert(offsetof(TDLLInfos, PluginName) == 0);
static_assert(offsetof(TDLLInfos, PluginCode) == 4);
static_assert(offsetof(TDLLInfos, Filler) == 5);
static_assert(offsetof(TDLLInfos, Author) == 8);
static_assert(offsetof(TDLLInfos, Description) == 12);
static_assert(offsetof(TDLLInfos, Version) == 16);
static_assert(offsetof(TDLLInfos, Date) == 20);
#endif

inline constexpr std::uint8_t kPluginCode = 201;

// Room of each text buffer, in UTF-16 code units: 79 characters and the terminating zero.
inline constexpr std::size_t kInfoTextCapacity = 80;

// The record's texts, in field order.
inline constexpr std::u16string_view kPluginName = u"Plugin Telescope";
inline constexpr std::u16string_view kAuthor = u"The Tavinel plug-in developers";
inline constexpr std::u16string_view kDescription =
    u"Contr\u00f4le les codeurs de position TAVINEL";
inline constexpr std::u16string_view kVersion = u"1.10.26";
inline constexpr std::u16string_view kDate = u"10 Sept 2010";

// The version texts of GetDLLVer.
inline constexpr std::u16string_view kVersionPrefix = u"Tavinel DLL version ";
inline constexpr std::u16string_view kVersionUnknown = u"Tavinel DLL version = ???";
inline constexpr std::u16string_view kVersionError = u"Tavinel DLL version = Error !";

// Load step: the decimal separator of every number text becomes '.', and the five text buffers
// are allocated (once: while they exist, a second call keeps them). Throws std::bad_alloc.
void InitializeVarsDll();

// Unload step: releases the five text buffers and the version text last built.
void FinalizeVarsDll();

// ReturnDLLinfos: writes the code and the five fixed texts into the library's record and
// buffers, then copies the whole record to `infos` unless it is null; returns `infos`. The
// buffers never move, so every call hands out the same five addresses. Needs the load step
// (std::logic_error without it).
TDLLInfos* FillDLLInfos(TDLLInfos* infos);

// GetDLLVer: the version text of the library's own file (looked up by its full path), read
// afresh. Never throws.
const char16_t* DLLVersionText();

// The version text of `fileName`: kVersionUnknown when it has no version information, else
// kVersionPrefix followed by its file version (the text held until the next call or the unload
// step), and kVersionError when the lookup fails. Never throws.
const char16_t* DLLVersionTextOf(const std::u16string& fileName);

}  // namespace plugin
