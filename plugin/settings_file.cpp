/*
 * Carries the encoder's start values between the ini file and the plug-in's structures. The start
 * takes all its values in a single read pass, while the close writes back just the two
 * coordinates. Each pass opens its own IniFile, so nothing is cached here between the start and
 * the close.
 */
#include "plugin/settings_file.h"

#include "platform/ini.h"
#include "platform/rtl.h"

namespace plugin {

namespace ini = platform::ini;
namespace rtl = platform::rtl;

namespace {

// A stored real: its value, or 0 when the key is missing or its text is no finite real.
double ReadReal(ini::IniFile& file, const std::u16string& key) {
  auto value = rtl::TextToReal(file.ReadString(kConfiguration, key, u"0"));
  // An empty result becomes 0.0, so an unreadable coordinate never stops the start.
  return value ? static_cast<double>(*value) : 0.0;
}

}  // namespace

StoredSettings ReadStoredSettings() {
  ini::IniFile file(kSettingsFileName);
  StoredSettings s;
  s.Port = file.ReadInteger(kConfiguration, u"Port", 1);
  s.LastPosition.CurrentDelta = ReadReal(file, u"LastDelta");
  s.LastPosition.CurrentAlpha = ReadReal(file, u"LastAlpha");
  s.live.DirAD = file.ReadBool(kParameters, u"DIR_AD", false);
  s.live.DirDEC = file.ReadBool(kParameters, u"DIR_DEC", false);
  s.SendInit = file.ReadBool(kParameters, u"SendInit", false);
  s.live.CorrSid = file.ReadBool(kParameters, u"CORR_SID", true);
  s.live.ResolAD = file.ReadInteger(kParameters, u"Resol_AD", 8192);
  s.live.ResolDEC = file.ReadInteger(kParameters, u"Resol_DEC", 8192);
  return s;
}

bool WriteLastPosition(const Position& position) {
  ini::IniFile file(kSettingsFileName);
  file.WriteString(kConfiguration, u"LastDelta", rtl::FloatToStr(position.CurrentDelta));
  file.WriteString(kConfiguration, u"LastAlpha", rtl::FloatToStr(position.CurrentAlpha));
  // The two writes report nothing themselves; the result of Commit alone decides the answer.
  return file.Commit();
}

}  // namespace plugin
