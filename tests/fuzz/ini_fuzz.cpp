// The settings file over fuzzed bytes: a pass reads some keys, writes one and commits; a new
// pass must read the written key as written and every other key as before.
//
// Input, in order (missing bytes read as zero):
//   1 byte   the section written: below 0x80 one of the names below or of the file's sections
//            (by the byte's value modulo their count); from 0x80 on a name of the (byte & 31)
//            bytes that follow
//   1 byte   the key written, chosen the same way among keys
//   1 byte   the length L of the value (L mod 48), then its L bytes
//   the rest the file's bytes
// Bytes of names and of the value are UTF-16 units U+0000 to U+00FD; 0xFE is U+20AC and 0xFF
// the pair of U+1F600.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "platform/posix/ini_document.h"
#include "platform/rtl.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using platform::ini::IniFile;

const std::u16string kFileName = u"fuzz.ini";
const std::u16string kMissing = u"\uFFFF(missing)";

const std::u16string kSections[] = {u"Tavinel", u"TAVINEL",  u"Encoder",
                                    u"",        u"Se ction", u"\u00dcber"};
const std::u16string kKeys[] = {u"ComPort", u"comport",         u"ResolAD", u"k",
                                u"",        u"Key With Spaces", u"\u00e4"};

fs::path folder;

// The settings folder for the whole run: under $TMPDIR when it is set, else in memory when the
// machine has /dev/shm (every pass commits with fsync). A run that crashes leaves it behind.
void MakeFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir
                     : fs::is_directory("/dev/shm")       ? "/dev/shm"
                                                          : "/tmp";
  std::string pattern = base + "/ini_fuzz.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  folder = pattern;
  setenv("TAVINEL_INI_DIR", folder.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
}

void AppendUnit(std::u16string& text, unsigned char byte) {
  if (byte == 0xFE) {
    text.push_back(u'\u20AC');
  } else if (byte == 0xFF) {
    text += u"\U0001F600";
  } else {
    text.push_back(byte);
  }
}

std::u16string Units(const std::string& bytes) {
  std::u16string text;
  for (unsigned char c : bytes) AppendUnit(text, c);
  return text;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// A name a line can hold and give back: no line break or zero, no blanks at its ends.
bool FitsALine(std::u16string_view name) {
  return name.find_first_of(std::u16string_view(u"\r\n\0", 3)) == std::u16string_view::npos &&
         Trim(name).size() == name.size();
}
bool ValidSection(std::u16string_view name) {
  return FitsALine(name);
}
// A key name also has no "=", and does not start as a comment or a section.
bool ValidKey(std::u16string_view name) {
  return FitsALine(name) && name.find(u'=') == std::u16string_view::npos &&
         (name.empty() || (name.front() != u';' && name.front() != u'['));
}

// The section and key names a file holds, by a plain reading of its lines.
void NamesIn(const std::string& bytes, std::vector<std::u16string>& sections,
             std::vector<std::u16string>& keys) {
  std::size_t at = 0;
  while (at < bytes.size() && sections.size() + keys.size() < 64) {
    std::size_t lf = bytes.find('\n', at);
    std::string line = bytes.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    at = lf == std::string::npos ? bytes.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::u16string text = platform::rtl::FromUtf8(line);
    std::u16string_view content = Trim(text);
    if (content.empty() || content.front() == u';') continue;
    std::size_t close = content.rfind(u']');
    if (content.front() == u'[' && close != std::u16string_view::npos) {
      std::u16string name(Trim(content.substr(1, close - 1)));
      if (ValidSection(name)) sections.push_back(name);
    } else if (std::size_t eq = content.find(u'='); eq != std::u16string_view::npos) {
      std::u16string name(Trim(content.substr(0, eq)));
      if (ValidKey(name)) keys.push_back(name);
    }
  }
}

// What a read gives back for a written value: the value up to its first line break or zero,
// without blanks at its ends, and without a pair of quotes around it.
std::u16string ReadsBackAs(std::u16string_view value) {
  value = value.substr(
      0, std::min(value.find_first_of(std::u16string_view(u"\r\n\0", 3)), value.size()));
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::u16string(value);
}

struct Probe {
  std::u16string section;
  std::u16string key;
  std::u16string before;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in(data, size);
  // The choices need the file, which comes last: read the selectors first, choose after.
  std::uint8_t sectionSelector = in.Byte();
  std::string sectionBytes = sectionSelector >= 0x80 ? in.Bytes(sectionSelector & 31) : "";
  std::uint8_t keySelector = in.Byte();
  std::string keyBytes = keySelector >= 0x80 ? in.Bytes(keySelector & 31) : "";
  const std::u16string value = Units(in.Bytes(in.Byte() % 48));
  const std::string file = in.Rest();

  std::vector<std::u16string> sections(std::begin(kSections), std::end(kSections));
  std::vector<std::u16string> keys(std::begin(kKeys), std::end(kKeys));
  NamesIn(file, sections, keys);
  // One of `choices`, or the name spelled out when it is one a line can hold.
  auto pick = [](std::uint8_t selector, const std::string& bytes,
                 const std::vector<std::u16string>& choices, bool (*valid)(std::u16string_view)) {
    if (selector < 0x80) return choices[selector % choices.size()];
    std::u16string name = Units(bytes);
    return valid(name) ? name : choices.front();
  };
  const std::u16string section = pick(sectionSelector, sectionBytes, sections, ValidSection);
  const std::u16string key = pick(keySelector, keyBytes, keys, ValidKey);
  const std::u16string expected = ReadsBackAs(value);
  const std::string detail = "section=" + fuzz::Show(section) + " key=" + fuzz::Show(key) +
                             " value=" + fuzz::Show(value) + " file=" + fuzz::Show(file);

  const fs::path path = folder / "fuzz.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out) std::abort();
  }

  std::vector<Probe> probes;
  {
    IniFile ini(kFileName);
    for (std::size_t s = 0; s < sections.size() && s < 8; ++s) {
      for (std::size_t k = 0; k < keys.size() && k < 8; ++k) {
        probes.push_back({sections[s], keys[k], ini.ReadString(sections[s], keys[k], kMissing)});
      }
    }
    ini.WriteString(section, key, value);
    FUZZ_CHECK(ini.ReadString(section, key, kMissing) == expected, detail);
    FUZZ_CHECK(ini.Commit(), detail);
  }

  IniFile again(kFileName);
  const std::u16string back = again.ReadString(section, key, kMissing);
  FUZZ_CHECK(back == expected, detail + " read back " + fuzz::Show(back));
  for (const Probe& p : probes) {
    const bool written = SameName(p.section, section) && SameName(p.key, key);
    const std::u16string now = again.ReadString(p.section, p.key, kMissing);
    FUZZ_CHECK(now == (written ? expected : p.before),
               detail + " probe section=" + fuzz::Show(p.section) + " key=" + fuzz::Show(p.key) +
                   " before " + fuzz::Show(p.before) + " after " + fuzz::Show(now));
  }
  return 0;
}
