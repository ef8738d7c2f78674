// A pass over a settings file on POSIX: the file is read once, at the pass's first read or
// write; writes change the pass's copy, which its reads see; Commit puts the copy in place of
// the file in one step (see ini_storage.cpp for the location and the replacement, and
// ini_document.cpp for the rules of the text).
#include "platform/ini.h"

#include <utility>

#include "platform/posix/ini_document.h"
#include "platform/posix/ini_storage.h"
#include "platform/rtl.h"

namespace platform::ini {

struct IniFile::Pass {
  std::string folder;
  std::string path;
  bool loaded = false;
  bool readable = true;  // false when the file is there but could not be read
  detail::Document document;
  bool changed = false;  // writes not yet committed
  bool failed = false;   // a write of the pass that did not or will not land

  // Reads the file into the pass at its first use.
  void Load() {
    if (loaded) return;
    loaded = true;
    detail::FileContent content = detail::ReadWhole(path);
    readable = content.status != detail::FileContent::Status::Unreadable;
    document = detail::Document::Parse(content.bytes);
  }
};

namespace {

// The path of a bare name's file in the settings folder.
std::string PathIn(const std::string& folder, const std::u16string& fileName) {
  return folder + "/" + rtl::ToUtf8(fileName);
}

}  // namespace

std::u16string SettingsPath(const std::u16string& fileName) {
  return rtl::FromUtf8(PathIn(detail::SettingsFolder(), fileName));
}

IniFile::IniFile(std::u16string fileName) : pass_(std::make_unique<Pass>()) {
  pass_->folder = detail::SettingsFolder();
  pass_->path = PathIn(pass_->folder, fileName);
}

IniFile::~IniFile() { Commit(); }

std::u16string IniFile::ReadString(const std::u16string& section, const std::u16string& key,
                                   const std::u16string& def) {
  pass_->Load();
  return pass_->document.Find(section, key).value_or(def);
}

void IniFile::WriteString(const std::u16string& section, const std::u16string& key,
                          const std::u16string& value) {
  pass_->Load();
  if (!pass_->readable) {
    pass_->failed = true;
    return;
  }
  pass_->document.Set(section, key, value);
  pass_->changed = true;
}

bool IniFile::Commit() {
  if (pass_->changed) {
    pass_->changed = false;
    if (!detail::ReplaceWhole(pass_->folder, pass_->path, pass_->document.Serialize())) {
      pass_->failed = true;
    }
  }
  return !pass_->failed;
}

}  // namespace platform::ini
