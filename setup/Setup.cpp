// The form TSetupCodeursTavinelDODAZO: its description, from which the form layer builds it, and
// its three handlers.
#include "setup/Setup.h"

#include <array>

#include "platform/rtl.h"

namespace setup {

namespace {

using platform::forms::Bevel;
using platform::forms::ControlDescription;
using platform::forms::FormDescription;
using K = platform::forms::ControlKind;

// The list starts at 1, so the item at index 0 is port 1: an index must be raised by one to give
// the port number.
constexpr std::array<std::u16string_view, 12> kPortItems = {u"1", u"2", u"3", u"4",  u"5",  u"6",
                                                            u"7", u"8", u"9", u"10", u"11", u"12"};

// Several check boxes share this text, so a change here shows on all of them.
constexpr std::u16string_view kDirectionHint = u"Sélectionner en fonction du sens du guidage";

// Rows in creation order; each parent before its children.
constexpr std::array<ControlDescription, 24> kControls = {{
    {.kind = K::Panel, .name = u"Panel3", .bounds = {0, 296, 353, 89}, .tabOrder = 1},
    {.kind = K::Panel,
     .name = u"Panel10",
     .parent = u"Panel3",
     .bounds = {8, 48, 121, 33},
     .tabOrder = 0,
     .bevelInner = Bevel::Lowered,
     .bevelOuter = Bevel::Lowered},
    {.kind = K::Button,
     .name = u"Button1",
     .parent = u"Panel10",
     .bounds = {4, 4, 113, 25},
     .tabOrder = 0,
     .text = u"&OK",
     .modalResult = platform::forms::kResultOk},
    {.kind = K::Panel,
     .name = u"Panel11",
     .parent = u"Panel3",
     .bounds = {144, 48, 121, 33},
     .tabOrder = 1,
     .bevelInner = Bevel::Lowered,
     .bevelOuter = Bevel::Lowered},
    {.kind = K::Button,
     .name = u"Button2",
     .parent = u"Panel11",
     .bounds = {4, 4, 113, 25},
     .tabOrder = 0,
     .text = u"&Cancel",
     .modalResult = platform::forms::kResultCancel},
    {.kind = K::GroupBox,
     .name = u"GroupBox3",
     .bounds = {268, 298, 77, 79},
     .tabOrder = 0,
     .text = u"Port COM"},
    {.kind = K::ComboBox,
     .name = u"ComboBoxNumCOM",
     .parent = u"GroupBox3",
     .bounds = {16, 30, 33, 21},
     .tabOrder = 0,
     .text = u"1",
     .items = kPortItems,
     .maxLength = 1},
    {.kind = K::PageControl,
     .name = u"PageControl1",
     .bounds = {0, 0, 353, 297},
     .tabOrder = 2,
     .showHint = false,
     .parentShowHint = false},
    {.kind = K::TabSheet,
     .name = u"TabSheet1",
     .parent = u"PageControl1",
     .text = u"Paramètres des codeurs"},
    {.kind = K::GroupBox,
     .name = u"GroupBox4",
     .parent = u"TabSheet1",
     .bounds = {8, 32, 161, 73},
     .tabOrder = 0,
     .text = u"Résolution Codeur Azimut"},
    {.kind = K::Edit,
     .name = u"Edit_Resol_AD",
     .parent = u"GroupBox4",
     .bounds = {88, 32, 60, 21},
     .tabOrder = 0,
     .enabled = false},
    {.kind = K::CheckBox,
     .name = u"CheckBox_DIR_AD",
     .parent = u"GroupBox4",
     .bounds = {16, 32, 57, 17},
     .tabOrder = 1,
     .text = u" Inverser",
     .hint = kDirectionHint,
     .showHint = true,
     .parentShowHint = false,
     .enabled = false},
    {.kind = K::GroupBox,
     .name = u"GroupBox6",
     .parent = u"TabSheet1",
     .bounds = {176, 32, 161, 73},
     .tabOrder = 1,
     .text = u"Résolution Codeur Hauteur"},
    {.kind = K::Edit,
     .name = u"Edit_Resol_DEC",
     .parent = u"GroupBox6",
     .bounds = {88, 32, 60, 21},
     .tabOrder = 0,
     .enabled = false},
    {.kind = K::CheckBox,
     .name = u"CheckBox_DIR_DEC",
     .parent = u"GroupBox6",
     .bounds = {16, 32, 57, 17},
     .tabOrder = 1,
     .text = u" Inverser",
     .hint = kDirectionHint,
     .showHint = true,
     .parentShowHint = false,
     .enabled = false},
    {.kind = K::GroupBox,
     .name = u"GroupBox1",
     .parent = u"TabSheet1",
     .bounds = {8, 112, 161, 73},
     .tabOrder = 2,
     .text = u"Init Codeur Azimut"},
    {.kind = K::Edit,
     .name = u"SetX",
     .parent = u"GroupBox1",
     .bounds = {12, 32, 97, 21},
     .tabOrder = 0,
     .enabled = false},
    {.kind = K::GroupBox,
     .name = u"GroupBox2",
     .parent = u"TabSheet1",
     .bounds = {176, 112, 161, 145},
     .tabOrder = 3,
     .text = u"Init Codeur Hauteur"},
    {.kind = K::Edit,
     .name = u"SetY",
     .parent = u"GroupBox2",
     .bounds = {12, 32, 125, 21},
     .tabOrder = 0,
     .enabled = false},
    {.kind = K::RadioButton,
     .name = u"CheckBoxAlt",
     .parent = u"GroupBox2",
     .bounds = {20, 84, 129, 17},
     .tabOrder = 1,
     .text = u" Hauteur (DEC) = 0 °",
     .enabled = false,
     .checked = true,
     .tabStop = true,
     .onClick = u"CheckBoxAltClick"},
    {.kind = K::RadioButton,
     .name = u"CheckBoxAlt2",
     .parent = u"GroupBox2",
     .bounds = {20, 108, 129, 17},
     .tabOrder = 2,
     .text = u" Hauteur (DEC) = 90 °",
     .enabled = false,
     .onClick = u"CheckBoxAlt2Click"},
    {.kind = K::GroupBox,
     .name = u"GroupBox5",
     .parent = u"TabSheet1",
     .bounds = {8, 192, 161, 65},
     .tabOrder = 4,
     .text = u"Correction Sidérale",
     .hint = u"Cocher dès que le codeur doit tourner pour le suivi de l'objet",
     .showHint = true,
     .parentShowHint = false},
    {.kind = K::CheckBox,
     .name = u"CheckBox_Corr_Sid",
     .parent = u"GroupBox5",
     .bounds = {20, 28, 57, 17},
     .tabOrder = 0,
     .text = u" Activer",
     .hint = kDirectionHint,
     .showHint = true,
     .parentShowHint = false},
    {.kind = K::CheckBox,
     .name = u"CheckBoxSendInitStr",
     .parent = u"TabSheet1",
     .bounds = {12, 4, 313, 17},
     .tabOrder = 5,
     .text = u"Envoyer paramètres d'initialisation (devalider si DOD-AZO)",
     .hint = u"Sélectionner uniquement avec Tavinel ou même protocole",
     .showHint = true,
     .parentShowHint = false,
     .onClick = u"CheckBoxSendInitStrClick"},
}};

// The form switches hints off as a whole, which is why each row with a hint sets showHint and
// clears parentShowHint. The size of kControls is written out as 24: after removing a row, lower
// it too, or the array ends in a row of default values that is handed to the form layer as a
// control.
constexpr FormDescription kForm = {
    .name = u"SetupCodeursTavinelDODAZO",
    .caption = u"Paramètre Tavinel, DOD-Azo",
    .clientWidth = 355,
    .clientHeight = 385,
    .fontName = u"MS Sans Serif",
    .fontHeight = -11,
    .showHint = false,
    .controls = kControls,
};

}  // namespace

// The reference is to a constant with static storage, so it stays valid for as long as the library
// is loaded. The constructor builds from this same description, so the two cannot differ.
const FormDescription& SetupFormDescription() {
  return kForm;
}

// Gives the count the height encoder starts from: a quarter turn when the height is 0 degrees, and
// 0 when it is 90. With 8192 counts a turn, 0 degrees gives 8192 / 4 = 2048. Negative resolutions
// are not rejected: -8192 gives -2048.
std::int32_t InitialHeightCount(std::int32_t resolDEC, bool heightZero) {
  // This limit comes before the choice of height: 65535 still gives 16383 at 0 degrees, while
  // 65536 gives 0 for both choices.
  if (resolDEC >= 65536) return 0;
  return heightZero ? resolDEC / 4 : 0;  // C++ division truncates toward zero
}

TSetupCodeursTavinelDODAZO::TSetupCodeursTavinelDODAZO(const void* owner,
                                                       plugin::SetupVariables& variables)
    : Form(kForm, owner),
      GroupBox3(Find(u"GroupBox3")),
      ComboBoxNumCOM(Find(u"ComboBoxNumCOM")),
      Panel3(Find(u"Panel3")),
      Panel10(Find(u"Panel10")),
      Button1(Find(u"Button1")),
      Panel11(Find(u"Panel11")),
      Button2(Find(u"Button2")),
      PageControl1(Find(u"PageControl1")),
      TabSheet1(Find(u"TabSheet1")),
      GroupBox4(Find(u"GroupBox4")),
      Edit_Resol_AD(Find(u"Edit_Resol_AD")),
      GroupBox6(Find(u"GroupBox6")),
      Edit_Resol_DEC(Find(u"Edit_Resol_DEC")),
      GroupBox1(Find(u"GroupBox1")),
      SetX(Find(u"SetX")),
      GroupBox2(Find(u"GroupBox2")),
      SetY(Find(u"SetY")),
      GroupBox5(Find(u"GroupBox5")),
      CheckBoxSendInitStr(Find(u"CheckBoxSendInitStr")),
      CheckBox_DIR_AD(Find(u"CheckBox_DIR_AD")),
      CheckBox_DIR_DEC(Find(u"CheckBox_DIR_DEC")),
      CheckBox_Corr_Sid(Find(u"CheckBox_Corr_Sid")),
      CheckBoxAlt(Find(u"CheckBoxAlt")),
      CheckBoxAlt2(Find(u"CheckBoxAlt2")),
      variables_(variables) {
  BindClick(u"CheckBoxAltClick", [this](Control& sender) { CheckBoxAltClick(sender); });
  BindClick(u"CheckBoxAlt2Click", [this](Control& sender) { CheckBoxAlt2Click(sender); });
  BindClick(u"CheckBoxSendInitStrClick",
            [this](Control& sender) { CheckBoxSendInitStrClick(sender); });
}

void TSetupCodeursTavinelDODAZO::ShowInitialCounts() {
  variables_.InitCodeurAzimut = 0;
  variables_.InitCodeurHauteur =
      InitialHeightCount(variables_.SetupResolDEC, CheckBoxAlt.Checked());
  SetX.SetText(platform::rtl::IntToStr(variables_.InitCodeurAzimut));
  SetY.SetText(platform::rtl::IntToStr(variables_.InitCodeurHauteur));
}

// The sender is ignored, since the state of the radio button tells all that is needed. With a
// resolution of 8192, choosing this button puts 2048 in SetY.
void TSetupCodeursTavinelDODAZO::CheckBoxAltClick(Control&) {
  ShowInitialCounts();
}

// Runs the same computation as the other radio button. With CheckBoxAlt no longer checked, SetY
// gets 0.
void TSetupCodeursTavinelDODAZO::CheckBoxAlt2Click(Control&) {
  ShowInitialCounts();
}

// Makes the encoder fields usable only while the initialisation string is to be sent. In kControls
// this box starts unticked and the dependent controls start disabled, so both agree before the
// first click. Only the enabled state changes: texts and ticks survive switching off and on again.
void TSetupCodeursTavinelDODAZO::CheckBoxSendInitStrClick(Control&) {
  const bool on = CheckBoxSendInitStr.Checked();
  // The sidereal correction and the port number are left out, so they can be changed whether or
  // not the string is sent. A new control that depends on the box must be added here and start
  // disabled in kControls.
  for (Control* dependent : {&CheckBox_DIR_AD, &Edit_Resol_AD, &CheckBox_DIR_DEC, &Edit_Resol_DEC,
                             &SetX, &SetY, &CheckBoxAlt, &CheckBoxAlt2}) {
    dependent->SetEnabled(on);
  }
}

}  // namespace setup
