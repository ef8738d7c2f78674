// The settings file on the posix back end: the typed values, the rules of the text shared with
// the Win32 profile functions (tests/shared/ini_cases.h), the exact bytes that writes leave (the
// expected files in ini_golden/), where the file lives, passes, failures that leave the old file
// whole, and files of any bytes and size.
//
// Set INI_UPDATE_GOLDEN=1 to rewrite the expected files from what the code now writes (then
// read the difference before committing it).
#include "platform/ini.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/ini_document.h"
#include "platform/rtl.h"
#include "tests/shared/file_size_limit.h"
#include "tests/shared/ini_cases.h"
#include "tests/shared/settings_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::ini::IniFile;
using platform::rtl::ToUtf8;
using testing_support::FileSizeLimit;
using testing_support::ScopedEnv;
using testing_support::SettingsFolder;
using testing_support::TempFolder;

// The name must match the one that IniTest::File() builds. With two different names the tests
// would prepare one file while IniFile reads another, and reads would quietly give defaults.
constexpr char16_t kName[] = u"tavinel2.ini";

// ---------------------------------------------------------------------------------------------
// Helpers

// The bytes of a file ("" when it cannot be read).
std::string ReadBytes(const fs::path& path) {
  // Streaming the buffer copies the bytes unchanged, CR and NUL included. A missing file and an
  // empty file both give "", so a test that must tell them apart looks at Entries() or at the
  // file's status instead.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces a file with `bytes`.
void WriteBytes(const fs::path& path, std::string_view bytes) {
  // An existing file is truncated and rewritten in place, so it keeps its inode and permissions,
  // and a symbolic link is followed. The ASSERT in this helper ends the helper alone; the calling
  // test carries on after a failure.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// The names of the entries of a folder, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
  // Hidden names are listed too, so a temporary file left behind by a commit shows up in the
  // comparison. Sorting is needed because directory_iterator promises no order, while the tests
  // compare with a fixed list.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A UTF-8 form of a UTF-16 text, for messages.
std::string Show(const std::u16string& text) { return ToUtf8(text); }

// Each test works in a folder of its own, named by TAVINEL_INI_DIR.
class IniTest : public ::testing::Test {
 protected:
  fs::path Folder() const { return settings_.Path(); }
  fs::path File() const { return settings_.IniPath(); }
  void SetFile(std::string_view bytes) { WriteBytes(File(), bytes); }
  std::string FileBytes() const { return ReadBytes(File()); }

 private:
  SettingsFolder settings_{"ini_test"};
};

// ---------------------------------------------------------------------------------------------
// Reading: the shared tables

using IniRead = IniTest;

// The inner block ends the pass before the folder is listed, so the check also covers anything
// that the destructor might create. Commit answers true here because a pass without writes has
// nothing that could fail.
TEST_F(IniRead, NoFileGivesEveryDefaultAndCreatesNothing) {
  {
    IniFile ini(kName);
    EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u"COM1"), u"COM1");
    EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u""), u"");
    EXPECT_EQ(ini.ReadInteger(u"Parameters", u"Resol_AD", 8192), 8192);
    EXPECT_EQ(ini.ReadInteger(u"Parameters", u"Resol_DEC", -1), -1);
    EXPECT_TRUE(ini.ReadBool(u"Parameters", u"SendInit", true));
    EXPECT_FALSE(ini.ReadBool(u"Parameters", u"DIR_AD", false));
    EXPECT_TRUE(ini.Commit());
  }
  EXPECT_TRUE(Entries(Folder()).empty());
}

TEST_F(IniRead, TextRulesSharedWithWindows) {
  // CheckReadCases replaces the file and opens a new IniFile for each row, so no row sees the
  // cached contents of the one before. SetFile belongs to the fixture, hence the captured this.
  ini_cases::CheckReadCases([this](std::string_view bytes) { SetFile(bytes); });
}

TEST_F(IniRead, IntegerForms) { ini_cases::CheckIntegerCases([this](std::string_view bytes) { SetFile(bytes); }); }

TEST_F(IniRead, BooleanForms) { ini_cases::CheckBoolCases([this](std::string_view bytes) { SetFile(bytes); }); }

