// The plug-in's identity under Wine: the information record and the version text through the
// real DLL's exports (also from a copy loaded by full path out of a folder off the search
// path), the version lookup over fixture libraries built from resource scripts, and the number
// format that the load step sets against the user's regional settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/version.h"
#include "plugin/Vars_DLL_Tavinel.h"
#include "tests/shared/identity_fields.h"
#include "watcher.h"

namespace {

using identity_cases::kFields;
using plugin::TDLLInfos;
using ReturnDLLinfosFn = TDLLInfos*(__stdcall*)(TDLLInfos*);
using GetDLLVerFn = const wchar_t*(__stdcall*)();
using InitFn = std::int32_t(__stdcall*)(std::int32_t*, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t, std::int32_t);
using CloseFn = std::int32_t(__stdcall*)();

std::filesystem::path ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A text of the library up to its zero, in UTF-8 for readable failures.
std::string Utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}
std::string Utf8(const char16_t* text) {
  return Utf8(reinterpret_cast<const wchar_t*>(text));
}

// The plug-in DLL, loaded for one test and unloaded after it.
class LoadedPlugin {
 public:
  explicit LoadedPlugin(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {}
  ~LoadedPlugin() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  HMODULE Module() const { return module_; }
  template <typename F>
  F Export(const char* name) const {
    auto address = GetProcAddress(module_, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<F>(reinterpret_cast<void*>(address));
  }
  // The record as a host whose own record held `fill` in every byte receives it.
  std::vector<std::uint8_t> RecordBytes(std::uint8_t fill) const {
    TDLLInfos record;
    std::memset(&record, fill, sizeof record);
    EXPECT_EQ(Export<ReturnDLLinfosFn>("ReturnDLLinfos")(&record), &record);
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
  }
  TDLLInfos Record() const {
    TDLLInfos record{};
    Export<ReturnDLLinfosFn>("ReturnDLLinfos")(&record);
    return record;
  }
  std::string Version() const { return Utf8(Export<GetDLLVerFn>("GetDLLVer")()); }

 private:
  HMODULE module_;
};

class IdentityExports : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(plugin.Module(), nullptr); }
  LoadedPlugin plugin{wine_harness::PluginDllPath()};
};

TEST_F(IdentityExports, TwoCallsGiveTheSameRecordWhateverTheHostsRecordHeld) {
  const std::vector<std::uint8_t> zeros = plugin.RecordBytes(0x00);
  const std::vector<std::uint8_t> ones = plugin.RecordBytes(0xFF);
  ASSERT_EQ(zeros.size(), 24u);
  EXPECT_EQ(zeros, ones);
  EXPECT_EQ(ones[4], 201);
  EXPECT_THAT(std::vector<std::uint8_t>(ones.begin() + 5, ones.begin() + 8),
              ::testing::ElementsAre(0, 0, 0));
  TDLLInfos record;
  std::memcpy(&record, ones.data(), sizeof record);
  for (const auto& field : kFields) {
    SCOPED_TRACE(field.name);
    ASSERT_NE(record.*field.member, nullptr);
    if (field.text != nullptr) {
      EXPECT_EQ(Utf8(record.*field.member), field.text);
    } else {
      EXPECT_GT(std::char_traits<char16_t>::length(record.*field.member), 0u);
      EXPECT_LE(std::char_traits<char16_t>::length(record.*field.member), 79u);
    }
  }
}

TEST_F(IdentityExports, TextsThatTheHostChangedReadAsTheirFixedTextsAgain) {
  const TDLLInfos before = plugin.Record();
  for (const auto& field : kFields) {
    SCOPED_TRACE(field.name);
    const std::string fixed = Utf8(before.*field.member);
    std::fill_n(before.*field.member, plugin::kInfoTextCapacity, u'x');
    const TDLLInfos after = plugin.Record();
    EXPECT_EQ(after.*field.member, before.*field.member);
    EXPECT_EQ(Utf8(after.*field.member), fixed);
  }
}

TEST_F(IdentityExports, NullRecordAddressIsAnsweredWithoutAFault) {
  EXPECT_EQ(plugin.Export<ReturnDLLinfosFn>("ReturnDLLinfos")(nullptr), nullptr);
  EXPECT_EQ(Utf8(plugin.Record().Version), "1.10.26");
}

TEST_F(IdentityExports, VersionTextOfTheLibraryStaysReadableAfterTheCall) {
  const wchar_t* text = plugin.Export<GetDLLVerFn>("GetDLLVer")();
  ASSERT_NE(text, nullptr);
  plugin.Record();
  EXPECT_EQ(Utf8(text), "Tavinel DLL version 2.2.1.8");
  EXPECT_EQ(plugin.Version(), "Tavinel DLL version 2.2.1.8");
}

// A copy of the plug-in under another name, in a folder of its own that is on no search path,
// whose file version reads 5.6.7.8: a version read from the original file (which the bare name
// finds through the search path) shows.
class RelocatedPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder = std::filesystem::path(temp) /
             (L"tavinel identity " + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    copy = folder / L"Relocated plug-in.dll";
    std::string bytes = Bytes(wine_harness::PluginDllPath());
    const std::string from = Utf16Bytes(u"2.2.1.8");
    const std::string to = Utf16Bytes(u"5.6.7.8");
    std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(from, at + 1), std::string::npos) << "one file version text";
    bytes.replace(at, to.size(), to);
    std::ofstream(copy, std::ios::binary) << bytes;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  static std::string Utf16Bytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  }
  std::filesystem::path folder, copy;
};

