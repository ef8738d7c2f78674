// The plug-in's identity: the information record and its buffers, the load step's number
// format, and the version text built over a stand-in lookup.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl.h"
#include "platform/version.h"
#include "plugin/Vars_DLL_Tavinel.h"
#include "tests/shared/identity_fields.h"

namespace {

using identity_cases::kFields;
using platform::rtl::ToUtf8;
using plugin::TDLLInfos;

// A text of the library, up to its terminating zero, in UTF-8 for readable failures.
std::string Text(const char16_t* text) {
  return ToUtf8(std::u16string(text));
}

// The library between its load and unload steps.
class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override { plugin::InitializeVarsDll(); }
  void TearDown() override {
    platform::version::SetVersionStandIn(nullptr);
    plugin::FinalizeVarsDll();
  }

  // The record as a host with `fill` in every byte of its own record receives it.
  static std::vector<std::uint8_t> RecordBytes(std::uint8_t fill) {
    TDLLInfos record;
    std::memset(&record, fill, sizeof record);
    EXPECT_EQ(plugin::FillDLLInfos(&record), &record);
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
  }
  static TDLLInfos Record() {
    TDLLInfos record{};
    plugin::FillDLLInfos(&record);
    return record;
  }
};

using InformationRecord = LoadedLibrary;

TEST_F(InformationRecord, EveryFieldIsWrittenWhateverTheHostsRecordHeld) {
  for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    SCOPED_TRACE(static_cast<int>(fill));
    std::vector<std::uint8_t> bytes = RecordBytes(fill);
    TDLLInfos record;
    std::memcpy(&record, bytes.data(), sizeof record);
    EXPECT_EQ(record.PluginCode, 201);
    // The filler and, on a build with wider pointers, the padding after it.
    for (std::size_t i = offsetof(TDLLInfos, Filler); i < offsetof(TDLLInfos, Author); ++i) {
      EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
    for (const auto& field : kFields) {
      SCOPED_TRACE(field.name);
      const char16_t* text = record.*field.member;
      ASSERT_NE(text, nullptr);
      if (field.text != nullptr) {
        EXPECT_EQ(Text(text), field.text);
      } else {
        std::u16string credit(text);
        EXPECT_FALSE(credit.empty());
        EXPECT_LE(credit.size(), 79u);
      }
    }
  }
  EXPECT_EQ(RecordBytes(0x00), RecordBytes(0xFF));
}

TEST_F(InformationRecord, EveryCallHandsOutTheSameFiveBuffersOfEightyCharacters) {
  const TDLLInfos first = Record();
  const TDLLInfos second = Record();
  std::vector<char16_t*> buffers;
  for (const auto& field : kFields) {
    EXPECT_EQ(first.*field.member, second.*field.member) << field.name;
    buffers.push_back(first.*field.member);
  }
  // The host may use all 80 code units of each buffer: none reaches into another.
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    for (std::size_t j = 0; j < buffers.size(); ++j) {
      if (i == j) continue;
      const bool apart = buffers[j] >= buffers[i] + plugin::kInfoTextCapacity ||
                         buffers[i] >= buffers[j] + plugin::kInfoTextCapacity;
      EXPECT_TRUE(apart) << kFields[i].name << " and " << kFields[j].name;
    }
  }
}

TEST_F(InformationRecord, TextsThatTheHostChangedAreWrittenAgain) {
  const TDLLInfos before = Record();
  for (const auto& field : kFields) {
    SCOPED_TRACE(field.name);
    const std::string fixed = Text(before.*field.member);
    // The whole buffer overwritten, no terminating zero left.
    std::fill_n(before.*field.member, plugin::kInfoTextCapacity, u'x');
    const TDLLInfos after = Record();
    EXPECT_EQ(after.*field.member, before.*field.member);
    EXPECT_EQ(Text(after.*field.member), fixed);
  }
}

TEST_F(InformationRecord, NullAddressGetsNothingAndIsAnsweredAsGiven) {
  EXPECT_EQ(plugin::FillDLLInfos(nullptr), nullptr);
  EXPECT_EQ(Text(Record().PluginName), "Plugin Telescope");
}

TEST(InformationRecordUnloaded, NoBuffersBeforeTheLoadStep) {
  TDLLInfos record{};
  EXPECT_THROW(plugin::FillDLLInfos(&record), std::logic_error);
  EXPECT_EQ(record.PluginName, nullptr);
}

