// The settings file on the win32 back end, run under Wine: the file lands in the Windows
// directory, the typed values and the rules of the text that the posix back end shares
// (tests/shared/ini_cases.h), long values, the flush, and a failed write.
//
// Every test starts and ends without C:\windows\tavinel2.ini (the prefix's Windows directory).
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "platform/rtl.h"
#include "tests/shared/ini_cases.h"

namespace {

using platform::ini::IniFile;

constexpr char16_t kName[] = u"tavinel2.ini";

// The Windows form of a text.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// A UTF-8 form of a text, for messages.

// The full path of the settings file, as the back end gives it.
std::wstring SettingsFile() { return Wide(platform::ini::SettingsPath(kName)); }

// Has the system write out and drop its copy of the file, so that the next call reads the disk.
void FlushProfile() { WritePrivateProfileStringW(nullptr, nullptr, nullptr, L"tavinel2.ini"); }

// Whether a file exists.
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes the settings file.
void RemoveSettingsFile() {
  FlushProfile();
  DeleteFileW(SettingsFile().c_str());
  FlushProfile();
}

// Replaces the settings file with `bytes`.
void SetFile(std::string_view bytes) {
  FlushProfile();
  HANDLE file = CreateFileW(SettingsFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size());
  FlushProfile();
}

// The bytes of the settings file on the disk ("" when there is none).
std::string FileBytes() {
  HANDLE file = CreateFileW(SettingsFile().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

class IniWine : public ::testing::Test {
 protected:
  void SetUp() override { RemoveSettingsFile(); }
  void TearDown() override { RemoveSettingsFile(); }
};

TEST_F(IniWine, TheFileLandsInTheWindowsDirectory) {
  wchar_t folder[MAX_PATH] = {};
  UINT size = GetWindowsDirectoryW(folder, MAX_PATH);
  ASSERT_GT(size, 0u);
  std::wstring expected = std::wstring(folder, size) + L"\\tavinel2.ini";
  EXPECT_EQ(SettingsFile(), expected);
  std::wstring lower = SettingsFile();
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  EXPECT_EQ(lower, L"c:\\windows\\tavinel2.ini");

  EXPECT_FALSE(Exists(L"C:\\windows\\tavinel2.ini"));
  {
    IniFile ini(kName);
    ini.WriteString(u"Configuration", u"Port", u"COM3");
    EXPECT_TRUE(ini.Commit());
  }
  EXPECT_TRUE(Exists(L"C:\\windows\\tavinel2.ini"));
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  if (_wcsicmp(current, folder) != 0) {
    EXPECT_FALSE(Exists(L".\\tavinel2.ini")) << "a copy in the current directory";
  }
}

TEST_F(IniWine, NoFileGivesEveryDefault) {
  IniFile ini(kName);
  EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u"COM1"), u"COM1");
  EXPECT_EQ(ini.ReadInteger(u"Parameters", u"Resol_AD", 8192), 8192);
  EXPECT_TRUE(ini.ReadBool(u"Parameters", u"SendInit", true));
  EXPECT_FALSE(ini.ReadBool(u"Parameters", u"DIR_AD", false));
  EXPECT_TRUE(ini.Commit());
  EXPECT_FALSE(Exists(SettingsFile()));
}

TEST_F(IniWine, TextRulesSharedWithPosix) {
  ini_cases::CheckReadCases([](std::string_view bytes) { SetFile(bytes); });
}

TEST_F(IniWine, IntegerForms) { ini_cases::CheckIntegerCases([](std::string_view bytes) { SetFile(bytes); }); }

TEST_F(IniWine, BooleanForms) { ini_cases::CheckBoolCases([](std::string_view bytes) { SetFile(bytes); }); }

TEST_F(IniWine, WriteCasesSharedWithPosix) {
  for (const auto& c : ini_cases::kWriteCases) {
    SCOPED_TRACE(c.name);
    ini_cases::CheckWriteCase(
        c,
        [](const char* start) {
          RemoveSettingsFile();
          if (start) SetFile(start);
        },
        [] {
          FlushProfile();
          return FileBytes();
        });
  }
}

TEST_F(IniWine, TypedValuesRoundTrip) {
  struct IntCase {
    const char16_t* key;
    std::int32_t value;
    const char* line;
  };
  const IntCase ints[] = {
      {u"zero", 0, "zero=0"},           {u"minus", -1, "minus=-1"},
      {u"resol", 8192, "resol=8192"},   {u"max", INT32_MAX, "max=2147483647"},
      {u"min", INT32_MIN, "min=-2147483648"},
  };
  {
    IniFile ini(kName);
    for (const auto& c : ints) ini.WriteInteger(u"Parameters", c.key, c.value);
    ini.WriteBool(u"Parameters", u"yes", true);
    ini.WriteBool(u"Parameters", u"no", false);
    ini.WriteString(u"Configuration", u"Port", u"COM12");
    EXPECT_TRUE(ini.Commit());
  }
  std::vector<std::string> lines = ini_cases::LinesOf(FileBytes());
  for (const auto& c : ints) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "yes=1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "no=0"), lines.end());
  IniFile ini(kName);
  for (const auto& c : ints) EXPECT_EQ(ini.ReadInteger(u"Parameters", c.key, 77), c.value);
  EXPECT_TRUE(ini.ReadBool(u"Parameters", u"yes", false));
  EXPECT_FALSE(ini.ReadBool(u"Parameters", u"no", true));
  EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u""), u"COM12");
}