// Rules of this back end alone: what the Win32 functions do with these depends on the code page
// or is not theirs to decide.
TEST_F(IniRead, Utf8TextAndByteOrderMark) {
  // The expected text is a view with its own length because one case holds a NUL inside the value,
  // where a plain pointer would end early. Section and key contain no NUL and can stay pointers.
  struct Case {
    const char* what;
    std::string_view file;
    const char16_t* section;
    const char16_t* key;
    std::u16string_view expected;
  };
  // A hex escape swallows all hex digits after it, so "\xFF" and "b" are separate literals;
  // joined, they would read as one escape. The NUL case needs its length for a similar reason: 5
  // bytes for the section line, 5 for k=a, NUL and b, 2 for the line end, 12 in all.
  const Case cases[] = {
      {"UTF-8 value", "[S]\r\nk=Param\xC3\xA8tre \xF0\x9F\x94\xAD\r\n", u"S", u"k",
       u"Param\u00E8tre \U0001F52D"},
      {"UTF-8 names", "[R\xC3\xA9glages]\r\n\xC3\xA9t\xC3\xA9=1\r\n", u"R\u00E9glages",
       u"\u00E9t\u00E9", u"1"},
      {"case folds ASCII only", "[\xC3\x89T\xC3\x89]\r\nk=1\r\n", u"\u00E9t\u00E9", u"k", u"D"},
      {"byte order mark", "\xEF\xBB\xBF[S]\r\nk=bom\r\n", u"S", u"k", u"bom"},
      {"byte order mark only at the start", "[S]\r\n\xEF\xBB\xBFk=x\r\n", u"S", u"k", u"D"},
      {"ill-formed bytes", "[S]\r\nk=a\xFF" "b\xC3\r\n", u"S", u"k", u"a\uFFFDb\uFFFD"},
      {"ill-formed name", "[S\xFF]\r\nk=1\r\n", u"S\uFFFD", u"k", u"1"},
      {"NUL inside a value", std::string_view("[S]\r\nk=a\0b\r\n", 12), u"S", u"k",
       std::u16string_view(u"a\0b", 3)},
      {"lone CR stays in the line", "[S]\r\nk=a\rb\r\n", u"S", u"k", u"a\rb"},
      {"a key before any section is in none", "k=1\r\n[S]\r\n", u"", u"k", u"D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetFile(c.file);
    IniFile ini(kName);
    // Both sides go through Show so that a failure prints readable UTF-8 rather than a list of
    // UTF-16 code units.
    EXPECT_EQ(Show(ini.ReadString(c.section, c.key, u"D")), Show(std::u16string(c.expected)));
  }
}

// ---------------------------------------------------------------------------------------------
// Writing: the shared cases, and the exact bytes each leaves

using IniWrite = IniTest;

// The expected file of a write case.
fs::path GoldenPath(const char* name) {
  // INI_GOLDEN_DIR is a macro that the build has to define as a string. The case name becomes the
  // file name, so names must be unique across the shared table and the local one, or two cases
  // would compare with the same expected file.
  return fs::path(INI_GOLDEN_DIR) / (std::string(name) + ".ini");
}

// Runs a shared write case and compares the file with its expected file byte for byte.
void RunWriteCase(const ini_cases::WriteCase& c, const fs::path& file) {
  SCOPED_TRACE(c.name);
  // CheckWriteCase writes in one pass, reads back in a second and checks the order of lines, then
  // returns the raw bytes. Those bytes are needed because its line check strips CR, and so cannot
  // tell an LF from a CRLF.
  std::string bytes = ini_cases::CheckWriteCase(
      c,
      [&](const char* start) {
        // The file is removed first because the cases share one path: a case whose start is
        // nullptr must really begin without a file. The start text is a C string, so it cannot
        // contain a NUL.
        fs::remove(file);
        if (start) WriteBytes(file, start);
      },
      [&] { return ReadBytes(file); });
  fs::path golden = GoldenPath(c.name);
  // The presence of the variable is what counts, so even an empty value or "0" turns rewriting on.
  // The comparison below then passes by construction, and in such a run just the checks inside
  // CheckWriteCase can still fail.
  if (std::getenv("INI_UPDATE_GOLDEN")) WriteBytes(golden, bytes);
  EXPECT_EQ(bytes, ReadBytes(golden)) << "expected file " << golden;
}

TEST_F(IniWrite, CasesSharedWithWindows) {
  for (const auto& c : ini_cases::kWriteCases) RunWriteCase(c, File());
}

// Cases of this back end alone: the byte-exact keeping of what a Windows code page would not
// read the same, and of line ends that Windows rewrites in its own way.
TEST_F(IniWrite, KeepsTheFilesBytesAndLineEnds) {
  // Replacing a value keeps the line up to its equals sign and drops the rest, blanks included: "
  // Port =  COM1  " becomes "  Port =COM2". A new key goes after the section's last line that is
  // not blank or a closing comment, so in keyless_lines_kept n=2 lands after "more junk" and
  // before the blank line. A value ends at its first CR or LF, so it cannot inject a section line.
  const std::vector<ini_cases::WriteCase> cases = {
      {"lf_line_ends_kept",
       "[S]\nk=1\n\n[T]\nx=1\n",
       {{u"S", u"k", u"2"}, {u"S", u"j", u"3"}, {u"U", u"n", u"4"}},
       {{u"S", u"k", u"2"}, {u"S", u"j", u"3"}, {u"U", u"n", u"4"}, {u"T", u"x", u"1"}},
       {"[S]", "k=2", "j=3", "[T]", "x=1", "[U]", "n=4"}},
      {"no_line_end_at_the_end",
       "[S]\r\nk=1",
       {{u"S", u"j", u"2"}},
       {{u"S", u"k", u"1"}, {u"S", u"j", u"2"}},
       {"[S]", "k=1", "j=2"}},
      {"no_line_end_then_new_section",
       "[S]\r\nk=1",
       {{u"T", u"j", u"2"}},
       {{u"S", u"k", u"1"}, {u"T", u"j", u"2"}},
       {"[S]", "k=1", "", "[T]", "j=2"}},
      {"spacing_kept_on_replace",
       "[Configuration]\r\n  Port =  COM1  \r\nLastAlpha\t=\t\"1.5\"\r\n",
       {{u"Configuration", u"Port", u"COM2"}, {u"Configuration", u"LastAlpha", u"2.5"}},
       {{u"Configuration", u"Port", u"COM2"}, {u"Configuration", u"LastAlpha", u"2.5"}},
       {"  Port =COM2", "LastAlpha\t=2.5"}},
      {"keyless_lines_kept",
       "[S]\r\njunk line\r\nk=1\r\nmore junk\r\n\r\n; about T\r\n[T]\r\n",
       {{u"S", u"n", u"2"}, {u"T", u"m", u"3"}},
       {{u"S", u"n", u"2"}, {u"T", u"m", u"3"}},
       {"junk line", "k=1", "more junk", "n=2", "", "; about T", "[T]", "m=3"}},
      {"empty_section_gets_its_first_key",
       "[S]\r\n\r\n[T]\r\nx=1\r\n",
       {{u"S", u"k", u"1"}},
       {{u"S", u"k", u"1"}},
       {"[S]", "k=1", "", "[T]"}},
      {"utf8_bom_and_ill_formed_bytes_kept",
       "\xEF\xBB\xBF[S]\r\nname=caf\xC3\xA9\r\nbad=\xFF\xFE\r\n",
       {{u"S", u"k", u"Param\u00E8tre"}},
       {{u"S", u"name", u"caf\u00E9"}, {u"S", u"k", u"Param\u00E8tre"},
        {u"S", u"bad", u"\uFFFD\uFFFD"}},
       {"\xEF\xBB\xBF[S]", "name=caf\xC3\xA9", "bad=\xFF\xFE", "k=Param\xC3\xA8tre"}},
      {"value_cut_at_a_line_end",
       "[S]\r\n",
       {{u"S", u"k", u"first\r\n[Evil]\r\nx=1"}, {u"S", u"j", u"a\nb"}},
       {{u"S", u"k", u"first"}, {u"S", u"j", u"a"}, {u"Evil", u"x", u"D"}},
       {"[S]", "k=first", "j=a"}},
      {"blanks_and_quotes_written_as_given",
       "[S]\r\n",
       {{u"S", u"k", u"  padded  "}, {u"S", u"q", u"\"quoted\""}},
       {{u"S", u"k", u"padded"}, {u"S", u"q", u"quoted"}},
       {"k=  padded  ", "q=\"quoted\""}},
      {"only_blank_lines",
       "\r\n\r\n",
       {{u"S", u"k", u"1"}},
       {{u"S", u"k", u"1"}},
       {"", "", "[S]", "k=1"}},
  };
  for (const auto& c : cases) RunWriteCase(c, File());
}

TEST_F(IniWrite, TypedValuesRoundTrip) {
  struct IntCase {
    const char16_t* key;
    std::int32_t value;
    const char* line;
  };
  const IntCase ints[] = {
      {u"zero", 0, "zero=0"},           {u"one", 1, "one=1"},
      {u"minus", -1, "minus=-1"},       {u"resol", 8192, "resol=8192"},
      {u"max", INT32_MAX, "max=2147483647"}, {u"min", INT32_MIN, "min=-2147483648"},
  };
  {
    IniFile ini(kName);
    for (const auto& c : ints) ini.WriteInteger(u"Parameters", c.key, c.value);
    ini.WriteBool(u"Parameters", u"yes", true);
    ini.WriteBool(u"Parameters", u"no", false);
    ini.WriteString(u"Configuration", u"Port", u"COM12");
    ini.WriteString(u"Configuration", u"Unicode", u"\u00E9\U0001F52D");
    EXPECT_TRUE(ini.Commit());
  }
  // The writing pass ended with its block, so this new object has to load the file, and the reads
  // below test what was stored rather than what the first pass held in memory.
  IniFile ini(kName);
  std::vector<std::string> lines = ini_cases::LinesOf(FileBytes());
  for (const auto& c : ints) {
    // The default 77 is none of the stored numbers, so a key that was lost or could not be
    // converted shows up as a mismatch.
    EXPECT_EQ(ini.ReadInteger(u"Parameters", c.key, 77), c.value) << c.line;
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  }
  // Each default is the opposite of the stored value, so falling back to the default would fail
  // the check. The string reads below pin the stored form to "1" and "0".
  EXPECT_TRUE(ini.ReadBool(u"Parameters", u"yes", false));
  EXPECT_FALSE(ini.ReadBool(u"Parameters", u"no", true));
  EXPECT_EQ(ini.ReadString(u"Parameters", u"yes", u""), u"1");
  EXPECT_EQ(ini.ReadString(u"Parameters", u"no", u""), u"0");
  EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u""), u"COM12");
  EXPECT_EQ(ini.ReadString(u"Configuration", u"Unicode", u""), u"\u00E9\U0001F52D");
}

