// The set-up operation: the dialog opened with the stored settings, which become the live
// settings at once, and the observer's choices stored on OK.
//
// OK stores nothing half-way: the seven values are read from the controls and checked while
// the window is still open, and a value that does not do keeps the window open with a message
// and the focus in its field. Only fields that the observer can change are checked; a field
// that is disabled is written back as it was read.
#include <optional>
#include <string>

#include "platform/forms.h"
#include "platform/ini.h"
#include "platform/rtl.h"
#include "platform/ui.h"
#include "platform/version.h"
#include "plugin/plugin_state.h"
#include "plugin/settings_file.h"
#include "setup/Setup.h"

namespace setup {
namespace {

// The seven values that OK stores.
using Choices = plugin::SetupValues;

// The values on the form, or the message that tells the observer which one to correct and
// the field it is in.
struct Checked {
  std::optional<Choices> choices;
  std::u16string refusal;
  platform::forms::Control* field = nullptr;
};

bool IsPort(std::int32_t n) {
  return n >= 1 && n <= 12;
}
bool IsResolution(std::int32_t n) {
  return n != 0;
}

// The whole number in `field` (the settings file's rule for integers) when `valid` takes it; a
// field that the observer cannot change gives `asRead`, unchecked.
std::optional<std::int32_t> FieldNumber(const platform::forms::Control& field, std::int32_t asRead,
                                        bool (*valid)(std::int32_t)) {
  if (!field.Operable()) return asRead;
  auto n = platform::ini::IntegerFromText(field.Text());
  if (!n || !valid(*n)) return std::nullopt;
  return n;
}

Checked ReadChoices(TSetupCodeursTavinelDODAZO& form, const Choices& asRead) {
  Choices c;
  auto port = FieldNumber(form.ComboBoxNumCOM, asRead.Port, IsPort);
  if (!port)
    return {std::nullopt, u"Port COM : entrez un nombre entier de 1 à 12", &form.ComboBoxNumCOM};
  c.Port = *port;
  c.DirAD = form.CheckBox_DIR_AD.Checked();
  c.DirDEC = form.CheckBox_DIR_DEC.Checked();
  c.CorrSid = form.CheckBox_Corr_Sid.Checked();
  c.SendInit = form.CheckBoxSendInitStr.Checked();
  auto resolAD = FieldNumber(form.Edit_Resol_AD, asRead.ResolAD, IsResolution);
  if (!resolAD) {
    return {std::nullopt, u"Résolution Codeur Azimut : entrez un nombre entier différent de 0",
            &form.Edit_Resol_AD};
  }
  c.ResolAD = *resolAD;
  auto resolDEC = FieldNumber(form.Edit_Resol_DEC, asRead.ResolDEC, IsResolution);
  if (!resolDEC) {
    return {std::nullopt, u"Résolution Codeur Hauteur : entrez un nombre entier différent de 0",
            &form.Edit_Resol_DEC};
  }
  c.ResolDEC = *resolDEC;
  return {c, u"", nullptr};
}

// The caption with the version text of "telescope.dll" after it, when there is one. The bare
// name is looked up as the system looks up a library: the host program's folder first.
void AppendTelescopeVersion(TSetupCodeursTavinelDODAZO& form) {
  platform::version::FileVersion version;
  try {
    version = platform::version::ReadFileVersion(u"telescope.dll");
  } catch (...) {
    return;  // the caption stays as it is
  }
  if (version && !version->empty()) form.SetCaption(form.Caption() + *version);
}

// Fills the form from the settings file and makes the stored values the live settings of
// `state`; gives the values as read.
Choices LoadSettings(TSetupCodeursTavinelDODAZO& form, plugin::PluginState& state) {
  const Choices stored = plugin::ReadSetupValues();
  state.link.SetComPort(stored.Port);
  form.ComboBoxNumCOM.SetText(platform::rtl::IntToStr(stored.Port));
  form.CheckBox_DIR_AD.SetChecked(stored.DirAD);
  form.CheckBox_DIR_DEC.SetChecked(stored.DirDEC);
  form.CheckBox_Corr_Sid.SetChecked(stored.CorrSid);
  form.CheckBoxSendInitStr.SetChecked(stored.SendInit);

  plugin::LiveSettings live = state.encoder.Settings();
  live.DirAD = stored.DirAD;
  live.DirDEC = stored.DirDEC;
  live.CorrSid = stored.CorrSid;
  live.ResolAD = stored.ResolAD;
  live.ResolDEC = stored.ResolDEC;
  state.encoder.SetSettings(live);

  form.Edit_Resol_AD.SetText(platform::rtl::IntToStr(live.ResolAD));
  form.Edit_Resol_DEC.SetText(platform::rtl::IntToStr(live.ResolDEC));
  state.setup.SetupResolDEC = live.ResolDEC;
  form.SetY.SetText(
      platform::rtl::IntToStr(InitialHeightCount(live.ResolDEC, form.CheckBoxAlt.Checked())));
  form.SetX.SetText(u"0");
  return stored;
}

// Writes the seven values in one pass; tells the observer when the file could not be written.
void StoreChoices(const Choices& c) {
  if (!plugin::WriteSetupValues(c)) platform::ui::ShowMessage(plugin::kCannotWrite);
}

}  // namespace

void RunSetupDialog(plugin::PluginState& state, const void* owner) {
  if (owner == nullptr) return;
  TSetupCodeursTavinelDODAZO form(owner, state.setup);
  AppendTelescopeVersion(form);
  const Choices asRead = LoadSettings(form, state);
  platform::rtl::SetDecimalSeparator(u'.');

  std::optional<Choices> confirmed;
  form.SetCloseQuery([&](int result) {
    if (result != platform::forms::kResultOk) return true;
    Checked checked = ReadChoices(form, asRead);
    if (!checked.choices) {
      platform::ui::ShowMessage(checked.refusal);
      checked.field->SetFocus();
      return false;
    }
    confirmed = checked.choices;
    return true;
  });
  if (form.ShowModal() == platform::forms::kResultOk && confirmed) StoreChoices(*confirmed);
}

}  // namespace setup
