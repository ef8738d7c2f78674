// Inputs on which the fuzz targets (tests/fuzz) found faults, kept as plain cases.
#include <gtest/gtest.h>

#include <string>

#include "platform/ini.h"
#include "tests/shared/settings_folder.h"

namespace {

using namespace std::string_literals;
using platform::ini::IniFile;

const std::u16string kName = u"regression.ini";

// A settings folder of its own for each test, named by TAVINEL_INI_DIR, removed afterwards.
class SettingsFileRegression : public ::testing::Test, protected testing_support::SettingsFolder {
 protected:
  SettingsFileRegression() : SettingsFolder("fuzz_regressions") {}
  void SetUp() override { ASSERT_FALSE(Path().empty()); }
  void SetFile(const std::string& bytes) { WriteIni(bytes, "regression.ini"); }
};

// Writing one key must not change what another key reads, also when the file's last line,
// without a line end, ends in a lone CR that the line end added after it could pair with.
TEST_F(SettingsFileRegression, AWriteLeavesTheOtherKeysAsTheyRead) {
  struct Case {
    const char* name;
    std::string file;
    std::u16string section, key;            // the key written
    std::u16string otherSection, otherKey;  // a key that must read as before
  };
  const Case cases[] = {
      {"key added after a last line ending in CR, LF file", "[S]\nk=v\r", u"S", u"k2", u"S", u"k"},
      {"section added after a last line ending in CR, LF file", "[S]\nk=v\r", u"T", u"x", u"S",
       u"k"},
      {"key added after a last line ending in CR, CRLF file", "[S]\r\nk=v\r", u"S", u"k2", u"S",
       u"k"},
      {"section added after a last line ending in CR, CRLF file", "[S]\r\nk=v\r", u"T", u"x", u"S",
       u"k"},
      {"as the ini target found it",
       "[abc]\n\0\0\x01"
       "5[Takvinel]\r\nComPort=1]\r"s,
       u"abc", u"key2", u"abc", u"ComPort"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetFile(c.file);
    std::u16string before;
    {
      IniFile ini(kName);
      before = ini.ReadString(c.otherSection, c.otherKey, u"(missing)");
      ini.WriteString(c.section, c.key, u"x");
      ASSERT_TRUE(ini.Commit());
    }
    IniFile again(kName);
    EXPECT_EQ(again.ReadString(c.section, c.key, u"(missing)"), u"x");
    EXPECT_EQ(again.ReadString(c.otherSection, c.otherKey, u"(missing)"), before);
  }
}

}  // namespace