// ---------------------------------------------------------------------------------------------
// Passes

using IniPass = IniTest;

TEST_F(IniPass, ReadsSeeThePassesOwnWritesBeforeTheFileChanges) {
  SetFile("[Configuration]\r\nPort=COM1\r\n");
  IniFile ini(kName);
  EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u""), u"COM1");
  ini.WriteString(u"Configuration", u"Port", u"COM2");
  // The number is given in hexadecimal and stored in decimal: 0x1000 is written as 4096, as the
  // final byte comparison shows.
  ini.WriteInteger(u"Parameters", u"Resol_AD", 0x1000);
  EXPECT_EQ(ini.ReadString(u"configuration", u"PORT", u""), u"COM2");
  EXPECT_EQ(ini.ReadInteger(u"Parameters", u"Resol_AD", 0), 4096);
  EXPECT_EQ(FileBytes(), "[Configuration]\r\nPort=COM1\r\n") << "written before Commit";
  EXPECT_TRUE(ini.Commit());
  // The replaced key stays in its place, while the missing section is appended after a blank line,
  // with the CRLF line ends that the file already uses.
  EXPECT_EQ(FileBytes(), "[Configuration]\r\nPort=COM2\r\n\r\n[Parameters]\r\nResol_AD=4096\r\n");
}

TEST_F(IniPass, TwoPassesOneAfterTheOther) {
  {
    IniFile first(kName);
    first.WriteString(u"Configuration", u"LastAlpha", u"1.25");
    first.WriteString(u"Configuration", u"LastDelta", u"-2.5");
  }  // its end commits
  {
    // The second pass changes LastAlpha alone. The third must still find LastDelta from the first,
    // which shows that a pass rewrites the file from what it loaded and not just from its own
    // writes.
    IniFile second(kName);
    EXPECT_EQ(second.ReadString(u"Configuration", u"LastAlpha", u""), u"1.25");
    second.WriteString(u"Configuration", u"LastAlpha", u"3.75");
  }
  IniFile third(kName);
  EXPECT_EQ(third.ReadString(u"Configuration", u"LastAlpha", u""), u"3.75");
  EXPECT_EQ(third.ReadString(u"Configuration", u"LastDelta", u""), u"-2.5");
}

