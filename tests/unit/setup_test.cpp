// The set-up dialog on the headless form layer: the form as built, its handlers, and the set-up
// operation over a settings file in a private folder, with a test acting as the observer.
#include "setup/Setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/ini.h"
#include "platform/rtl.h"
#include "platform/ui.h"
#include "platform/version.h"
#include "plugin/plugin_state.h"
#include "tests/shared/ini_cases.h"
#include "tests/shared/settings_folder.h"

namespace {

using platform::forms::Control;
using platform::forms::Form;
using platform::rtl::ToUtf8;
using setup::TSetupCodeursTavinelDODAZO;

const int kOwner = 0;  // stands for the host's component: only its address is used

// The eight controls that the start-up option governs.
const std::vector<std::u16string> kDependents = {
    u"CheckBox_DIR_AD", u"Edit_Resol_AD", u"CheckBox_DIR_DEC", u"Edit_Resol_DEC", u"SetX", u"SetY",
    u"CheckBoxAlt",     u"CheckBoxAlt2"};

bool IsDependent(const std::u16string& name) {
  for (const auto& d : kDependents) {
    if (d == name) return true;
  }
  return false;
}

// --- The form as built ---

class SetupForm : public ::testing::Test {
 protected:
  // Must stay declared before the form: members are constructed in declaration order, and the
  // form's constructor is handed this object. Tests also write to it directly to play the part of
  // loaded settings.
  plugin::SetupVariables variables;
  TSetupCodeursTavinelDODAZO form{&kOwner, variables};
};

TEST_F(SetupForm, IsBuiltWithTheDesignedPropertiesAndNoHandlerRun) {
  EXPECT_EQ(form.Caption(), u"Paramètre Tavinel, DOD-Azo");
  EXPECT_EQ(form.Description().clientWidth, 355);
  EXPECT_EQ(form.Description().clientHeight, 385);
  EXPECT_EQ(form.Description().fontName, u"MS Sans Serif");
  EXPECT_EQ(form.Description().fontHeight, -11);
  EXPECT_EQ(form.Owner(), &kOwner);
  // An ASSERT, not an EXPECT: with another number of controls the lookups and the loop below would
  // say little.
  ASSERT_EQ(form.Controls().size(), 24u);

  struct Row {
    std::u16string name;
    std::u16string text;
    bool checked;
  };
  const Row rows[] = {
      {u"ComboBoxNumCOM", u"1", false},
      {u"Button1", u"&OK", false},
      {u"Button2", u"&Cancel", false},
      {u"Edit_Resol_AD", u"", false},
      {u"Edit_Resol_DEC", u"", false},
      {u"SetX", u"", false},
      {u"SetY", u"", false},
      {u"CheckBox_DIR_AD", u" Inverser", false},
      {u"CheckBox_DIR_DEC", u" Inverser", false},
      {u"CheckBox_Corr_Sid", u" Activer", false},
      {u"CheckBoxSendInitStr", u"Envoyer paramètres d'initialisation (devalider si DOD-AZO)",
       false},
      {u"CheckBoxAlt", u" Hauteur (DEC) = 0 °", true},
      {u"CheckBoxAlt2", u" Hauteur (DEC) = 90 °", false},
      {u"GroupBox5", u"Correction Sidérale", false},
      {u"TabSheet1", u"Paramètres des codeurs", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ToUtf8(row.name));
    const Control& c = form.Find(row.name);
    EXPECT_EQ(c.Text(), row.text);
    EXPECT_EQ(c.Checked(), row.checked);
  }
  // Exactly the eight dependents are disabled.
  for (const auto& c : form.Controls()) {
    // Walks every control instead of just the eight, so one that is disabled by mistake fails as
    // surely as a dependent left enabled.
    EXPECT_EQ(c->Enabled(), !IsDependent(c->Name())) << ToUtf8(c->Name());
  }
  // No handler ran although CheckBoxAlt was checked while building.
  EXPECT_EQ(variables.InitCodeurHauteur, 0);
}

TEST_F(SetupForm, ExactlyFiveControlsShowTheirOwnHints) {
  std::map<std::u16string, std::u16string> shown;
  for (const auto& c : form.Controls()) {
    // Controls that do not show a hint stay out of the map, so comparing whole maps also catches a
    // sixth control that shows one.
    if (c->ShowsHint()) shown[c->Name()] = c->Hint();
  }
  const std::u16string direction = u"Sélectionner en fonction du sens du guidage";
  EXPECT_EQ(shown,
            (std::map<std::u16string, std::u16string>{
                {u"CheckBox_DIR_AD", direction},
                {u"CheckBox_DIR_DEC", direction},
                {u"CheckBox_Corr_Sid", direction},
                {u"GroupBox5", u"Cocher dès que le codeur doit tourner pour le suivi de l'objet"},
                {u"CheckBoxSendInitStr", u"Sélectionner uniquement avec Tavinel ou même protocole"},
            }));
}

TEST_F(SetupForm, TabOrderStartsInThePortSelectorThenTheButtonsThenThePage) {
  std::vector<std::u16string> names;
  for (const Control* c : form.TabSequence()) names.push_back(c->Name());
  // Disabled controls take no focus; the page control does.
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"ComboBoxNumCOM", u"Button1", u"Button2", u"PageControl1",
                                         u"CheckBox_Corr_Sid", u"CheckBoxSendInitStr"}));
  // Checking the start-up option enables the eight dependents, which then join the sequence at
  // their places on the page. Seven names are added, not eight, because the two radio buttons
  // share one stop.
  form.CheckBoxSendInitStr.Click();
  names.clear();
  for (const Control* c : form.TabSequence()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::u16string>{
                       u"ComboBoxNumCOM", u"Button1", u"Button2", u"PageControl1", u"Edit_Resol_AD",
                       u"CheckBox_DIR_AD", u"Edit_Resol_DEC", u"CheckBox_DIR_DEC", u"SetX", u"SetY",
                       u"CheckBoxAlt", u"CheckBox_Corr_Sid", u"CheckBoxSendInitStr"}));
  // The radio pair takes the Tab at its checked button.
  form.CheckBoxAlt2.Click();
  names.clear();
  for (const Control* c : form.TabSequence()) names.push_back(c->Name());
  // Index 10 is where CheckBoxAlt stood in the sequence above. The stop keeps its place and just
  // changes button, and the count below confirms that the unchecked one has left.
  EXPECT_EQ(names[10], u"CheckBoxAlt2");
  EXPECT_EQ(std::count(names.begin(), names.end(), u"CheckBoxAlt"), 0);
}

