// A pass over a settings file on Windows: the Win32 profile functions over the bare file name,
// so that Windows keeps the file in its own folder (GetWindowsDirectoryW), where existing
// installations have it. Each write goes to WritePrivateProfileStringW at once, until one fails:
// the pass writes nothing after it. Commit flushes the system's copy of the file and tells
// whether every write of the pass succeeded.
//
// GetPrivateProfileStringW removes trailing blanks from the default that it hands back, so a
// default with trailing blanks comes back without them here.
#include <windows.h>

#include "platform/ini.h"
#include "platform/win32/wide.h"

namespace platform::ini {

struct IniFile::Pass {
  std::wstring fileName;
  bool changed = false;  // writes not yet flushed
  bool failed = false;   // a write of the pass that the system refused
};

namespace {

// The Windows form of a text (wchar_t is UTF-16 there).
using win32::Wide;

// The interface form of a Windows text.
std::u16string Narrow(const wchar_t* text, std::size_t size) {
  return std::u16string(text, text + size);
}

}  // namespace

std::u16string SettingsPath(const std::u16string& fileName) {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    UINT size = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (size == 0) return fileName;
    if (size < folder.size()) {
      folder.resize(size);
      break;
    }
    folder.resize(size);  // too small: `size` counts the terminating null too
  }
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return Narrow(folder.data(), folder.size()) + fileName;
}

IniFile::IniFile(std::u16string fileName) : pass_(std::make_unique<Pass>()) {
  pass_->fileName = Wide(fileName);
}

IniFile::~IniFile() { Commit(); }

std::u16string IniFile::ReadString(const std::u16string& section, const std::u16string& key,
                                   const std::u16string& def) {
  std::wstring wideSection = Wide(section), wideKey = Wide(key), wideDef = Wide(def);
  std::wstring buffer(256, L'\0');
  for (;;) {
    DWORD got = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), wideDef.c_str(),
                                         buffer.data(), static_cast<DWORD>(buffer.size()),
                                         pass_->fileName.c_str());
    // A value that fills the buffer may have been cut: try again with twice the room.
    if (got + 1 < buffer.size()) return Narrow(buffer.data(), got);
    buffer.assign(buffer.size() * 2, L'\0');
  }
}

void IniFile::WriteString(const std::u16string& section, const std::u16string& key,
                          const std::u16string& value) {
  // The pass stops at a write that failed: the keys before it stay written, the later ones
  // keep their stored values.
  if (pass_->failed) return;
  if (!WritePrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), Wide(value).c_str(),
                                  pass_->fileName.c_str())) {
    pass_->failed = true;
  }
  pass_->changed = true;
}

bool IniFile::Commit() {
  if (pass_->changed) {
    pass_->changed = false;
    // All three null: the system writes out its copy of the file. This call always answers
    // FALSE, so only the writes' own answers count.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, pass_->fileName.c_str());
  }
  return !pass_->failed;
}

}  // namespace platform::ini