TEST_F(IniPass, TheFileIsReadOnceAtTheFirstUse) {
  IniFile ini(kName);
  // The constructor must not load the file: this content appears after it has run and is still
  // seen by the first read. The later change is not seen, because that first read fixed the
  // contents for the whole pass.
  SetFile("[S]\r\nk=made after the pass began\r\n");
  EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"made after the pass began");
  SetFile("[S]\r\nk=changed during the pass\r\n");
  EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"made after the pass began");
}

TEST_F(IniPass, CommitIsIdempotentAndAReadOnlyPassWritesNothing) {
  SetFile("[S]\r\nk=1\r\n");
  struct stat before {};
  ASSERT_EQ(stat(File().c_str(), &before), 0);
  {
    IniFile reader(kName);
    EXPECT_EQ(reader.ReadInteger(u"S", u"k", 0), 1);
    EXPECT_TRUE(reader.Commit());
  }
  struct stat after {};
  ASSERT_EQ(stat(File().c_str(), &after), 0);
  // Replacing a file by renaming a new one over it changes the inode number. An equal number
  // therefore shows that the reading pass left the file itself alone, which a comparison of the
  // bytes could not prove.
  EXPECT_EQ(after.st_ino, before.st_ino) << "a pass without writes replaced the file";

  IniFile writer(kName);
  writer.WriteInteger(u"S", u"k", 2);
  EXPECT_TRUE(writer.Commit());
  EXPECT_EQ(FileBytes(), "[S]\r\nk=2\r\n");
  // SetFile plays another program that changes the file after the first Commit. With no write
  // since then, the second Commit must report success and leave the foreign content in place.
  SetFile("[S]\r\nk=changed by someone else\r\n");
  EXPECT_TRUE(writer.Commit());
  EXPECT_EQ(FileBytes(), "[S]\r\nk=changed by someone else\r\n") << "the second Commit wrote";
}

TEST_F(IniPass, ReplacementLeavesNoTemporaryFileAndKeepsPermissions) {
  SetFile("[S]\r\nk=1\r\n");
  // Mode 0640 differs both from the 0600 of a private temporary file and from the usual 0644 of a
  // new one, so the check passes only if the old file's mode was carried over to its replacement.
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    IniFile ini(kName);
    ini.WriteInteger(u"S", u"k", 2);
    EXPECT_TRUE(ini.Commit());
  }
  EXPECT_EQ(Entries(Folder()), std::vector<std::string>{"tavinel2.ini"});
  EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(IniPass, ALinkedFileIsReplacedWhereItLies) {
  fs::create_directory(Folder() / "real");
  WriteBytes(Folder() / "real" / "settings.ini", "[S]\r\nk=1\r\n");
  // A relative link target is resolved from the folder that holds the link, not from the working
  // directory. This is the case that a careless lookup of the real file would miss.
  fs::create_symlink("real/settings.ini", File());
  {
    IniFile ini(kName);
    EXPECT_EQ(ini.ReadInteger(u"S", u"k", 0), 1);
    ini.WriteInteger(u"S", u"k", 2);
    EXPECT_TRUE(ini.Commit());
  }
  // A rename onto the link's own path would turn the link into a regular file and leave the real
  // settings old. The pass has to resolve the link first and do its replacement in the target's
  // folder, which the last check finds free of leftovers.
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadBytes(Folder() / "real" / "settings.ini"), "[S]\r\nk=2\r\n");
  EXPECT_EQ(Entries(Folder() / "real"), std::vector<std::string>{"settings.ini"});
}

// ---------------------------------------------------------------------------------------------
// Where the file lives

TEST(IniLocation, FolderFromTheEnvironment) {
  struct Case {
    const char* iniDir;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // The first variable names the folder itself, with no "tavinel" level added, and wins over the
  // others. Next comes XDG_CONFIG_HOME, then HOME with .config. An empty value counts as unset: ""
  // for the first with "/x" for the second gives /x/tavinel/tavinel2.ini.
  const Case cases[] = {
      {"/opt/ini", "/x", "/h", "/opt/ini/tavinel2.ini"},
      {nullptr, "/x", "/h", "/x/tavinel/tavinel2.ini"},
      {"", "/x", "/h", "/x/tavinel/tavinel2.ini"},
      {nullptr, nullptr, "/h", "/h/.config/tavinel/tavinel2.ini"},
      {nullptr, "", "/h", "/h/.config/tavinel/tavinel2.ini"},
      {"", "", "/home/o b", "/home/o b/.config/tavinel/tavinel2.ini"},
  };
  for (const auto& c : cases) {
    // Each case sets or unsets all three variables, so nothing from the environment in which the
    // tests were started can decide the result.
    ScopedEnv iniDir("TAVINEL_INI_DIR", c.iniDir);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(Show(platform::ini::SettingsPath(kName)), c.expected);
  }
}

TEST(IniLocation, TheFolderIsMadeByTheFirstWriteOnly) {
  TempFolder top;
  ScopedEnv iniDir("TAVINEL_INI_DIR", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", top.path().c_str());
  fs::path folder = top.path() / ".config" / "tavinel";
  EXPECT_EQ(Show(platform::ini::SettingsPath(kName)), (folder / "tavinel2.ini").string());
  {
    IniFile ini(kName);
    EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u"COM1"), u"COM1");
  }
  // The check is made on .config, the topmost folder that would have to be created, so a pass that
  // made just part of the path would be caught as well.
  EXPECT_FALSE(fs::exists(top.path() / ".config")) << "a pass that only reads made a folder";
  {
    IniFile ini(kName);
    ini.WriteString(u"Configuration", u"Port", u"COM5");
    EXPECT_TRUE(ini.Commit());
  }
  EXPECT_EQ(ReadBytes(folder / "tavinel2.ini"), "[Configuration]\r\nPort=COM5\r\n");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// ---------------------------------------------------------------------------------------------
// Failures: the old file stays whole, no temporary file is left

using IniFailure = IniTest;

constexpr std::string_view kOldFile =
    "[Configuration]\r\nPort=COM1\r\nLastAlpha=1.0\r\nLastDelta=2.0\r\n";

// A pass that writes both coordinates, one of them too large for a small limit.
bool WriteCoordinatesPass(std::size_t valueSize) {
  IniFile ini(kName);
  // The text is ASCII, so valueSize is also the number of bytes it takes in the file. Callers pass
  // 100000 to exceed a size limit, or 4 where the failure has to come from permissions and not
  // from size.
  ini.WriteString(u"Configuration", u"LastAlpha", std::u16string(valueSize, u'9'));
  ini.WriteString(u"Configuration", u"LastDelta", u"3.0");
  bool committed = ini.Commit();
  // The answer of a failed Commit must hold: the second call may not report success merely because
  // it was already tried once.
  EXPECT_EQ(ini.Commit(), committed) << "a second Commit answered differently";
  return committed;
}

TEST_F(IniFailure, AFileSizeLimitLikeAFullDisk) {
  SetFile(kOldFile);
  bool committed = false;
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Set());
    committed = WriteCoordinatesPass(100000);
  }

  EXPECT_FALSE(committed);
  EXPECT_EQ(FileBytes(), kOldFile);
  EXPECT_EQ(Entries(Folder()), std::vector<std::string>{"tavinel2.ini"});
}