TEST_F(SetupForm, AcceleratorsAreTheButtonsLettersOnly) {
  // Enables the check boxes and radio buttons first. Their captions begin with I, A and H, and the
  // null results must come from captions without an ampersand, not from controls being disabled.
  form.CheckBoxSendInitStr.Click();
  const std::map<char16_t, Control*> expected = {
      {u'o', &form.Button1}, {u'O', &form.Button1}, {u'C', &form.Button2}, {u'c', &form.Button2},
      {u'I', nullptr},       {u'A', nullptr},       {u'H', nullptr},       {u'&', nullptr}};
  for (const auto& [c, control] : expected) {
    EXPECT_EQ(form.FindAccelerator(c), control) << static_cast<char>(c);
  }
}

TEST_F(SetupForm, GroupBox3IsAChildOfTheFormAfterPanel3) {
  std::vector<std::u16string> top;
  for (const Control* c : form.Children()) top.push_back(c->Name());
  // The list holds direct children in order, so the comparison fixes both the parent and the
  // position of GroupBox3. The port selector lies one level deeper, inside that box.
  EXPECT_EQ(top, (std::vector<std::u16string>{u"Panel3", u"GroupBox3", u"PageControl1"}));
  EXPECT_EQ(form.ComboBoxNumCOM.Parent(), &form.GroupBox3);
  EXPECT_EQ(form.Panel10.BevelInner(), platform::forms::Bevel::Lowered);
  EXPECT_EQ(form.Panel10.BevelOuter(), platform::forms::Bevel::Lowered);
  EXPECT_EQ(form.Panel3.BevelOuter(), platform::forms::Bevel::Raised);
}

// The radio-button handlers for a range of resolutions: the count shown with CheckBoxAlt2,
// then with CheckBoxAlt checked again.
TEST_F(SetupForm, RadioHandlersShowTheQuarterTurnBelow65536) {
  // heightZero is the text expected in SetY once CheckBoxAlt is checked again: a quarter of
  // resolDEC cut towards zero. So 65535 gives 16383, and -9 gives -2 where an arithmetic shift
  // would give -3. From 65536 up the count is 0, but negative values have no such limit, as
  // INT_MIN shows.
  struct Case {
    std::int32_t resolDEC;
    std::u16string heightZero;
  };
  const Case cases[] = {
      {8192, u"2048"},
      {65535, u"16383"},
      {65536, u"0"},
      {100000, u"0"},
      {3, u"0"},
      {-3, u"0"},
      {-5, u"-1"},
      {-9, u"-2"},
      {0, u"0"},
      {INT_MAX, u"0"},
      {INT_MIN, u"-536870912"},
  };
  form.CheckBoxSendInitStr.Click();  // makes the radio buttons operable
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolDEC);
    // Written straight into the shared variables, because the handlers take the resolution from
    // there at the moment of the click.
    variables.SetupResolDEC = c.resolDEC;
    // The order of the two clicks matters. A click on a button that is already checked runs no
    // handler, so CheckBoxAlt has to be cleared through CheckBoxAlt2 before its own handler can
    // run for this case.
    form.CheckBoxAlt2.Click();
    EXPECT_FALSE(form.CheckBoxAlt.Checked());
    EXPECT_EQ(form.SetY.Text(), u"0");
    EXPECT_EQ(form.SetX.Text(), u"0");
    form.CheckBoxAlt.Click();
    EXPECT_FALSE(form.CheckBoxAlt2.Checked());
    EXPECT_EQ(form.SetY.Text(), c.heightZero);
    // The count must reach the variables as well as the text field; going through IntToStr lets
    // one expected string serve both checks.
    EXPECT_EQ(platform::rtl::IntToStr(variables.InitCodeurHauteur), c.heightZero);
    EXPECT_EQ(variables.InitCodeurAzimut, 0);
  }
}

TEST_F(SetupForm, ClickOnTheCheckedRadioButtonRunsNothing) {
  form.CheckBoxSendInitStr.Click();
  variables.SetupResolDEC = 8192;
  // The typed words are not numbers, so neither handler could have written them; finding them
  // unchanged after the click proves that none ran.
  form.SetX.Type(u"typed");
  form.SetY.Type(u"typed too");
  form.CheckBoxAlt.Click();  // already checked
  EXPECT_EQ(form.SetX.Text(), u"typed");
  EXPECT_EQ(form.SetY.Text(), u"typed too");
  // The next change of radio button replaces what was typed.
  form.CheckBoxAlt2.Click();
  EXPECT_EQ(form.SetX.Text(), u"0");
  EXPECT_EQ(form.SetY.Text(), u"0");
}

