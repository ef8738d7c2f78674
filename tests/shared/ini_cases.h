// Cases of the settings file that both builds must pass: the native unit tests run them on the
// posix back end, the Windows test program under Wine on the Win32 profile functions.
// Files here are ASCII, so that they read the same as UTF-8 and in any Windows code page.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini.h"
#include "platform/rtl.h"

namespace ini_cases {

// A file, a read from it and what that read gives.
struct ReadCase {
  const char* what;
  std::string_view file;
  const char16_t* section;
  const char16_t* key;
  const char16_t* def;
  const char16_t* expected;
};

inline const std::vector<ReadCase> kReadCases = {
    {"value as stored", "[S]\r\nk=abc\r\n", u"S", u"k", u"D", u"abc"},
    {"missing key", "[S]\r\nk=abc\r\n", u"S", u"other", u"D", u"D"},
    {"missing section", "[S]\r\nk=abc\r\n", u"T", u"k", u"D", u"D"},
    {"empty value is not the default", "[S]\r\nk=\r\n", u"S", u"k", u"D", u""},
    {"blank value is empty", "[S]\r\nk=  \t\r\n", u"S", u"k", u"D", u""},
    {"blanks around key and value", "[S]\r\n  k \t=  v  w \t\r\n", u"S", u"k", u"D", u"v  w"},
    {"blanks inside the brackets", "[  S \t]\r\nk=1\r\n", u"S", u"k", u"D", u"1"},
    {"blanks before the bracket", "  [S]\r\nk=1\r\n", u"S", u"k", u"D", u"1"},
    {"text after the bracket", "[S] trailing\r\nk=1\r\n", u"S", u"k", u"D", u"1"},
    {"section case", "[sEcTiOn]\r\nk=x\r\n", u"SECTION", u"k", u"D", u"x"},
    {"key case", "[S]\r\nLastAlpha=x\r\n", u"S", u"LASTALPHA", u"D", u"x"},
    {"double quotes", "[S]\r\nk=\"a b\"\r\n", u"S", u"k", u"D", u"a b"},
    {"single quotes", "[S]\r\nk='a b'\r\n", u"S", u"k", u"D", u"a b"},
    {"blanks inside quotes kept", "[S]\r\nk=\" a \"\r\n", u"S", u"k", u"D", u" a "},
    {"quotes after blanks", "[S]\r\nk=  \"a\"  \r\n", u"S", u"k", u"D", u"a"},
    {"empty quotes", "[S]\r\nk=\"\"\r\n", u"S", u"k", u"D", u""},
    {"mismatched quotes kept", "[S]\r\nk=\"a'\r\n", u"S", u"k", u"D", u"\"a'"},
    {"opening quote only kept", "[S]\r\nk=\"abc\r\n", u"S", u"k", u"D", u"\"abc"},
    {"closing quote only kept", "[S]\r\nk=abc\"\r\n", u"S", u"k", u"D", u"abc\""},
    {"one quote kept", "[S]\r\nk=\"\r\n", u"S", u"k", u"D", u"\""},
    {"inner quotes kept", "[S]\r\nk=a\"b\"c\r\n", u"S", u"k", u"D", u"a\"b\"c"},
    {"value with equals signs", "[S]\r\nk=a=b=\r\n", u"S", u"k", u"D", u"a=b="},
    {"semicolon in a value is text", "[S]\r\nk=1 ;note\r\n", u"S", u"k", u"D", u"1 ;note"},
    {"comment line", "[S]\r\n;k=1\r\n", u"S", u"k", u"D", u"D"},
    {"indented comment line", "[S]\r\n \t;k=1\r\n", u"S", u"k", u"D", u"D"},
    {"key after a comment", "[S]\r\n;k=1\r\nk=2\r\n", u"S", u"k", u"D", u"2"},
    {"first duplicate wins", "[S]\r\nk=1\r\nk=2\r\n", u"S", u"k", u"D", u"1"},
    {"first duplicate wins whatever the case", "[S]\r\nK=1\r\nk=2\r\n", u"S", u"k", u"D", u"1"},
    {"key of another section", "[A]\r\nk=1\r\n[S]\r\nj=2\r\n", u"S", u"k", u"D", u"D"},
    {"key of the next section", "[S]\r\nj=2\r\n[A]\r\nk=1\r\n", u"S", u"k", u"D", u"D"},
    {"second of two sections", "[A]\r\nk=1\r\n[S]\r\nk=2\r\n", u"S", u"k", u"D", u"2"},
    {"key before any section", "k=1\r\n[S]\r\nj=2\r\n", u"S", u"k", u"D", u"D"},
    {"key line without = is no key", "[S]\r\nk\r\n", u"S", u"k", u"D", u"D"},
    {"[ without ] is no section", "[S\r\nk=1\r\n", u"S", u"k", u"D", u"D"},
    {"later section of the same name unseen", "[S]\r\nj=1\r\n[s]\r\nk=2\r\n", u"S", u"k",
     u"D", u"D"},
    {"LF line ends", "[S]\nj=0\nk=lf\n", u"S", u"k", u"D", u"lf"},
    {"mixed line ends", "[S]\r\nj=0\nk=mixed\r\n", u"S", u"k", u"D", u"mixed"},
    {"no line end at the end", "[S]\r\nk=end", u"S", u"k", u"D", u"end"},
    {"blank lines between", "\r\n[S]\r\n\r\n\r\nk=1\r\n", u"S", u"k", u"D", u"1"},
    {"the settings file", "[Configuration]\r\nPort=COM3\r\nLastAlpha=12.5\r\n"
     "LastDelta=-3.25\r\n\r\n[Parameters]\r\nDIR_AD=1\r\nDIR_DEC=0\r\nCORR_SID=1\r\n"
     "SendInit=0\r\nResol_AD=8192\r\nResol_DEC=4096\r\n", u"Parameters", u"Resol_DEC", u"D",
     u"4096"},
};

// A stored text ("missing": no such key), the default, and what ReadInteger gives.
struct IntegerCase {
  const char16_t* stored;  // nullptr: the key is missing
  std::int32_t def;
  std::int32_t expected;
};

inline const std::vector<IntegerCase> kIntegerCases = {
    {u"0", 5, 0},
    {u"42", 5, 42},
    {u"0x0A", 5, 10},
    {u"0X0a", 5, 10},
    {u"0x1f", 5, 31},
    {u"$1F", 5, 31},
    {u"$ff", 5, 255},
    {u"\" 12\"", 5, 12},  // quotes keep the blank; the conversion skips it
    {u"+5", 0, 5},
    {u"-7", 0, -7},
    {u"00012", 0, 12},
    {u"2147483647", 0, 2147483647},
    {u"-2147483648", 0, INT32_MIN},
    {u"0x7FFFFFFF", 0, 2147483647},
    {u"0xFFFFFFFF", 0, -1},
    {u"$FFFFFFFF", 0, -1},
    {u"0x80000000", 0, INT32_MIN},
    {u"2147483648", 5, 5},
    {u"-2147483649", 5, 5},
    {u"0x100000000", 5, 5},
    {u"12abc", 5, 5},
    {u"abc", 5, 5},
    {u"1.5", 5, 5},
    {u"0x", 5, 5},
    {u"0X", 5, 5},
    {u"$", 5, 5},
    {u"0x1G", 5, 5},
    {u"-", 5, 5},
    {u"", 5, 5},
    {nullptr, 5, 5},
    {nullptr, -9, -9},
};

// A stored text, the default, and what ReadBool gives.
struct BoolCase {
  const char16_t* stored;  // nullptr: the key is missing
  bool def;
  bool expected;
};

inline const std::vector<BoolCase> kBoolCases = {
    {u"1", false, true},    {u"0", true, false},    {u"2", false, true},
    {u"-1", false, true},   {u"0x10", false, true}, {u"0x0", true, false},
    {u"$0", true, false},   {u"yes", false, false}, {u"yes", true, true},
    {u"true", false, false}, {u"false", true, true}, {u"", true, true},
    {u"", false, false},    {nullptr, true, true},  {nullptr, false, false},
};

// One write of a pass.
struct Write {
  const char16_t* section;
  const char16_t* key;
  const char16_t* value;
};

// One read after the pass, in a new pass, and what it gives ("D" is the default).
struct Expect {
  const char16_t* section;
  const char16_t* key;
  const char16_t* expected;
};

// A file (nullptr: none), the writes of one pass over it, the reads that a later pass makes,
// and lines of the text that must be in the file afterwards, in this order.
struct WriteCase {
  const char* name;  // also the name of its expected file in tests/unit/ini_golden/
  const char* file;
  std::vector<Write> writes;
  std::vector<Expect> reads;
  std::vector<std::string_view> linesInOrder;
};

inline const std::vector<WriteCase> kWriteCases = {
    {"new_file",
     nullptr,
     {{u"Configuration", u"Port", u"COM2"}, {u"Parameters", u"DIR_AD", u"1"},
      {u"Configuration", u"LastAlpha", u"12.5"}},
     {{u"Configuration", u"Port", u"COM2"}, {u"Configuration", u"LastAlpha", u"12.5"},
      {u"Parameters", u"DIR_AD", u"1"}},
     {"[Configuration]", "Port=COM2", "LastAlpha=12.5", "[Parameters]", "DIR_AD=1"}},
    {"replace_in_place",
     "; Tavinel settings\r\n[Configuration]\r\nPort=COM1\r\nLastAlpha=1.5\r\n",
     {{u"Configuration", u"Port", u"COM3"}},
     {{u"Configuration", u"Port", u"COM3"}, {u"Configuration", u"LastAlpha", u"1.5"}},
     {"; Tavinel settings", "[Configuration]", "Port=COM3", "LastAlpha=1.5"}},
    {"new_key_at_end_of_section",
     "[Configuration]\r\nPort=COM1\r\n\r\n[Parameters]\r\nDIR_AD=1\r\n",
     {{u"Configuration", u"LastDelta", u"-3"}},
     {{u"Configuration", u"LastDelta", u"-3"}, {u"Parameters", u"DIR_AD", u"1"}},
     {"[Configuration]", "Port=COM1", "LastDelta=-3", "[Parameters]", "DIR_AD=1"}},
    {"new_key_before_a_closing_comment",
     "[A]\r\nx=1\r\n; about B\r\n[B]\r\ny=2\r\n",
     {{u"A", u"k", u"new"}},
     {{u"A", u"k", u"new"}, {u"A", u"x", u"1"}, {u"B", u"y", u"2"}},
     {"[A]", "x=1", "k=new", "[B]", "y=2"}},
    {"new_section_at_end_of_file",
     "[Configuration]\r\nPort=COM1\r\n",
     {{u"Parameters", u"SendInit", u"1"}},
     {{u"Configuration", u"Port", u"COM1"}, {u"Parameters", u"SendInit", u"1"}},
     {"[Configuration]", "Port=COM1", "[Parameters]", "SendInit=1"}},
    {"comments_survive",
     "; first\r\n[Configuration]\r\n;Port=COM9\r\nPort=COM1\r\n  ; indented\r\n"
     "LastAlpha=2\r\n",
     {{u"Configuration", u"Port", u"COM4"}, {u"Configuration", u"LastAlpha", u"3"},
      {u"Configuration", u"LastDelta", u"4"}},
     {{u"Configuration", u"Port", u"COM4"}, {u"Configuration", u"LastAlpha", u"3"},
      {u"Configuration", u"LastDelta", u"4"}},
     {"; first", "[Configuration]", ";Port=COM9", "Port=COM4", "LastAlpha=3", "LastDelta=4"}},
    {"first_duplicate_replaced",
     "[S]\r\nk=1\r\nk=2\r\n",
     {{u"S", u"k", u"3"}},
     {{u"S", u"k", u"3"}},
     {"[S]", "k=3"}},
    {"duplicate_section_gets_the_key_in_the_first",
     "[S]\r\nj=1\r\n[s]\r\nk=2\r\n",
     {{u"S", u"k", u"3"}},
     {{u"S", u"k", u"3"}, {u"S", u"j", u"1"}},
     {"[S]", "j=1", "k=3", "[s]", "k=2"}},
    {"names_match_any_case",
     "[configuration]\r\nPORT=COM1\r\n",
     {{u"Configuration", u"Port", u"COM4"}},
     {{u"CONFIGURATION", u"port", u"COM4"}},
     {"[configuration]", "PORT=COM4"}},
    {"write_then_more_writes",
     "[S]\r\nk=1\r\n",
     {{u"S", u"k", u"2"}, {u"S", u"k", u"3"}, {u"T", u"k", u"4"}, {u"T", u"k", u"5"}},
     {{u"S", u"k", u"3"}, {u"T", u"k", u"5"}},
     {"[S]", "k=3", "[T]", "k=5"}},
    {"empty_value",
     "[S]\r\nk=1\r\n",
     {{u"S", u"k", u""}, {u"S", u"j", u""}},
     {{u"S", u"k", u""}, {u"S", u"j", u""}},
     {"[S]", "k=", "j="}},
};

// --- Running the tables on a back end: `setFile` replaces the settings file with given bytes ---

// A file with one key "k" in section "S" holding `stored`, or none when it is nullptr.
inline std::string StoredFile(const char16_t* stored) {
  return stored ? "[S]\r\nk=" + platform::rtl::ToUtf8(stored) + "\r\n" : "[S]\r\nother=1\r\n";
}

// Checks every read of kReadCases.
template <typename SetFile>
void CheckReadCases(SetFile setFile) {
  using platform::rtl::ToUtf8;
  for (const auto& c : kReadCases) {
    SCOPED_TRACE(c.what);
    setFile(c.file);
    platform::ini::IniFile ini(u"tavinel2.ini");
    EXPECT_EQ(ToUtf8(ini.ReadString(c.section, c.key, c.def)), ToUtf8(c.expected));
  }
}

// Checks every integer of kIntegerCases.
template <typename SetFile>
void CheckIntegerCases(SetFile setFile) {
  for (const auto& c : kIntegerCases) {
    SCOPED_TRACE(c.stored ? platform::rtl::ToUtf8(c.stored) : "missing");
    setFile(StoredFile(c.stored));
    platform::ini::IniFile ini(u"tavinel2.ini");
    EXPECT_EQ(ini.ReadInteger(u"S", u"k", c.def), c.expected);
  }
}

// Checks every Boolean of kBoolCases.
template <typename SetFile>
void CheckBoolCases(SetFile setFile) {
  for (const auto& c : kBoolCases) {
    SCOPED_TRACE((c.stored ? platform::rtl::ToUtf8(c.stored) : "missing") +
                 (c.def ? " def true" : " def false"));
    setFile(StoredFile(c.stored));
    platform::ini::IniFile ini(u"tavinel2.ini");
    EXPECT_EQ(ini.ReadBool(u"S", u"k", c.def), c.expected);
  }
}

// The lines of `bytes`, without their line ends.
inline std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Runs a write case: `setFile` gives the file its starting bytes (nullptr: no file), one pass
// of writes, then reads in a new pass, and the lines of the file in order. Gives the file's
// bytes, which `fileBytes` reads.
template <typename SetFile, typename FileBytes>
std::string CheckWriteCase(const WriteCase& c, SetFile setFile, FileBytes fileBytes) {
  using platform::rtl::ToUtf8;
  setFile(c.file);
  {
    platform::ini::IniFile ini(u"tavinel2.ini");
    for (const auto& w : c.writes) ini.WriteString(w.section, w.key, w.value);
    EXPECT_TRUE(ini.Commit());
  }
  {
    platform::ini::IniFile ini(u"tavinel2.ini");
    for (const auto& r : c.reads) {
      EXPECT_EQ(ToUtf8(ini.ReadString(r.section, r.key, u"D")), ToUtf8(r.expected))
          << ToUtf8(r.section) << "/" << ToUtf8(r.key);
    }
  }
  std::string bytes = fileBytes();
  std::vector<std::string> lines = LinesOf(bytes);
  auto at = lines.begin();
  for (std::string_view wanted : c.linesInOrder) {
    at = std::find(at, lines.end(), wanted);
    if (at == lines.end()) {
      ADD_FAILURE() << "line \"" << wanted << "\" missing or out of order in\n" << bytes;
      break;
    }
    ++at;
  }
  return bytes;
}

}  // namespace ini_cases
