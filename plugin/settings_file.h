// The settings file "tavinel2.ini": its sections, keys and defaults, and the two passes of the
// encoder device over it.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/encoder_device.h"

namespace plugin {

inline const std::u16string kSettingsFileName = u"tavinel2.ini";
inline const std::u16string kConfiguration = u"Configuration";
inline const std::u16string kParameters = u"Parameters";

// Everything the encoder start reads.
struct StoredSettings {
  std::int32_t Port = 1;
  Position LastPosition;  // LastAlpha and LastDelta
  LiveSettings live;      // DIR_AD, DIR_DEC, CORR_SID, Resol_AD, Resol_DEC
  bool SendInit = false;
};

// Reads the nine keys in one pass, each with its default. A stored position that is not a
// real (empty, a comma as separator, a word, too large to be finite) reads as 0, as a missing one.
StoredSettings ReadStoredSettings();

// Writes LastDelta and then LastAlpha in one pass; false when the file could not be written.
bool WriteLastPosition(const Position& position);

}  // namespace plugin