TEST_F(SetupForm, CountsComeFromTheLoadedResolutionNotTheEditedText) {
  form.CheckBoxSendInitStr.Click();
  variables.SetupResolDEC = 8192;
  // Typing changes the field but not SetupResolDEC. The count shown is therefore 8192 / 4 = 2048,
  // and not the 1000 that the typed 4000 would give.
  form.Edit_Resol_DEC.Type(u"4000");
  form.CheckBoxAlt2.Click();
  form.CheckBoxAlt.Click();
  EXPECT_EQ(form.SetY.Text(), u"2048");
}

TEST_F(SetupForm, UncheckingTheStartUpOptionDisablesTheEightAndKeepsTheirValues) {
  form.CheckBoxSendInitStr.Click();
  for (const auto& name : kDependents) EXPECT_TRUE(form.Find(name).Enabled()) << ToUtf8(name);
  // This click, the typed text and the radio change below move the controls away from the state
  // they were built with; otherwise a reset on disabling would go unnoticed.
  form.CheckBox_DIR_AD.Click();
  form.Edit_Resol_AD.Type(u"4096");
  form.CheckBoxAlt2.Click();

  form.CheckBoxSendInitStr.Click();
  for (const auto& name : kDependents) EXPECT_FALSE(form.Find(name).Enabled()) << ToUtf8(name);
  EXPECT_TRUE(form.CheckBox_DIR_AD.Checked());
  EXPECT_EQ(form.Edit_Resol_AD.Text(), u"4096");
  EXPECT_TRUE(form.CheckBoxAlt2.Checked());
  EXPECT_FALSE(form.CheckBoxAlt.Checked());
  // The port selector, the correction box and the buttons stay operable.
  for (const Control* c : {&form.ComboBoxNumCOM, &form.CheckBox_Corr_Sid, &form.Button1,
                           &form.Button2, &form.GroupBox4}) {
    EXPECT_TRUE(c->Operable()) << ToUtf8(c->Name());
  }
  // Disabled controls cannot be operated.
  form.CheckBox_DIR_AD.Click();
  form.Edit_Resol_AD.Type(u"1");
  form.CheckBoxAlt.Click();
  EXPECT_TRUE(form.CheckBox_DIR_AD.Checked());
  EXPECT_EQ(form.Edit_Resol_AD.Text(), u"4096");
  EXPECT_TRUE(form.CheckBoxAlt2.Checked());

  form.CheckBoxSendInitStr.Click();
  for (const auto& name : kDependents) EXPECT_TRUE(form.Find(name).Enabled()) << ToUtf8(name);
}

TEST_F(SetupForm, PortSelectorTakesOneTypedCharacterButEveryLineOfItsList) {
  ASSERT_EQ(form.ComboBoxNumCOM.Items().size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(form.ComboBoxNumCOM.Items()[i], platform::rtl::IntToStr(static_cast<int>(i + 1)));
  }
  // Typing is cut to one character, so 10 arrives as 1. Choosing a line of the list is not cut:
  // index 9 is the tenth line and gives 10, which is how an observer reaches ports 10 to 12.
  form.ComboBoxNumCOM.Type(u"10");
  EXPECT_EQ(form.ComboBoxNumCOM.Text(), u"1");
  form.ComboBoxNumCOM.Choose(9);
  EXPECT_EQ(form.ComboBoxNumCOM.Text(), u"10");
}

// --- The form layer's rules, on a small form of its own ---

constexpr platform::forms::ControlDescription kTinyControls[] = {
    {.kind = platform::forms::ControlKind::CheckBox, .name = u"Box", .onClick = u"Clicked"},
    {.kind = platform::forms::ControlKind::GroupBox, .name = u"Group"},
    {.kind = platform::forms::ControlKind::RadioButton,
     .name = u"A",
     .parent = u"Group",
     .checked = true,
     .onClick = u"Clicked"},
    {.kind = platform::forms::ControlKind::RadioButton,
     .name = u"B",
     .parent = u"Group",
     .onClick = u"Clicked"},
    {.kind = platform::forms::ControlKind::RadioButton, .name = u"Alone", .onClick = u"Clicked"},
    {.kind = platform::forms::ControlKind::Button,
     .name = u"Ok",
     .modalResult = platform::forms::kResultOk},
};
// A and B have the same parent and so exclude each other, while Alone sits directly on the form
// and makes a group of its own. A is the one control that starts checked. The tests below depend
// on all of this and on the order of the array, which the tab sequence follows.
constexpr platform::forms::FormDescription kTiny = {.name = u"Tiny", .controls = kTinyControls};

class FormLayer : public ::testing::Test {
 protected:
  FormLayer() {
    // Each entry is the sender's name, a colon and the radio buttons checked at that moment, for
    // example B:B. This records the state that the handler sees while it runs, which a look at the
    // form afterwards could not show.
    form.BindClick(u"Clicked", [this](Control& sender) {
      std::u16string entry = sender.Name() + u":";
      for (const char16_t* name : {u"A", u"B", u"Alone"}) {
        if (form.Find(name).Checked()) entry += name;
      }
      log.push_back(entry);
    });
  }
  ~FormLayer() override { platform::forms::SetModalStandIn({}); }
  Form form{kTiny, &kOwner};
  std::vector<std::u16string> log;
};

TEST_F(FormLayer, CheckBoxRunsItsHandlerOnEveryChangeOnly) {
  Control& box = form.Find(u"Box");
  box.SetChecked(false);  // the state it has
  box.SetChecked(true);
  box.SetChecked(true);
  box.Click();
  // Four calls give two entries, one for the first SetChecked(true) and one for the click that
  // clears the box again. The A after the colon is the radio button checked from the start; the
  // box's own state is not logged.
  EXPECT_EQ(log, (std::vector<std::u16string>{u"Box:A", u"Box:A"}));
  EXPECT_FALSE(box.Checked());
}

