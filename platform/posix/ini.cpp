// A pass over a settings file on POSIX: the file is read once, at the pass's first read or
// write; writes change the pass's copy, which its reads see; Commit puts the copy in place of
// the file in one step (see ini_storage.cpp for the location and the replacement, and
// ini_document.cpp for the rules of the text).
//
// A pass is exclusive from its first read to its commit: it takes the lock beside the file
// before it reads the file and lets it go when it commits. Where the lock cannot be had at the
// first read (no folder yet, or one this user may not write), the pass reads without it and, if
// it has writes to commit, takes the lock then, reads the file afresh and makes its writes again
// on what it finds, so that a pass that came in between keeps its writes. A pass begun on a
// thread while another pass of the same thread holds the lock goes without it, since waiting
// there would never end.
#include "platform/ini.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/posix/ini_document.h"
#include "platform/posix/ini_storage.h"
#include "platform/rtl.h"

namespace platform::ini {
namespace {

// The lock files that this thread's passes hold.
thread_local std::vector<std::string> locksOfThisThread;

}  // namespace

struct IniFile::Pass {
  struct Write {
    std::u16string section, key, value;
  };

  std::string folder;
  std::string path;
  bool loaded = false;
  bool readable = true;  // false when the file is there but could not be read
  detail::Document document;
  bool changed = false;  // writes not yet committed
  bool failed = false;   // a write of the pass that did not or will not land
  bool nested = false;   // begun while another pass of this thread held the lock
  detail::FileLock lock;
  std::vector<Write> unlockedWrites;  // writes made while the lock was not held

  ~Pass() { Unlock(); }

  // Reads the file into the pass at its first use, under the lock when it can be had.
  void Load() {
    if (loaded) return;
    loaded = true;
    nested = std::find(locksOfThisThread.begin(), locksOfThisThread.end(), path) !=
             locksOfThisThread.end();
    if (!nested) Lock();
    Read();
  }

  void Read() {
    detail::FileContent content = detail::ReadWhole(path);
    readable = content.status != detail::FileContent::Status::Unreadable;
    document = detail::Document::Parse(content.bytes);
  }

  void Set(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
    document.Set(section, key, value);
    if (!lock.Held() && !nested) unlockedWrites.push_back(Write{section, key, value});
    changed = true;
  }

  // Before the file is replaced: the lock, and the writes made without it again on the file as
  // it now is.
  void LockForCommit() {
    if (lock.Held() || nested || !detail::MakeFolders(folder) || !Lock()) return;
    Read();
    if (!readable) return;
    for (const Write& w : unlockedWrites) document.Set(w.section, w.key, w.value);
    unlockedWrites.clear();
  }

  bool Lock() {
    if (!lock.Take(folder, path)) return false;
    locksOfThisThread.push_back(path);
    return true;
  }

  void Unlock() {
    if (!lock.Held()) return;
    lock.Release();
    locksOfThisThread.erase(std::find(locksOfThisThread.begin(), locksOfThisThread.end(), path));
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
  pass_->Set(section, key, value);
}

bool IniFile::Commit() {
  if (pass_->changed) {
    pass_->changed = false;
    pass_->LockForCommit();
    if (!pass_->readable ||
        !detail::ReplaceWhole(pass_->folder, pass_->path, pass_->document.Serialize())) {
      pass_->failed = true;
    }
  }
  pass_->Unlock();
  return !pass_->failed;
}

}  // namespace platform::ini