TEST_F(IniWine, HexadecimalWithZeroX) {
  SetFile("[Parameters]\r\nResol_AD=0x0A\r\nResol_DEC=0xFFFFFFFF\r\n");
  IniFile ini(kName);
  EXPECT_EQ(ini.ReadInteger(u"Parameters", u"Resol_AD", 0), 10);
  EXPECT_EQ(ini.ReadInteger(u"Parameters", u"Resol_DEC", 0), -1);
}

TEST_F(IniWine, ReadsSeeThePassesOwnWrites) {
  IniFile ini(kName);
  ini.WriteString(u"Configuration", u"LastAlpha", u"1.25");
  EXPECT_EQ(ini.ReadString(u"Configuration", u"LastAlpha", u""), u"1.25");
  ini.WriteInteger(u"Configuration", u"LastAlpha", 7);
  EXPECT_EQ(ini.ReadInteger(u"Configuration", u"LastAlpha", 0), 7);
  EXPECT_TRUE(ini.Commit());
}

TEST_F(IniWine, ValuesLongerThanTheFirstBuffer) {
  // Around the first buffer's size (256), and far past it.
  const std::size_t sizes[] = {254, 255, 256, 257, 511, 512, 5000, 40000};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    std::u16string value(size, u'x');
    value.back() = u'!';
    {
      IniFile ini(kName);
      ini.WriteString(u"S", u"long", value);
      EXPECT_TRUE(ini.Commit());
    }
    IniFile ini(kName);
    EXPECT_TRUE(ini.ReadString(u"S", u"long", u"") == value);
  }
}

TEST_F(IniWine, CommitFlushesEveryWriteToTheDisk) {
  IniFile ini(kName);
  ini.WriteString(u"Configuration", u"Port", u"COM3");
  ini.WriteString(u"Configuration", u"LastAlpha", u"12.5");
  ini.WriteString(u"Configuration", u"LastDelta", u"-3.25");
  EXPECT_TRUE(ini.Commit());
  EXPECT_TRUE(ini.Commit()) << "a second Commit answered differently";
  std::vector<std::string> lines = ini_cases::LinesOf(FileBytes());
  for (const char* line : {"[Configuration]", "Port=COM3", "LastAlpha=12.5", "LastDelta=-3.25"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

TEST_F(IniWine, AFailedWriteMakesCommitFail) {
  // A folder that does not exist: the system refuses the write.
  IniFile ini(u"C:\\no such folder\\tavinel2.ini");
  ini.WriteString(u"Configuration", u"Port", u"COM3");
  ini.WriteString(u"Configuration", u"LastAlpha", u"1");
  EXPECT_FALSE(ini.Commit());
  EXPECT_FALSE(ini.Commit()) << "a second Commit answered differently";
  EXPECT_FALSE(Exists(L"C:\\no such folder"));
}

}  // namespace

namespace {

TEST_F(IniWine, APassStopsAtTheWriteThatFailed) {
  IniFile ini(kName);
  ini.WriteString(u"Parameters", u"Before", u"1");
  // Another program holds the file for itself: the next write cannot be made.
  HANDLE held = CreateFileW(SettingsFile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
  ini.WriteString(u"Parameters", u"Refused", u"2");
  CloseHandle(held);
  ini.WriteString(u"Parameters", u"After", u"3");  // the file could be written again
  EXPECT_FALSE(ini.Commit());
  std::vector<std::string> lines = ini_cases::LinesOf(FileBytes());
  EXPECT_THAT(lines, ::testing::Contains("Before=1"));
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains("Refused=2")));
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains("After=3")));
}

}  // namespace