TEST_F(FormLayer, RadioGroupClearsTheOthersBeforeTheHandlerAndNeverRunsOnClearing) {
  form.Find(u"B").Click();
  form.Find(u"A").SetChecked(true);
  form.Find(u"A").SetChecked(false);  // clearing runs nothing
  form.Find(u"Alone").Click();        // another parent: another group
  // The first entry is B:B and not B:AB, so A was already cleared when B's handler ran. Clearing A
  // by code leaves its group with nothing checked, which is why the last entry names Alone by
  // itself.
  EXPECT_EQ(log, (std::vector<std::u16string>{u"B:B", u"A:A", u"Alone:Alone"}));
}

TEST_F(FormLayer, ShowModalGivesTheButtonsResultOrTwoForAnyOtherClose) {
  struct Case {
    const char* what;
    std::function<void(Form&)> observer;
    int result;
  };
  // The last observer returns without closing anything, and ShowModal must still come back with 2.
  // A test that forgets to press a button therefore ends as a cancel and does not hang.
  const Case cases[] = {
      {"the OK button", [](Form& f) { f.Find(u"Ok").Click(); }, 1},
      {"the title bar", [](Form& f) { f.RequestClose(platform::forms::kResultCancel); }, 2},
      {"no action", [](Form&) {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::forms::SetModalStandIn(c.observer);
    EXPECT_EQ(form.ShowModal(), c.result);
    EXPECT_FALSE(form.Showing());
  }
}

TEST_F(FormLayer, CloseQueryCanKeepTheFormOpen) {
  int asked = 0;
  // On the first OK the counter becomes 1 and the result is 1, so both halves are false and the
  // close is refused. On the second the counter is 2 and the close goes through. The final count
  // of 2 shows one question for each attempt.
  form.SetCloseQuery([&](int result) { return ++asked > 1 || result != 1; });
  platform::forms::SetModalStandIn([&](Form& f) {
    f.Find(u"Ok").Click();
    EXPECT_EQ(f.ModalResult(), platform::forms::kResultNone);  // refused: still open
    f.Find(u"Ok").Click();
    EXPECT_EQ(f.ModalResult(), platform::forms::kResultOk);
  });
  EXPECT_EQ(form.ShowModal(), 1);
  EXPECT_EQ(asked, 2);
}

TEST_F(FormLayer, AcceleratorsComeFromTheCaptionAndOnlyOperableControlsHaveThem) {
  struct Case {
    std::u16string caption;
    char16_t accelerator;
  };
  // A doubled ampersand stands for a literal one and marks nothing. In the caption with three, the
  // first two make the literal and the third marks B. An ampersand at the end has no character to
  // mark. The letter keeps the case it has in the caption, and 0 means no accelerator.
  const Case cases[] = {{u"&OK", u'O'},        {u"Can&cel", u'c'}, {u"A && B", 0},
                        {u"A &&&B", u'B'},     {u"End&", 0},       {u"", 0},
                        {u"&\u00c9tat", 0xC9}, {u"none", 0}};
  Control& ok = form.Find(u"Ok");
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.caption));
    ok.SetCaption(c.caption);
    EXPECT_EQ(ok.Accelerator(), c.accelerator);
  }
  ok.SetCaption(u"&\u00c9tat");
  EXPECT_EQ(form.FindAccelerator(0xE9), &ok);  // either case
  // The lookup passes over a disabled control, so the same letter that found the button a moment
  // ago now finds nothing.
  ok.SetEnabled(false);
  EXPECT_EQ(form.FindAccelerator(0xE9), nullptr);
  EXPECT_EQ(form.Find(u"Group").Accelerator(), 0);  // group boxes have none
}

TEST_F(FormLayer, ArrowsGoRoundTheGroupAndTheCheckedButtonIsItsTabStop) {
  Control& a = form.Find(u"A");
  Control& b = form.Find(u"B");
  Control& alone = form.Find(u"Alone");
  // With two buttons in the group, forward and backward both lead to the other one. A button alone
  // in its group is its own neighbour, and a control that is not a radio button has no group and
  // gives null.
  EXPECT_EQ(a.NextInGroup(false), &b);
  EXPECT_EQ(b.NextInGroup(false), &a);
  EXPECT_EQ(a.NextInGroup(true), &b);
  EXPECT_EQ(alone.NextInGroup(false), &alone);
  EXPECT_EQ(form.Find(u"Box").NextInGroup(false), nullptr);
  b.SetEnabled(false);
  EXPECT_EQ(a.NextInGroup(false), &a);  // a disabled button is passed over
  b.SetEnabled(true);

  // Collects the names afresh on each call, so the sequence can be compared again after every
  // change of the checked button.
  auto names = [&] {
    std::vector<std::u16string> out;
    for (const Control* c : form.TabSequence()) out.push_back(c->Name());
    return out;
  };
  // Alone is missing because an unchecked radio button takes no tab stop here, even as the sole
  // member of its group. It joins the sequence after its own click further down.
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Box", u"A", u"Ok"}));
  b.Click();
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Box", u"B", u"Ok"}));
  alone.Click();
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Box", u"B", u"Alone", u"Ok"}));
}

TEST_F(FormLayer, UnknownControlNameThrows) {
  EXPECT_THROW(form.Find(u"Nothing"), std::out_of_range);
}

// --- The set-up operation ---

class SetupOperation : public ::testing::Test, protected testing_support::SettingsFolder {
 protected:
  SetupOperation() : SettingsFolder("tavinel-setup") {}
  void SetUp() override {
    // Collects the message texts in order instead of showing them. The lambda holds this fixture's
    // address, so TearDown has to remove it before the fixture is destroyed.
    platform::ui::SetMessageStandIn(
        [this](const std::u16string& text) { messages.push_back(text); });
    // Gives every test an answer that does not depend on the files of this machine; the caption
    // test puts its own lookup in its place.
    platform::version::SetVersionStandIn(
        [](const std::u16string&) { return platform::version::FileVersion(); });
    platform::rtl::SetDecimalSeparator(u'.');
  }
  void TearDown() override {
    platform::forms::SetModalStandIn({});
    platform::ui::SetMessageStandIn({});
    platform::version::SetVersionStandIn({});
    platform::rtl::SetDecimalSeparator(u'.');
  }