// Ways of making a folder read-only for this process: its mode (not for root), the immutable
// attribute (chattr +i; root), a read-only bind mount in a mount namespace of this process's
// own (root).
enum class ReadOnlyWay { Mode, Immutable, BindMount };

// Makes a folder read-only one way for the life of the object, when that way works here.
class ReadOnlyFolder {
 public:
  ReadOnlyFolder(const fs::path& folder, ReadOnlyWay way) : folder_(folder), way_(way) {
    bool root = geteuid() == 0;
    switch (way_) {
      case ReadOnlyWay::Mode:
        // Root passes over permission bits, so for root this way would not block anything and
        // counts as inactive. The other two ways need root, so an ordinary user gets just the mode
        // case.
        active_ = !root;
        if (active_) fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::remove);
        break;
      case ReadOnlyWay::Immutable: active_ = root && SetImmutable(true); break;
      case ReadOnlyWay::BindMount: active_ = root && BindReadOnly(); break;
    }
  }
  // The folder must be writable again before the next case calls SetFile and before TempFolder
  // deletes it. Nothing is undone when the way never took effect.
  ~ReadOnlyFolder() {
    if (!active_) return;
    switch (way_) {
      case ReadOnlyWay::Mode:
        fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
        break;
      case ReadOnlyWay::Immutable: SetImmutable(false); break;
      // MNT_DETACH takes the mount out of the tree even while something still uses it. The process
      // itself stays in its own mount namespace until it ends, as nothing here goes back to the
      // old one.
      case ReadOnlyWay::BindMount: umount2(folder_.c_str(), MNT_DETACH); break;
    }
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool active() const { return active_; }

 private:
  // Sets or clears the folder's immutable attribute; false when the file system has none.
  bool SetImmutable(bool on) {
    int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The flags are read, changed in one bit and written back, so other attributes of the folder
    // survive. If reading them failed, the short circuit below keeps the unfilled value from being
    // written.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }
  // Mounts the folder over itself read-only, seen by this process only.
  bool BindReadOnly() {
    // The order is essential. A separate namespace comes first; marking its mounts private then
    // stops the bind mount from spreading to the rest of the system. A bind mount does not take
    // the read-only flag when it is created, so a remount sets it. If that remount fails, the
    // comma expression unmounts the folder and yields false.
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           (mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                  nullptr) == 0 ||
            (umount(folder_.c_str()), false));
  }
  fs::path folder_;
  ReadOnlyWay way_;
  bool active_ = false;
};

TEST_F(IniFailure, AReadOnlyFolder) {
  struct Case {
    const char* what;
    ReadOnlyWay way;
  };
  const Case cases[] = {{"mode 0500", ReadOnlyWay::Mode},
                        {"immutable attribute", ReadOnlyWay::Immutable},
                        {"read-only bind mount", ReadOnlyWay::BindMount}};
  std::string tried;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetFile(kOldFile);
    // The object is made after SetFile, which needs a writable folder, and lives to the end of the
    // loop body, so the checks below run while the folder is still read-only.
    ReadOnlyFolder readOnly(Folder(), c.way);
    if (!readOnly.active()) continue;
    tried += tried.empty() ? c.what : std::string(", ") + c.what;
    EXPECT_FALSE(WriteCoordinatesPass(4));
    EXPECT_EQ(FileBytes(), kOldFile);
    EXPECT_EQ(Entries(Folder()), std::vector<std::string>{"tavinel2.ini"});
  }
  // The ways that really ran are stored with the test result, because a pass alone does not tell
  // whether one or two of them were exercised.
  RecordProperty("ways", tried);
  if (tried.empty()) GTEST_SKIP() << "no way to make a folder read-only for this user here";
}

// Unmounts a mount point at the end of a scope.
struct Unmount {
  fs::path point;
  // A mount point cannot be removed as a folder. The local object in the test is destroyed before
  // the fixture's TempFolder, so the directory is an ordinary one again when it is deleted.
  ~Unmount() { umount2(point.c_str(), MNT_DETACH); }
};