TEST(LoadStep, DecimalSeparatorBecomesAPointAndBuffersStay) {
  platform::rtl::SetDecimalSeparator(u',');
  plugin::InitializeVarsDll();
  EXPECT_EQ(platform::rtl::DecimalSeparator(), u'.');
  EXPECT_EQ(ToUtf8(platform::rtl::FloatToStr(-0.5)), "-0.5");
  TDLLInfos first{};
  plugin::FillDLLInfos(&first);
  // A second load step keeps the buffers that the host already holds.
  plugin::InitializeVarsDll();
  TDLLInfos second{};
  plugin::FillDLLInfos(&second);
  EXPECT_EQ(first.Description, second.Description);
  plugin::FinalizeVarsDll();
}

// The lookup that a test puts in place of the real one.
class VersionText : public LoadedLibrary {
 protected:
  void Answer(std::function<platform::version::FileVersion()> answer) {
    platform::version::SetVersionStandIn([this, answer](const std::u16string& name) {
      asked.push_back(name);
      return answer();
    });
  }
  std::vector<std::u16string> asked;
};

TEST_F(VersionText, EachOutcomeOfTheLookup) {
  struct Case {
    const char* name;
    std::function<platform::version::FileVersion()> answer;
    std::u16string text;
  };
  const std::u16string longVersion(300, u'9');
  const Case cases[] = {
      {"found", [] { return u"2.2.1.8"; }, u"Tavinel DLL version 2.2.1.8"},
      {"empty value", [] { return u""; }, u"Tavinel DLL version "},
      {"no version information", [] { return std::nullopt; }, u"Tavinel DLL version = ???"},
      {"no memory", []() -> platform::version::FileVersion { throw std::bad_alloc(); },
       u"Tavinel DLL version = Error !"},
      {"system error", []() -> platform::version::FileVersion { throw std::runtime_error("read"); },
       u"Tavinel DLL version = Error !"},
      {"accented", [] { return u"2.2 b\u00eata"; }, u"Tavinel DLL version 2.2 b\u00eata"},
      {"longer than a record text", [&] { return longVersion; },
       u"Tavinel DLL version " + longVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(c.answer);
    EXPECT_EQ(ToUtf8(plugin::DLLVersionText()), ToUtf8(c.text));
  }
}

TEST_F(VersionText, AsksAboutTheLibrarysOwnFileByItsFullPathAfreshOnEachCall) {
  int calls = 0;
  Answer([&] { return ++calls == 1 ? u"1.0" : u"1.1"; });
  EXPECT_EQ(Text(plugin::DLLVersionText()), "Tavinel DLL version 1.0");
  EXPECT_EQ(Text(plugin::DLLVersionText()), "Tavinel DLL version 1.1");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], asked[1]);
  // In this program, the code is the test program's own.
  std::filesystem::path path(ToUtf8(asked[0]));
  EXPECT_TRUE(path.is_absolute()) << path;
  EXPECT_EQ(path.filename(), "identity_tests");
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(VersionText, BuiltTextStaysReadableUntilTheNextCall) {
  Answer([] { return u"3.4.5.6"; });
  const char16_t* text = plugin::DLLVersionText();
  // Other work of the library in between leaves it alone.
  Record();
  platform::rtl::FloatToStr(1.25);
  EXPECT_EQ(Text(text), "Tavinel DLL version 3.4.5.6");
  // The fixed answers do not depend on a held text.
  Answer([] { return std::nullopt; });
  const char16_t* unknown = plugin::DLLVersionText();
  Answer([]() -> platform::version::FileVersion { throw std::bad_alloc(); });
  EXPECT_EQ(Text(plugin::DLLVersionText()), "Tavinel DLL version = Error !");
  EXPECT_EQ(Text(unknown), "Tavinel DLL version = ???");
}

TEST_F(VersionText, TheNamedFileIsAskedAbout) {
  Answer([] { return u"7"; });
  EXPECT_EQ(Text(plugin::DLLVersionTextOf(u"telescope.dll")), "Tavinel DLL version 7");
  EXPECT_EQ(asked, std::vector<std::u16string>{u"telescope.dll"});
}

// Files on this system carry no version resources.
TEST(FileVersionLookup, NoFileHasVersionInformationHere) {
  const std::u16string self = platform::version::ThisModuleFileName();
  EXPECT_EQ(platform::version::ReadFileVersion(self), std::nullopt);
  EXPECT_EQ(platform::version::ReadFileVersion(u"no such file.dll"), std::nullopt);
  EXPECT_EQ(Text(plugin::DLLVersionText()), "Tavinel DLL version = ???");
}

}  // namespace