  // Opens the settings afresh for each call. The default text is one that no test stores, so an
  // absent key can be told from an empty or zero value.
  std::u16string Stored(const std::u16string& section, const std::u16string& key) {
    platform::ini::IniFile ini(u"tavinel2.ini");
    return ini.ReadString(section, key, u"<missing>");
  }

  // Runs the operation with `observer` acting on the open dialog; gives how often it was shown.
  int Run(std::function<void(TSetupCodeursTavinelDODAZO&)> observer) {
    // Counts how often the dialog opens, so a test can tell an observer that never ran from one
    // that found nothing to report.
    int shown = 0;
    // The lambda refers to this call's local variables and is good just while Run is active. The
    // next Run replaces it, and TearDown clears the last one.
    platform::forms::SetModalStandIn([&](Form& f) {
      ++shown;
      // The form layer passes a plain Form. The cast by reference throws std::bad_cast if the
      // operation ever shows a form of another type, so the observer cannot act on the wrong
      // dialog.
      observer(dynamic_cast<TSetupCodeursTavinelDODAZO&>(f));
    });
    setup::RunSetupDialog(state, &kOwner);
    return shown;
  }

  std::vector<std::u16string> messages;
  // Shared by all the cases and all the Run calls of one test, which lets a test see what a first
  // opening of the dialog leaves behind for a second.
  plugin::PluginState state;  // fresh for each test, as the library is at load

};

// What the observer sees on the open dialog.
struct Shown {
  std::u16string port, resolAD, resolDEC, setX, setY;
  bool dirAD, dirDEC, corrSid, sendInit, dependentsEnabled;
};

Shown Look(const TSetupCodeursTavinelDODAZO& f) {
  // Each dependent clears one of the two flags: an enabled one clears none, a disabled one clears
  // all. Eight alike leave one flag true, while a mixture leaves both false and fails the check.
  // What remains in all is the common state.
  bool all = true, none = true;
  for (const auto& name : kDependents) {
    (f.Find(name).Enabled() ? none : all) = false;
  }
  EXPECT_TRUE(all || none) << "the eight dependents differ";
  // The values are matched to the members of Shown by position: five texts, then five flags. Two
  // flags swapped here would still compile, so both lists must be changed together.
  return {f.ComboBoxNumCOM.Text(),
          f.Edit_Resol_AD.Text(),
          f.Edit_Resol_DEC.Text(),
          f.SetX.Text(),
          f.SetY.Text(),
          f.CheckBox_DIR_AD.Checked(),
          f.CheckBox_DIR_DEC.Checked(),
          f.CheckBox_Corr_Sid.Checked(),
          f.CheckBoxSendInitStr.Checked(),
          all};
}

TEST_F(SetupOperation, FillsTheDialogAndTheLiveSettingsFromTheFile) {
  struct Case {
    const char* what;
    std::string file;
    Shown shown;
    // Initialised by position in the rows below: the two resolutions, the two directions, then the
    // correction flag.
    plugin::LiveSettings live;
    std::int32_t port;
  };
  // In the row of malformed values, 0x10 is in fact a valid hexadecimal number: it loads as 16,
  // and SetY shows 16 / 4 = 4. The port, the correction flag and the empty resolution there do
  // fall back to 1, on and 8192. A stored port is not limited on loading, so 15 appears as it is.
  const Case cases[] = {
      {"no file",
       "",
       {u"1", u"8192", u"8192", u"0", u"2048", false, false, true, false, false},
       {8192, 8192, false, false, true},
       1},
      {"every key, SendInit on",
       "[Configuration]\nPort=7\n[Parameters]\nDIR_AD=1\nDIR_DEC=1\nCORR_SID=0\nSendInit=1\n"
       "Resol_AD=4000\nResol_DEC=65535\n",
       {u"7", u"4000", u"65535", u"0", u"16383", true, true, false, true, true},
       {4000, 65535, true, true, false},
       7},
      {"malformed values fall back to the defaults",
       "[Configuration]\nPort=COM3\n[Parameters]\nCORR_SID=yes\nResol_AD=\nResol_DEC=0x10\n",
       {u"1", u"8192", u"16", u"0", u"4", false, false, true, false, false},
       {8192, 16, false, false, true},
       1},
      {"a resolution of 65536",
       "[Parameters]\nResol_DEC=65536\n",
       {u"1", u"8192", u"65536", u"0", u"0", false, false, true, false, false},
       {8192, 65536, false, false, true},
       1},
      {"small and negative resolutions",
       "[Parameters]\nResol_AD=3\nResol_DEC=-9\n",
       {u"1", u"3", u"-9", u"0", u"-2", false, false, true, false, false},
       {3, -9, false, false, true},
       1},
      {"a port out of range is shown as stored",
       "[Configuration]\nPort=15\n",
       {u"15", u"8192", u"8192", u"0", u"2048", false, false, true, false, false},
       {8192, 8192, false, false, true},
       15},
  };
  // The state carries over from case to case, so each opening must overwrite everything the
  // previous one loaded. The third case, for instance, expects port 1 again after the second has
  // set 7.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first because an empty text in the table means no file at all, which is not the same
    // as an empty file.
    std::filesystem::remove(IniPath());
    if (!c.file.empty()) WriteIni(c.file);
    const std::string before = ReadIni();
    // Stays empty if the observer never runs. The ASSERT after the run then stops the test before
    // the pointer syntax below reads a value that is not there.
    std::optional<Shown> seen;
    EXPECT_EQ(Run([&](TSetupCodeursTavinelDODAZO& f) {
                seen = Look(f);
                f.Button2.Click();
              }),
              1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->port, c.shown.port);
    EXPECT_EQ(seen->resolAD, c.shown.resolAD);
    EXPECT_EQ(seen->resolDEC, c.shown.resolDEC);
    EXPECT_EQ(seen->setX, c.shown.setX);
    EXPECT_EQ(seen->setY, c.shown.setY);
    EXPECT_EQ(seen->dirAD, c.shown.dirAD);
    EXPECT_EQ(seen->dirDEC, c.shown.dirDEC);
    EXPECT_EQ(seen->corrSid, c.shown.corrSid);
    EXPECT_EQ(seen->sendInit, c.shown.sendInit);
    EXPECT_EQ(seen->dependentsEnabled, c.shown.dependentsEnabled);

    // Read after the dialog was cancelled: loading the file into the live settings belongs to
    // opening the dialog and is not undone by Cancel.
    const plugin::LiveSettings live = state.encoder.Settings();
    EXPECT_EQ(live.ResolAD, c.live.ResolAD);
    EXPECT_EQ(live.ResolDEC, c.live.ResolDEC);
    EXPECT_EQ(live.DirAD, c.live.DirAD);
    EXPECT_EQ(live.DirDEC, c.live.DirDEC);
    EXPECT_EQ(live.CorrSid, c.live.CorrSid);
    EXPECT_EQ(state.link.ComPort(), c.port);
    EXPECT_EQ(state.setup.SetupResolDEC, c.live.ResolDEC);
    // Cancel: the file is as it was (and no file is made where there was none).
    EXPECT_EQ(ReadIni(), before);
    EXPECT_EQ(std::filesystem::exists(IniPath()), !c.file.empty());
    EXPECT_TRUE(messages.empty());
  }
}