TEST_F(IniFailure, AFullDisk) {
  // A tiny tmpfs, mounted in a mount namespace of this process's own (so that nothing else
  // sees it and it goes away with the process), filled up after the old file.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", Folder().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  }
  Unmount unmount{Folder()};
  // The old file goes in while there is room; the filler then takes what is left.
  SetFile(kOldFile);
  {
    std::ofstream filler(Folder() / "filler", std::ios::binary);
    std::string block(4096, 'x');
    // The flush after each block hands it to the file system at once, so running out of space sets
    // the stream's error state and the next write ends the loop. Without it the error would
    // surface later, when the stream's buffer is emptied.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      filler.flush();
    }
  }
  // The new file would need over 100000 bytes and the whole file system holds 65536, so it could
  // not fit even if the filler were gone.
  EXPECT_FALSE(WriteCoordinatesPass(100000));
  EXPECT_EQ(FileBytes(), kOldFile);
  EXPECT_EQ(Entries(Folder()), (std::vector<std::string>{"filler", "tavinel2.ini"}));
}

TEST_F(IniFailure, AFileWhereTheFolderShouldBe) {
  WriteBytes(Folder() / "plain", "not a folder");
  // The path leads through a regular file, so the folder can neither be opened nor created. This
  // fails for root as well, unlike the cases that rest on permissions.
  ScopedEnv iniDir("TAVINEL_INI_DIR", (Folder() / "plain" / "sub").c_str());
  {
    IniFile ini(kName);
    EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u"COM1"), u"COM1");
    ini.WriteString(u"Configuration", u"Port", u"COM2");
    // The pass still answers from its own writes although they cannot be saved; the failure is
    // reported by Commit alone.
    EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u"COM1"), u"COM2");
    EXPECT_FALSE(ini.Commit());
  }
  EXPECT_EQ(ReadBytes(Folder() / "plain"), "not a folder");
}

TEST_F(IniFailure, AFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
  // The endless device is a node of its own in the test's folder (made as /dev/zero is: major
  // 1, minor 5), never a system file: a fault could otherwise replace /dev/zero itself.
  struct Case {
    const char* what;
    // False means that the object could not be made here and the case is skipped. The lambdas
    // capture nothing, which is what lets them convert to this plain function pointer.
    bool (*make)(const fs::path& file, const fs::path& folder);
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& file, const fs::path&) {
         return fs::create_directory(file);
       }},
      {"a FIFO", [](const fs::path& file, const fs::path&) {
         return mkfifo(file.c_str(), 0600) == 0;
       }},
      {"a link to an endless device", [](const fs::path& file, const fs::path& folder) {
         if (mknod((folder / "zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) return false;
         fs::create_symlink("zero", file);
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all copes with each kind of object from the previous case: a folder, a FIFO or a
    // link, of which it deletes the link and not the target. Removing "zero" when it does not
    // exist is no error.
    fs::remove_all(File());
    fs::remove(Folder() / "zero");
    if (!c.make(File(), Folder())) continue;  // a device node needs root
    std::vector<std::string> entries = Entries(Folder());
    // symlink_status does not follow links, so a link that was replaced by a regular file is
    // noticed. The device behind it is checked separately at the end of the loop.
    auto type = fs::symlink_status(File()).type();
    {
      IniFile ini(kName);  // a FIFO must not block the read, nor the device make it endless
      EXPECT_EQ(ini.ReadString(u"S", u"k", u"D"), u"D");
      ini.WriteString(u"S", u"k", u"1");
      EXPECT_FALSE(ini.Commit());
    }
    EXPECT_EQ(fs::symlink_status(File()).type(), type);
    EXPECT_EQ(Entries(Folder()), entries);
    if (fs::exists(Folder() / "zero")) {
      EXPECT_EQ(fs::status(Folder() / "zero").type(), fs::file_type::character);
    }
  }
}

TEST_F(IniFailure, AFileLargerThanTheLimitIsNeitherReadNorReplaced) {
  SetFile("[S]\r\nk=1\r\n");
  // 64u << 20 is 67108864, so the file is 67108865 bytes long, one more than 64 MiB. resize_file
  // fills the added part with zeros.
  fs::resize_file(File(), (64u << 20) + 1);  // sparse: costs no disk
  {
    IniFile ini(kName);
    EXPECT_EQ(ini.ReadString(u"S", u"k", u"D"), u"D");
    ini.WriteString(u"S", u"k", u"2");
    // A pass that did not read the file must not replace it, or everything after the first line or
    // two would be lost.
    EXPECT_FALSE(ini.Commit());
  }
  EXPECT_EQ(fs::file_size(File()), (64u << 20) + 1);
  std::ifstream in(File(), std::ios::binary);
  // Ten bytes cover the original text: five for "[S]" and five for "k=1", each with its CRLF.
  // Reading just these avoids loading 64 MiB to compare.
  std::string start(10, '\0');
  in.read(start.data(), 10);
  EXPECT_EQ(start, "[S]\r\nk=1\r\n");
}

TEST_F(IniFailure, AFileThatTheUserMayNotChange) {
  if (geteuid() == 0) GTEST_SKIP() << "root may change any file";
  SetFile(kOldFile);
  // The folder stays writable, so a rename over the file would succeed in spite of its mode.
  // Commit can fail here only by respecting the file's own permissions.
  fs::permissions(File(), fs::perms::owner_read);
  EXPECT_FALSE(WriteCoordinatesPass(4));
  EXPECT_EQ(FileBytes(), kOldFile);
  // Without read permission the pass gets its default as if there were no file, yet it must not
  // write as if there were none: Commit has to fail and the old contents stay.
  fs::permissions(File(), fs::perms::none);
  {
    IniFile ini(kName);
    EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u"D"), u"D");
    ini.WriteString(u"Configuration", u"Port", u"COM2");
    EXPECT_FALSE(ini.Commit());
  }
  // FileBytes needs the read permission back; otherwise it would give "" and the comparison would
  // fail for the wrong reason.
  fs::permissions(File(), fs::perms::owner_read);
  EXPECT_EQ(FileBytes(), kOldFile);
}

// ---------------------------------------------------------------------------------------------
// Passes at the same time: on two threads, in two processes, in a missing folder, and one pass
// nested in another on the same thread

using IniConcurrency = IniTest;

constexpr int kRounds = 200;

// Makes `rounds` passes, each of which reads the file, then adds the key "<writer><i>" and
// commits, as the plug-in's passes read before they write. Gives the count of failed commits.
int WriteKeys(const std::string& writer, int rounds) {
  int failed = 0;
  for (int i = 0; i < rounds; ++i) {
    IniFile ini(kName);
    ini.ReadString(u"Configuration", u"Port", u"COM1");
    std::string key = writer + std::to_string(i);
    ini.WriteInteger(u"Keys", std::u16string(key.begin(), key.end()), i);
    if (!ini.Commit()) ++failed;
  }
  return failed;
}

// The keys of `writers` that the file lacks.
std::vector<std::string> MissingKeys(std::initializer_list<std::string> writers, int rounds) {
  std::vector<std::string> missing;
  IniFile ini(kName);
  for (const std::string& writer : writers) {
    for (int i = 0; i < rounds; ++i) {
      std::string key = writer + std::to_string(i);
      if (ini.ReadInteger(u"Keys", std::u16string(key.begin(), key.end()), -1) != i) {
        missing.push_back(key);
      }
    }
  }
  return missing;
}

TEST_F(IniConcurrency, TwoThreadsLoseNoWrite) {
  std::atomic<int> failed{0};
  std::thread other([&] { failed += WriteKeys("thread", kRounds); });
  failed += WriteKeys("main", kRounds);
  other.join();
  EXPECT_EQ(failed.load(), 0);
  std::vector<std::string> missing = MissingKeys({"main", "thread"}, kRounds);
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << 2 * kRounds << " keys lost";
  EXPECT_EQ(Entries(Folder()), std::vector<std::string>{"tavinel2.ini"});
}

TEST_F(IniConcurrency, TwoProcessesLoseNoWrite) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(WriteKeys("child", kRounds) == 0 ? 0 : 1);
  int failed = WriteKeys("parent", kRounds);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's commits failed";
  EXPECT_EQ(failed, 0);
  std::vector<std::string> missing = MissingKeys({"parent", "child"}, kRounds);
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << 2 * kRounds << " keys lost";
  EXPECT_EQ(Entries(Folder()), std::vector<std::string>{"tavinel2.ini"});
}

