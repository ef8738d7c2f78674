// The set-up dialog: the form TSetupCodeursTavinelDODAZO with its description and handlers, and
// the set-up operation that the export runs.
#pragma once

#include <cstdint>

#include "platform/forms.h"
#include "plugin/plugin_state.h"

namespace setup {

// The form's description: its properties and its 24 controls in creation order.
const platform::forms::FormDescription& SetupFormDescription();

// The initial count of the declination encoder for a resolution of `resolDEC` steps per turn:
// a quarter turn (truncated toward zero) when the axis starts at height 0, else 0, and 0
// whenever the resolution is 65536 or more.
std::int32_t InitialHeightCount(std::int32_t resolDEC, bool heightZero);

class TSetupCodeursTavinelDODAZO : public platform::forms::Form {
 public:
  using Control = platform::forms::Control;

  // The handlers keep the dialog's variables in `variables`.
  TSetupCodeursTavinelDODAZO(const void* owner, plugin::SetupVariables& variables);

  Control& GroupBox3;
  Control& ComboBoxNumCOM;
  Control& Panel3;
  Control& Panel10;
  Control& Button1;
  Control& Panel11;
  Control& Button2;
  Control& PageControl1;
  Control& TabSheet1;
  Control& GroupBox4;
  Control& Edit_Resol_AD;
  Control& GroupBox6;
  Control& Edit_Resol_DEC;
  Control& GroupBox1;
  Control& SetX;
  Control& GroupBox2;
  Control& SetY;
  Control& GroupBox5;
  Control& CheckBoxSendInitStr;
  Control& CheckBox_DIR_AD;
  Control& CheckBox_DIR_DEC;
  Control& CheckBox_Corr_Sid;
  Control& CheckBoxAlt;
  Control& CheckBoxAlt2;

  // The radio buttons' handler (both run the same steps): SetX and SetY show the initial counts
  // for the variables' SetupResolDEC and the chosen starting height.
  void CheckBoxAltClick(Control& sender);
  void CheckBoxAlt2Click(Control& sender);
  // Enables the eight controls that depend on the start-up option when it is checked.
  void CheckBoxSendInitStrClick(Control& sender);

 private:
  void ShowInitialCounts();

  plugin::SetupVariables& variables_;
};

// The set-up operation: with a non-null `owner`, shows the dialog with the stored settings
// (loading them into the live settings of `state` as well) and stores the observer's choices on
// OK. With a null owner nothing happens.
void RunSetupDialog(plugin::PluginState& state, const void* owner);

}  // namespace setup