TEST_F(SetupOperation, OkWithoutAChangeWritesTheSevenKeysShown) {
  // The file holds one of the seven keys and a key that the dialog does not show. OK must add the
  // other six, keep 1000, leave LastAlpha as it was and not create LastDelta.
  WriteIni("[Configuration]\nLastAlpha=1.5\n[Parameters]\nResol_AD=1000\n");
  Run([](TSetupCodeursTavinelDODAZO& f) { f.Button1.Click(); });
  const std::map<std::pair<std::u16string, std::u16string>, std::u16string> expected = {
      {{u"Configuration", u"Port"}, u"1"},
      {{u"Parameters", u"DIR_AD"}, u"0"},
      {{u"Parameters", u"DIR_DEC"}, u"0"},
      {{u"Parameters", u"CORR_SID"}, u"1"},
      {{u"Parameters", u"SendInit"}, u"0"},
      {{u"Parameters", u"Resol_AD"}, u"1000"},
      {{u"Parameters", u"Resol_DEC"}, u"8192"},
      {{u"Configuration", u"LastAlpha"}, u"1.5"},
      {{u"Configuration", u"LastDelta"}, u"<missing>"},
  };
  for (const auto& [where, value] : expected) {
    EXPECT_EQ(Stored(where.first, where.second), value) << ToUtf8(where.second);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SetupOperation, OkStoresTheObserversChoicesButNeverChangesTheLiveSettings) {
  Run([](TSetupCodeursTavinelDODAZO& f) {
    // Has to come first: the direction box and the resolution fields are disabled until this
    // option is checked, and a disabled control ignores clicks and typing.
    f.CheckBoxSendInitStr.Click();
    f.CheckBox_DIR_AD.Click();
    f.CheckBox_Corr_Sid.Click();
    // Hexadecimal input is stored as decimal: 0x1000 becomes 4096. In the next field the leading
    // blanks are skipped and the sign stands before the dollar, so the value is -32.
    f.Edit_Resol_AD.Type(u"0x1000");
    f.Edit_Resol_DEC.Type(u"  -$20");
    f.ComboBoxNumCOM.Choose(2);  // port 3
    f.Button1.Click();
  });
  EXPECT_EQ(Stored(u"Configuration", u"Port"), u"3");
  EXPECT_EQ(Stored(u"Parameters", u"DIR_AD"), u"1");
  EXPECT_EQ(Stored(u"Parameters", u"DIR_DEC"), u"0");
  EXPECT_EQ(Stored(u"Parameters", u"CORR_SID"), u"0");
  EXPECT_EQ(Stored(u"Parameters", u"SendInit"), u"1");
  EXPECT_EQ(Stored(u"Parameters", u"Resol_AD"), u"4096");
  EXPECT_EQ(Stored(u"Parameters", u"Resol_DEC"), u"-32");

  // The live settings are those loaded when the dialog opened.
  EXPECT_EQ(state.link.ComPort(), 1);
  // The file now holds 4096 and -32, yet the resolutions in use are still 8192, the defaults
  // loaded when no file existed.
  const plugin::LiveSettings live = state.encoder.Settings();
  EXPECT_EQ(live.ResolAD, 8192);
  EXPECT_EQ(live.ResolDEC, 8192);
  EXPECT_FALSE(live.DirAD);
  EXPECT_TRUE(live.CorrSid);

  // Opening the dialog again, even to cancel it, makes the stored values live.
  Run([](TSetupCodeursTavinelDODAZO& f) { f.Button2.Click(); });
  EXPECT_EQ(state.link.ComPort(), 3);
  EXPECT_EQ(state.encoder.Settings().ResolAD, 4096);
  EXPECT_EQ(state.encoder.Settings().ResolDEC, -32);
  EXPECT_TRUE(state.encoder.Settings().DirAD);
  EXPECT_FALSE(state.encoder.Settings().CorrSid);
  EXPECT_EQ(state.setup.SetupResolDEC, -32);
}

TEST_F(SetupOperation, TitleBarCloseWritesNothing) {
  WriteIni("[Parameters]\nResol_AD=1000\n");
  Run([](TSetupCodeursTavinelDODAZO& f) {
    // The start-up option is off, so this field is disabled and Type would have no effect on it;
    // hence the direct SetText.
    f.Edit_Resol_AD.SetText(u"5");
    f.RequestClose(platform::forms::kResultCancel);
  });
  EXPECT_EQ(ReadIni(), "[Parameters]\nResol_AD=1000\n");
}

// A refused value keeps the window open with a message and writes nothing; the observer then
// cancels.
TEST_F(SetupOperation, RefusedValuesKeepTheWindowOpenAndWriteNothing) {
  const std::u16string port = u"Port COM : entrez un nombre entier de 1 à 12";
  const std::u16string ad = u"Résolution Codeur Azimut : entrez un nombre entier différent de 0";
  const std::u16string dec = u"Résolution Codeur Hauteur : entrez un nombre entier différent de 0";
  struct Case {
    std::u16string port, resolAD, resolDEC, message;
  };
  // The port is checked before the two resolutions and the first failure ends the check, so the
  // last row, with all three empty, expects just the port message. 2147483648 is one more than a
  // 32-bit integer holds, and $0 is well formed but is refused for being zero.
  const Case cases[] = {
      {u"", u"8192", u"8192", port},   {u"x", u"8192", u"8192", port},
      {u"0", u"8192", u"8192", port},  {u"13", u"8192", u"8192", port},
      {u"-1", u"8192", u"8192", port}, {u"3 ", u"8192", u"8192", port},
      {u"1", u"", u"8192", ad},        {u"1", u"0", u"8192", ad},
      {u"1", u"1.5", u"8192", ad},     {u"1", u"2147483648", u"8192", ad},
      {u"1", u"8192", u"", dec},       {u"1", u"8192", u"$0", dec},
      {u"1", u"8192", u"abc", dec},    {u"", u"", u"", port},
  };
  const std::string file = "[Configuration]\nPort=2\n[Parameters]\nResol_AD=100\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.port + u"|" + c.resolAD + u"|" + c.resolDEC));
    WriteIni(file);
    messages.clear();
    Run([&](TSetupCodeursTavinelDODAZO& f) {
      f.CheckBoxSendInitStr.Click();
      // A valid change made beside the refused value. If some keys were written before the check
      // failed, DIR_AD would turn up in the file and the final comparison would notice.
      f.CheckBox_DIR_AD.Click();
      // SetText is not subject to the one-character limit on typing. Through Type, 13 would arrive
      // as 1 and be accepted.
      f.ComboBoxNumCOM.SetText(c.port);
      f.Edit_Resol_AD.SetText(c.resolAD);
      f.Edit_Resol_DEC.SetText(c.resolDEC);
      f.Button1.Click();
      EXPECT_EQ(f.ModalResult(), platform::forms::kResultNone);  // still open
      f.Button2.Click();
    });
    // Comparing the whole list also shows that one press of OK gives one message and that Cancel
    // adds none.
    EXPECT_EQ(messages, std::vector<std::u16string>{c.message});
    EXPECT_EQ(ReadIni(), file);
  }
}