TEST(IniConcurrencyLocation, PassesThatMakeTheFolderLoseNoWrite) {
  // No folder yet: the passes read without the lock and take it when they commit.
  TempFolder top;
  ScopedEnv iniDir("TAVINEL_INI_DIR", (top.path() / "a" / "b").c_str());
  std::atomic<int> failed{0};
  std::thread other([&] { failed += WriteKeys("thread", 20); });
  failed += WriteKeys("main", 20);
  other.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_TRUE(MissingKeys({"main", "thread"}, 20).empty());
}

TEST_F(IniConcurrency, APassNestedInAnotherOnTheSameThreadGoesOn) {
  SetFile("[S]\r\nk=1\r\n");
  IniFile outer(kName);
  EXPECT_EQ(outer.ReadInteger(u"S", u"k", 0), 1);
  {
    IniFile inner(kName);  // would wait for ever on the outer pass's lock
    EXPECT_EQ(inner.ReadInteger(u"S", u"k", 0), 1);
    inner.WriteInteger(u"S", u"inner", 2);
    EXPECT_TRUE(inner.Commit());
  }
  outer.WriteInteger(u"S", u"outer", 3);
  EXPECT_TRUE(outer.Commit());
  IniFile after(kName);
  EXPECT_EQ(after.ReadInteger(u"S", u"outer", 0), 3);
}

// ---------------------------------------------------------------------------------------------
// Files of any bytes and size: no crash, no hang, time linear in the size

using IniRobustness = IniTest;

// The processor time that this thread spends in `work`, in seconds. Unlike the time on the
// wall it does not grow while other jobs keep the machine busy, nor with the disk's flushes.
template <typename Work>
double ThreadSeconds(Work&& work) {
  timespec before{};
  timespec after{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  return static_cast<double>(after.tv_sec - before.tv_sec) +
         static_cast<double>(after.tv_nsec - before.tv_nsec) * 1e-9;
}

// Work on ten times the bytes takes about ten times as long when the time is linear in the size
// (up to about 31 times was seen, for the cheapest shapes, with every core of the machine kept
// busy by other jobs: the larger work fits the processor's caches less well), about a hundred
// times when it is quadratic; the bound lies between the two.
constexpr double kMostGrowthForTenTimesTheSize = 60.0;

// Checks the growth from `small` to `large` seconds, work on ten times the bytes, and prints
// both figures.
void ExpectLinearGrowth(const std::string& what, double small, double large) {
  std::cout << what << ": " << small * 1e3 << " ms, ten times the size " << large * 1e3 << " ms\n";
  EXPECT_LT(large, kMostGrowthForTenTimesTheSize * small)
      << what << ": ten times the size took " << large / small << " times as long";
}

// Random bytes, heavy in the characters that the reader looks at.
std::string Garbage(std::size_t size, unsigned seed) {
  static constexpr char kStructural[] = "[]=;\"' \t\r\n\0\xEF\xBB\xBF\xC3\xFF\x80";
  // The engine's sequence is laid down by the C++ standard, so a seed named in a failure message
  // reproduces the same bytes.
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) {
    bool structural = engine() % 4 == 0;
    // About one byte in four comes from the structural set. Subtracting 1 drops the terminator
    // that the compiler adds to the literal, while the NUL written inside the literal stays among
    // the choices.
    b = structural ? kStructural[engine() % (sizeof kStructural - 1)] : static_cast<char>(engine());
  }
  return bytes;
}

