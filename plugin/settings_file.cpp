/*
 * Carries settings between the ini file and plain structs. Each public function opens the file
 * anew, and the key's value type selects the Read or Write overload, hence the text conversion.
 * The writing functions return the result of Commit, so a failure reaches their caller.
 */
#include "plugin/settings_file.h"

#include "platform/ini.h"
#include "platform/rtl.h"

namespace plugin {

namespace ini = platform::ini;
namespace rtl = platform::rtl;

namespace {

std::int32_t Read(ini::IniFile& file, const SettingKey<std::int32_t>& key) {
  return file.ReadInteger(key.section, key.name, key.def);
}

bool Read(ini::IniFile& file, const SettingKey<bool>& key) {
  return file.ReadBool(key.section, key.name, key.def);
}

// A stored real: its value, or 0 when the key is missing or its text is no finite real.
double Read(ini::IniFile& file, const SettingKey<double>& key) {
  // A missing key yields the text "0" and so the value 0; key.def serves only when the text does
  // not convert.
  auto value = rtl::TextToReal(file.ReadString(key.section, key.name, u"0"));
  return value ? static_cast<double>(*value) : key.def;
}

void Write(ini::IniFile& file, const SettingKey<std::int32_t>& key, std::int32_t value) {
  file.WriteInteger(key.section, key.name, value);
}

void Write(ini::IniFile& file, const SettingKey<bool>& key, bool value) {
  file.WriteBool(key.section, key.name, value);
}

// A real in the run-time library's general format.
void Write(ini::IniFile& file, const SettingKey<double>& key, double value) {
  // The load step sets the decimal separator to '.', so one half is written as "0.5" whatever the
  // user's regional settings.
  file.WriteString(key.section, key.name, rtl::FloatToStr(value));
}

}  // namespace

StoredSettings ReadStoredSettings() {
  ini::IniFile file(kSettingsFileName);
  StoredSettings s;
  s.Port = Read(file, kPort);
  s.LastPosition.CurrentDelta = Read(file, kLastDelta);
  s.LastPosition.CurrentAlpha = Read(file, kLastAlpha);
  s.live.DirAD = Read(file, kDirAD);
  s.live.DirDEC = Read(file, kDirDEC);
  s.SendInit = Read(file, kSendInit);
  s.live.CorrSid = Read(file, kCorrSid);
  s.live.ResolAD = Read(file, kResolAD);
  s.live.ResolDEC = Read(file, kResolDEC);
  return s;
}

// Stores the angles in radians, unrounded by this code; the next start calibrates on them.
bool WriteLastPosition(const Position& position) {
  ini::IniFile file(kSettingsFileName);
  Write(file, kLastDelta, position.CurrentDelta);
  Write(file, kLastAlpha, position.CurrentAlpha);
  return file.Commit();
}

SetupValues ReadSetupValues() {
  ini::IniFile file(kSettingsFileName);
  SetupValues v;
  v.Port = Read(file, kPort);
  v.DirAD = Read(file, kDirAD);
  v.DirDEC = Read(file, kDirDEC);
  v.CorrSid = Read(file, kCorrSid);
  v.SendInit = Read(file, kSendInit);
  v.ResolAD = Read(file, kResolAD);
  v.ResolDEC = Read(file, kResolDEC);
  // The result is dropped: the values already read are returned whether or not this succeeds.
  file.Commit();
  return v;
}

// Changes the file alone: a running EncoderDevice keeps its settings until SetSettings is called,
// and the last position is not among the keys written.
bool WriteSetupValues(const SetupValues& v) {
  ini::IniFile file(kSettingsFileName);
  Write(file, kPort, v.Port);
  Write(file, kDirAD, v.DirAD);
  Write(file, kDirDEC, v.DirDEC);
  Write(file, kCorrSid, v.CorrSid);
  Write(file, kSendInit, v.SendInit);
  Write(file, kResolAD, v.ResolAD);
  Write(file, kResolDEC, v.ResolDEC);
  return file.Commit();
}

}  // namespace plugin
