// The settings file: named sections of "key=value" lines, read and written in passes.
//
// A pass is one IniFile object: it is made over a bare file name ("tavinel2.ini"), reads and
// writes typed values, and ends with Commit() (or its destructor), which makes the pass's
// writes land together. Reads of a pass see the pass's own earlier writes.
//
// win32/ini.cpp is the Win32 profile functions over the bare name (so the file lives in the
// Windows directory); posix/ini.cpp is a reader and writer of our own with the same observable
// rules, in a per-user folder (see the top of posix/ini_storage.cpp).
//
// The typed values, the same on both builds:
//   ReadString   the value as stored, or `def` when the key is missing (a key present with an
//                empty value gives "").
//   ReadInteger  the text (missing: ""); when it has 3 or more characters and begins with "0x"
//                or "0X", those two become "$"; then rtl::TextToInteger (decimal or "$"-hex).
//                Text it does not accept, and a missing key or empty value, give `def`.
//   ReadBool     ReadInteger with 1 or 0 as the default; any non-zero number is true.
//   WriteInteger decimal, "-" before a negative number.  WriteBool "1" or "0".
//   WriteString  the text as given.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/rtl.h"

namespace platform::ini {

class IniFile {
 public:
  explicit IniFile(std::u16string fileName);
  ~IniFile();  // Commit() if not yet done
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                            const std::u16string& def);
  std::int32_t ReadInteger(const std::u16string& section, const std::u16string& key,
                           std::int32_t def);
  bool ReadBool(const std::u16string& section, const std::u16string& key, bool def);

  void WriteString(const std::u16string& section, const std::u16string& key,
                   const std::u16string& value);
  void WriteInteger(const std::u16string& section, const std::u16string& key, std::int32_t value);
  void WriteBool(const std::u16string& section, const std::u16string& key, bool value);

  // Ends the pass: makes every write of the pass land. False when any write of the pass failed
  // or the file could not be written; the previous file is then left whole (on win32, where
  // each write lands at once, the writes before the failed one stay and none after it is made).
  // Calling it again gives the same answer and writes nothing more.
  bool Commit();

 private:
  struct Pass;  // the back end's state
  std::unique_ptr<Pass> pass_;
};

// The full path of the settings file that a bare name gives on this build (for messages and
// tests).
std::u16string SettingsPath(const std::u16string& fileName);

// The number that a stored text gives under the ReadInteger rule above, or nothing for text
// that rule does not accept.
std::optional<std::int32_t> IntegerFromText(std::u16string text);
// The same with `def` for text that the rule does not accept.
std::int32_t IntegerFromText(std::u16string text, std::int32_t def);

// --- The typed values, over ReadString and WriteString ---

inline std::optional<std::int32_t> IntegerFromText(std::u16string text) {
  if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    text.replace(0, 2, u"$");
  }
  return rtl::TextToInteger(text);
}

inline std::int32_t IntegerFromText(std::u16string text, std::int32_t def) {
  return IntegerFromText(std::move(text)).value_or(def);
}

inline std::int32_t IniFile::ReadInteger(const std::u16string& section, const std::u16string& key,
                                         std::int32_t def) {
  return IntegerFromText(ReadString(section, key, u""), def);
}

inline bool IniFile::ReadBool(const std::u16string& section, const std::u16string& key, bool def) {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

inline void IniFile::WriteInteger(const std::u16string& section, const std::u16string& key,
                                  std::int32_t value) {
  WriteString(section, key, rtl::IntToStr(value));
}

inline void IniFile::WriteBool(const std::u16string& section, const std::u16string& key,
                               bool value) {
  WriteString(section, key, value ? u"1" : u"0");
}

}  // namespace platform::ini