TEST_F(IniRobustness, RandomBytesReadAndKeptWhole) {
  const std::size_t sizes[] = {0, 1, 2, 3, 17, 1000, 65536, 1u << 20, 10u << 20};
  std::map<std::size_t, double> seconds;  // of the first seed of each size
  for (std::size_t size : sizes) {
    for (unsigned seed = 1; seed <= (size < 100000 ? 20u : 1u); ++seed) {
      SCOPED_TRACE(std::to_string(size) + " bytes, seed " + std::to_string(seed));
      std::string garbage = Garbage(size, seed);
      SetFile(garbage);
      double took = ThreadSeconds([&] {
        {
          IniFile ini(kName);
          ini.ReadString(u"Configuration", u"Port", u"COM1");
          ini.ReadInteger(u"Parameters", u"Resol_AD", 8192);
          ini.ReadBool(u"Parameters", u"SendInit", true);
          ini.WriteString(u"Configuration", u"Port", u"COM7");
          EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u""), u"COM7");
          EXPECT_TRUE(ini.Commit());
        }
        IniFile ini(kName);
        EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u""), u"COM7");
      });
      seconds.emplace(size, took);
      // No "[Configuration]" in random bytes: the section went to the end, all else is kept.
      std::string after = FileBytes();
      EXPECT_EQ(after.substr(0, garbage.size()), garbage);
      EXPECT_LT(after.size(), garbage.size() + 40);
    }
  }
  ExpectLinearGrowth("random bytes, 1 MiB", seconds[1u << 20], seconds[10u << 20]);
}

// Two passes over the settings file at `file` made of `size` bytes or a little more of `unit`
// over and over, then a section: the first reads and writes, the second reads the writes back.
// Gives the processor time they took.
double PassesOverShapes(const fs::path& file, const std::string& unit, std::size_t size) {
  std::string bytes;
  bytes.reserve(size + 64);
  while (bytes.size() < size) bytes += unit;
  WriteBytes(file, bytes + "\n[Configuration]\nPort=COM9\n");
  return ThreadSeconds([] {
    {
      IniFile ini(kName);
      EXPECT_EQ(ini.ReadString(u"Configuration", u"Port", u""), u"COM9");
      EXPECT_EQ(ini.ReadString(u"Configuration", u"LastAlpha", u"D"), u"D");
      EXPECT_EQ(ini.ReadInteger(u"Parameters", u"Resol_AD", 8192), 8192);
      ini.WriteString(u"Configuration", u"LastAlpha", u"1.5");
      ini.WriteString(u"Parameters", u"Resol_AD", u"4096");
      EXPECT_TRUE(ini.Commit());
    }
    IniFile ini(kName);
    EXPECT_EQ(ini.ReadString(u"Configuration", u"LastAlpha", u""), u"1.5");
    EXPECT_EQ(ini.ReadInteger(u"Parameters", u"Resol_AD", 0), 4096);
  });
}

TEST_F(IniRobustness, TenMegabytesOfShapes) {
  struct Case {
    const char* what;
    std::string unit;
  };
  const Case cases[] = {
      {"short keys", "[Sect]\r\nkey=value\r\n"},
      {"line ends only", "\n"},
      {"section lines only", "[a]\n"},
      {"opening brackets", "["},
      {"equals signs", "="},
      {"non-ASCII section names", "[\xC3\xA9]\n"},
      {"comments", ";\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double small = PassesOverShapes(File(), c.unit, 1u << 20);
    double large = PassesOverShapes(File(), c.unit, 10u << 20);
    ExpectLinearGrowth(std::string(c.what) + ", 1 MiB", small, large);
  }
}

TEST_F(IniRobustness, MegabyteLinesAndValues) {
  struct Case {
    const char* what;
    std::string file;
    const char16_t* key;
    bool bigValue;  // false: the default
  };
  // The cases with lines, names and values of `n` bytes.
  auto casesOf = [](std::size_t n) {
    const std::string big(n, 'v');
    return std::vector<Case>{
        {"a long value", "[S]\r\nk=" + big + "\r\n", u"k", true},
        {"a long value, no line end", "[S]\r\nk=" + big, u"k", true},
        {"a long key line without =", "[S]\r\n" + big + "\r\nk=" + big + "\r\n", u"k", true},
        {"a long section name", "[" + big + "]\r\nk=1\r\n", u"k", false},
        {"a long key name", "[S]\r\n" + big + "=1\r\n", u"k", false},
        {"long blanks around",
         "[S]\r\n" + std::string(n, ' ') + "k=" + big + std::string(n, '\t') + "\r\n", u"k", true},
    };
  };
  // One pass over the case's file; gives the processor time it took.
  auto pass = [this](const Case& c, std::size_t n) {
    SetFile(c.file);
    const std::u16string bigValue(n, u'v');
    return ThreadSeconds([&] {
      IniFile ini(kName);
      std::u16string got = ini.ReadString(u"S", c.key, u"D");
      EXPECT_TRUE(c.bigValue ? got == bigValue : got == u"D") << got.size() << " characters";
      ini.WriteString(u"S", u"other", bigValue);
      EXPECT_TRUE(ini.ReadString(u"S", u"other", u"") == bigValue);
      EXPECT_TRUE(ini.Commit());
    });
  };
  constexpr std::size_t kMegabyte = 1u << 20;
  const std::vector<Case> small = casesOf(kMegabyte / 10);
  const std::vector<Case> large = casesOf(kMegabyte);
  for (std::size_t i = 0; i < large.size(); ++i) {
    SCOPED_TRACE(large[i].what);
    double smallSeconds = pass(small[i], kMegabyte / 10);
    double largeSeconds = pass(large[i], kMegabyte);
    ExpectLinearGrowth(std::string(large[i].what) + ", 100 KiB", smallSeconds, largeSeconds);
  }
}

}  // namespace
