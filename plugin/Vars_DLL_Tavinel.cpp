#include "plugin/Vars_DLL_Tavinel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/rtl.h"
#include "platform/version.h"

namespace plugin {
namespace {

// The fixed texts, in field order, and where each goes in the record.
constexpr std::array<std::u16string_view, 5> kTexts = {kPluginName, kAuthor, kDescription, kVersion,
                                                       kDate};
constexpr std::array<char16_t * TDLLInfos::*, 5> kFields = {
    &TDLLInfos::PluginName, &TDLLInfos::Author, &TDLLInfos::Description, &TDLLInfos::Version,
    &TDLLInfos::Date};
static_assert(std::all_of(kTexts.begin(), kTexts.end(), [](std::u16string_view text) {
  return text.size() < kInfoTextCapacity;
}));

// The state lives from load to unload and has no destructor of its own, so nothing depends on
// the order in which the library's statics are torn down: the unload step releases it.
// The record: zero from the start, its filler never written.
TDLLInfos DLLInfos{};
// The held version text, or null.
std::u16string* versionText = nullptr;
// Calls from several host threads take turns.
std::mutex stateMutex;

// The fixed text of a version answer.
const char16_t* Fixed(std::u16string_view text) {
  return text.data();
}

}  // namespace

void InitializeVarsDll() {
  platform::rtl::SetDecimalSeparator(u'.');
  std::lock_guard lock(stateMutex);
  for (auto field : kFields) {
    if (DLLInfos.*field == nullptr) DLLInfos.*field = new char16_t[kInfoTextCapacity]();
  }
}

void FinalizeVarsDll() {
  std::lock_guard lock(stateMutex);
  for (auto field : kFields) {
    delete[](DLLInfos.*field);
    DLLInfos.*field = nullptr;
  }
  delete versionText;
  versionText = nullptr;
}

TDLLInfos* FillDLLInfos(TDLLInfos* infos) {
  std::lock_guard lock(stateMutex);
  if (DLLInfos.PluginName == nullptr) throw std::logic_error("the library is not loaded");
  DLLInfos.PluginCode = kPluginCode;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    char16_t* buffer = DLLInfos.*kFields[i];
    std::copy(kTexts[i].begin(), kTexts[i].end(), buffer);
    buffer[kTexts[i].size()] = u'\0';
  }
  // Every byte, the filler included.
  if (infos != nullptr) std::memcpy(infos, &DLLInfos, sizeof DLLInfos);
  return infos;
}

const char16_t* DLLVersionText() {
  try {
    return DLLVersionTextOf(platform::version::ThisModuleFileName());
  } catch (...) {
    return Fixed(kVersionError);
  }
}

const char16_t* DLLVersionTextOf(const std::u16string& fileName) {
  try {
    platform::version::FileVersion version = platform::version::ReadFileVersion(fileName);
    if (!version) return Fixed(kVersionUnknown);
    auto built = std::make_unique<std::u16string>(kVersionPrefix);
    built->append(*version);
    std::lock_guard lock(stateMutex);
    delete versionText;
    versionText = built.release();
    return versionText->c_str();
  } catch (...) {
    return Fixed(kVersionError);
  }
}

}  // namespace plugin