TEST_F(RelocatedPlugin, VersionIsReadFromTheLoadedFileAndTheLibraryStillUnloads) {
  ASSERT_EQ(GetModuleHandleW(L"Tavinel_telescope.dll"), nullptr) << "the original is loaded";
  {
    LoadedPlugin relocated(copy.wstring());
    ASSERT_NE(relocated.Module(), nullptr);
    EXPECT_EQ(relocated.Version(), "Tavinel DLL version 5.6.7.8");
    EXPECT_EQ(relocated.Version(), "Tavinel DLL version 5.6.7.8");
    EXPECT_EQ(Utf8(relocated.Record().PluginName), "Plugin Telescope");
  }
  // Asking for its own file took no hold on the library: the host's FreeLibrary unloaded it.
  EXPECT_EQ(GetModuleHandleW(copy.c_str()), nullptr);
  EXPECT_TRUE(DeleteFileW(copy.c_str()));
}

// The lookup over files whose version resources come from the fixtures' resource scripts
// (built next to this program), and the version text built from each outcome.
TEST(FileVersionLookup, EachKindOfFile) {
  const std::filesystem::path here = ProgramFolder();
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path notALibrary =
      std::filesystem::path(temp) /
      (L"identity " + std::to_wstring(GetCurrentProcessId()) + L".dll");
  std::ofstream(notALibrary) << "not a library";
  struct Case {
    const char* name;
    std::wstring file;
    std::optional<std::u16string> version;
    const char* text;
  };
  const Case cases[] = {
      {"the plug-in", wine_harness::PluginDllPath(), u"2.2.1.8", "Tavinel DLL version 2.2.1.8"},
      {"no version resource", (here / L"identity_no_version.dll").wstring(), std::nullopt,
       "Tavinel DLL version = ???"},
      {"no such file", (here / L"identity_no_such_file.dll").wstring(), std::nullopt,
       "Tavinel DLL version = ???"},
      {"not a library", notALibrary.wstring(), std::nullopt, "Tavinel DLL version = ???"},
      {"only another language", (here / L"identity_other_language.dll").wstring(), u"",
       "Tavinel DLL version "},
      {"only another code page", (here / L"identity_other_code_page.dll").wstring(), u"",
       "Tavinel DLL version "},
      {"040C04E4 without FileVersion", (here / L"identity_no_file_version.dll").wstring(), u"",
       "Tavinel DLL version "},
      {"empty FileVersion", (here / L"identity_empty_file_version.dll").wstring(), u"",
       "Tavinel DLL version "},
      {"another block first", (here / L"identity_two_blocks.dll").wstring(), u"3.4.5.6",
       "Tavinel DLL version 3.4.5.6"},
      // A bare name goes to the system as it is, which finds it in the program's folder.
      {"bare name", L"identity_two_blocks.dll", u"3.4.5.6", "Tavinel DLL version 3.4.5.6"},
      {"bare name found nowhere", L"identity_found_nowhere.dll", std::nullopt,
       "Tavinel DLL version = ???"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string file(c.file.begin(), c.file.end());
    EXPECT_EQ(platform::version::ReadFileVersion(file), c.version);
    EXPECT_EQ(Utf8(plugin::DLLVersionTextOf(file)), c.text);
  }
  plugin::FinalizeVarsDll();
  DeleteFileW(notALibrary.c_str());
}

// The settings file of the prefix, where the profile functions keep a bare name.
std::filesystem::path IniPath() {
  wchar_t folder[MAX_PATH] = {};
  GetWindowsDirectoryW(folder, MAX_PATH);
  return std::filesystem::path(folder) / L"tavinel2.ini";
}

// The user's decimal separator set to `separator` for the object's lifetime.
class UserDecimalSeparator {
 public:
  explicit UserDecimalSeparator(const wchar_t* separator) {
    wchar_t text[4] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4);
    before_ = text[0] != L'\0' ? text : L".";
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator);
  }
  ~UserDecimalSeparator() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, before_.c_str()); }
  UserDecimalSeparator(const UserDecimalSeparator&) = delete;
  UserDecimalSeparator& operator=(const UserDecimalSeparator&) = delete;

 private:
  std::wstring before_;
};

TEST(LoadStep, RealNumberTextsUseAPointWhateverTheUsersDecimalSeparator) {
  ASSERT_EQ(GetModuleHandleW(L"Tavinel_telescope.dll"), nullptr) << "loaded before the test";
  UserDecimalSeparator comma(L",");
  wchar_t seen[4] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, seen, 4);
  ASSERT_STREQ(seen, L",");
  // The position stored by an earlier session, read at the start and written again at the
  // close (the start's calibration finds no box on the port and fails).
  {
    std::ofstream file(IniPath(), std::ios::binary);
    file << "[Configuration]\r\nPort=7\r\nLastAlpha=1.25\r\nLastDelta=-0.5\r\n";
  }
  wine_harness::MessageBoxWatcher watcher;
  {
    LoadedPlugin plugin(wine_harness::PluginDllPath());
    ASSERT_NE(plugin.Module(), nullptr);
    std::int32_t value = 0;
    EXPECT_EQ(plugin.Export<InitFn>("InitCodeursDevice_DLL")(&value, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(plugin.Export<CloseFn>("CloseCodeursDevice_DLL")(), 1);
  }
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, L"tavinel2.ini");
  const std::string ini = Bytes(IniPath());
  DeleteFileW(IniPath().c_str());
  EXPECT_THAT(ini, ::testing::HasSubstr("LastAlpha=1.25\r\n"));
  EXPECT_THAT(ini, ::testing::HasSubstr("LastDelta=-0.5\r\n"));
  EXPECT_EQ(watcher.Texts(), std::vector<std::wstring>{L"No respond from Tavinel!"});
}

}  // namespace
