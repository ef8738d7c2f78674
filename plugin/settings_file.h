// The settings file "tavinel2.ini": its sections, keys and defaults, and the passes of the
// encoder device and of the set-up dialog over it.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/encoder_device.h"

namespace plugin {

inline const std::u16string kSettingsFileName = u"tavinel2.ini";
inline const std::u16string kConfiguration = u"Configuration";
inline const std::u16string kParameters = u"Parameters";

// What the observer is told when a pass of writes failed.
inline const std::u16string kCannotWrite = u"Impossible d'\u00e9crire dans " + kSettingsFileName;

// One key of the file: its section, its name, and what it reads as when it is missing.
template <typename T>
struct SettingKey {
  const std::u16string& section;
  std::u16string name;
  T def;
};

inline const SettingKey<std::int32_t> kPort{kConfiguration, u"Port", 1};
inline const SettingKey<double> kLastAlpha{kConfiguration, u"LastAlpha", 0.0};
inline const SettingKey<double> kLastDelta{kConfiguration, u"LastDelta", 0.0};
inline const SettingKey<bool> kDirAD{kParameters, u"DIR_AD", false};
inline const SettingKey<bool> kDirDEC{kParameters, u"DIR_DEC", false};
inline const SettingKey<bool> kCorrSid{kParameters, u"CORR_SID", true};
inline const SettingKey<bool> kSendInit{kParameters, u"SendInit", false};
inline const SettingKey<std::int32_t> kResolAD{kParameters, u"Resol_AD", 8192};
inline const SettingKey<std::int32_t> kResolDEC{kParameters, u"Resol_DEC", 8192};

// Everything the encoder start reads.
struct StoredSettings {
  std::int32_t Port = kPort.def;
  Position LastPosition;  // LastAlpha and LastDelta
  LiveSettings live;      // DIR_AD, DIR_DEC, CORR_SID, Resol_AD, Resol_DEC
  bool SendInit = kSendInit.def;
};

// Reads the nine keys in one pass, each with its default. A stored position that is not a
// real (empty, a comma as separator, a word, too large to be finite) reads as 0, as a missing one.
StoredSettings ReadStoredSettings();

// Writes LastDelta and then LastAlpha in one pass; false when the file could not be written.
bool WriteLastPosition(const Position& position);

// The seven values that the set-up dialog shows and stores.
struct SetupValues {
  std::int32_t Port = kPort.def;
  bool DirAD = kDirAD.def;
  bool DirDEC = kDirDEC.def;
  bool CorrSid = kCorrSid.def;
  bool SendInit = kSendInit.def;
  std::int32_t ResolAD = kResolAD.def;
  std::int32_t ResolDEC = kResolDEC.def;
};

// Reads the seven values in one pass, in the order of the struct, each with its default.
SetupValues ReadSetupValues();

// Writes the seven values in one pass, in the order of the struct; false when the file could
// not be written.
bool WriteSetupValues(const SetupValues& values);

}  // namespace plugin