// The resolution fields take what the settings file takes for an integer, and nothing else.
TEST_F(SetupOperation, ResolutionTextsFollowTheSettingsFilesIntegerRule) {
  std::vector<std::u16string> texts = {u"-0x20", u"-$20", u" 0x20", u"  -$20", u"+0x20", u"0x-20",
                                       u" 12",   u"12 ",  u"- 5",   u"$-5",    u"0X1f"};
  for (const auto& c : ini_cases::kIntegerCases) {
    // A null stored text has no characters to type, so such a row of the shared table is left out.
    if (c.stored != nullptr) texts.push_back(c.stored);
  }
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(ToUtf8(text));
    WriteIni("[Parameters]\nResol_AD=100\n");
    messages.clear();
    Run([&](TSetupCodeursTavinelDODAZO& f) {
      f.CheckBoxSendInitStr.Click();
      f.Edit_Resol_AD.Type(text);
      f.Button1.Click();
      // Whether OK is refused depends on the text, so the observer cancels just when the window is
      // still open. After an accepted value a cancel would come too late to mean anything.
      if (f.ModalResult() == platform::forms::kResultNone) f.Button2.Click();
    });
    // The expected outcome comes from the parser itself and not from a second list, so the dialog
    // is held to the same rule even if that rule changes. Zero parses but is refused here, and a
    // refusal must leave the stored 100.
    const std::optional<std::int32_t> rule = platform::ini::IntegerFromText(text);
    if (rule && *rule != 0) {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(Stored(u"Parameters", u"Resol_AD"), platform::rtl::IntToStr(*rule));
    } else {
      EXPECT_EQ(messages.size(), 1u);
      EXPECT_EQ(Stored(u"Parameters", u"Resol_AD"), u"100");
    }
  }
}

// Only fields that the observer can change are checked: with the start-up option off, the
// disabled resolutions go back to the file as they were read, whatever they are.
TEST_F(SetupOperation, DisabledFieldsAreWrittenBackAsReadWithoutACheck) {
  struct Case {
    const char* what;
    std::string file;
    bool sendInit;
    std::vector<std::u16string> messages;
    std::u16string resolAD, resolDEC;
  };
  // With the option off, values go back as numbers and not as the original text, so $0 is stored
  // as 0. With it on, the zero is refused and the absent Resol_DEC shows that nothing at all was
  // written.
  const Case cases[] = {
      {"both 0, option off", "[Parameters]\nResol_AD=0\nResol_DEC=0\n", false, {}, u"0", u"0"},
      {"negative, option off", "[Parameters]\nResol_AD=-5\nResol_DEC=$0\n", false, {}, u"-5", u"0"},
      {"0, option on",
       "[Parameters]\nResol_AD=0\nSendInit=1\n",
       true,
       {u"Résolution Codeur Azimut : entrez un nombre entier différent de 0"},
       u"0",
       u"<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(c.file);
    messages.clear();
    Run([&](TSetupCodeursTavinelDODAZO& f) {
      EXPECT_EQ(f.CheckBoxSendInitStr.Checked(), c.sendInit);
      f.Button1.Click();
      if (f.ModalResult() == platform::forms::kResultNone) f.Button2.Click();
    });
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(Stored(u"Parameters", u"Resol_AD"), c.resolAD);
    EXPECT_EQ(Stored(u"Parameters", u"Resol_DEC"), c.resolDEC);
  }
}

TEST_F(SetupOperation, CorrectedValueAfterARefusalIsStored) {
  Run([](TSetupCodeursTavinelDODAZO& f) {
    f.CheckBoxSendInitStr.Click();
    f.Edit_Resol_AD.Type(u"");
    // Refused because of the empty field. The window stays open, so the second text and the second
    // OK act on the same dialog, and the single message belongs to this first press.
    f.Button1.Click();
    f.Edit_Resol_AD.Type(u"2000");
    f.Button1.Click();
  });
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(Stored(u"Parameters", u"Resol_AD"), u"2000");
}

TEST_F(SetupOperation, FailingWriteTellsTheObserverAndClosesTheWindow) {
  // A regular file takes the place of the folder, so no file can be created beneath it for any
  // user. Removing write permission would not stop a test run as root.
  const std::filesystem::path blocked = IniPath().parent_path() / "not-a-folder";
  std::ofstream(blocked) << "a file where the folder should be";
  setenv("TAVINEL_INI_DIR", blocked.c_str(), 1);
  // With no settings to read, the fields hold the valid defaults. OK therefore passes the checks
  // and gets as far as the write, which is the step meant to fail.
  EXPECT_EQ(Run([](TSetupCodeursTavinelDODAZO& f) { f.Button1.Click(); }), 1);
  EXPECT_EQ(messages, std::vector<std::u16string>{u"Impossible d'écrire dans tavinel2.ini"});
}

TEST_F(SetupOperation, NullOwnerDoesNothingAtAll) {
  WriteIni("[Configuration]\nPort=5\n");
  // The port, the settings and the separator are given values that differ from both the file and
  // the defaults, so any loading at all would change at least one of them.
  state.link.SetComPort(9);
  state.encoder.SetSettings({111, 222, true, true, false});
  platform::rtl::SetDecimalSeparator(u',');
  int shown = 0;
  // Set directly, and the operation called directly below, because Run always passes an owner.
  platform::forms::SetModalStandIn([&](Form&) { ++shown; });
  bool versionAsked = false;
  platform::version::SetVersionStandIn([&](const std::u16string&) {
    versionAsked = true;
    return platform::version::FileVersion();
  });
  setup::RunSetupDialog(state, nullptr);
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(versionAsked);
  EXPECT_EQ(state.link.ComPort(), 9);
  EXPECT_EQ(state.encoder.Settings().ResolAD, 111);
  EXPECT_EQ(platform::rtl::DecimalSeparator(), u',');
  EXPECT_EQ(ReadIni(), "[Configuration]\nPort=5\n");
}

TEST_F(SetupOperation, OpeningSetsTheDecimalSeparator) {
  platform::rtl::SetDecimalSeparator(u',');
  // Starts at 0, which is no separator, so an observer that never ran cannot pass for a correct
  // result.
  char16_t during = 0;
  Run([&](TSetupCodeursTavinelDODAZO&) { during = platform::rtl::DecimalSeparator(); });
  EXPECT_EQ(during, u'.');
}

TEST_F(SetupOperation, CaptionCarriesTheVersionTextOfTelescopeDll) {
  struct Case {
    const char* what;
    std::function<std::optional<std::u16string>()> lookup;
    std::u16string caption;
  };
  // The version text is appended to the designed caption with nothing between them. No
  // information, an empty text and an exception from the lookup all leave that caption alone, and
  // the dialog must still open in each case.
  const Case cases[] = {
      {"a version text", [] { return std::optional<std::u16string>(u"2.2.1.8"); },
       u"Paramètre Tavinel, DOD-Azo2.2.1.8"},
      {"no version information", [] { return std::optional<std::u16string>(); },
       u"Paramètre Tavinel, DOD-Azo"},
      {"an empty FileVersion", [] { return std::optional<std::u16string>(u""); },
       u"Paramètre Tavinel, DOD-Azo"},
      {"an error in the lookup", []() -> std::optional<std::u16string> { throw std::bad_alloc(); },
       u"Paramètre Tavinel, DOD-Azo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::u16string> asked;
    platform::version::SetVersionStandIn([&](const std::u16string& fileName) {
      asked.push_back(fileName);
      return c.lookup();
    });
    std::u16string caption;
    EXPECT_EQ(Run([&](TSetupCodeursTavinelDODAZO& f) { caption = f.Caption(); }), 1);
    EXPECT_EQ(caption, c.caption);
    // One entry means that the lookup was made once per opening, and by bare file name without a
    // folder.
    EXPECT_EQ(asked, std::vector<std::u16string>{u"telescope.dll"});
  }
}

}  // namespace
