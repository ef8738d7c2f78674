// The form layer: a modal window built from a description table, with the controls the
// plug-in's set-up dialog needs and the class library's rules for them.
//
// A Form holds the state of every control (text, check mark, enabled state, hints, tab order)
// and runs the controls' OnClick handlers. The back end shows it: win32/forms_window.cpp as a
// real window on the calling thread, posix/forms_window.cpp headless (there, and on every build
// while a stand-in is installed, ShowModal hands the form to the stand-in, which acts as the
// observer at the screen).
//
// The rules:
//   - A check box runs its OnClick whenever its Checked state changes, by the observer or by
//     code, and nothing when it is set to the state it already has.
//   - Radio buttons with one parent form a group: when one becomes checked the others are
//     cleared first, then the OnClick of the one that became checked runs. Clearing a radio
//     button runs nothing. The checked button of a group is its tab stop: checking one gives it
//     TabStop and takes it from the others.
//   - No OnClick runs while the form is being built from its description.
//   - A button with a ModalResult asks the form to close with that result; closing the window
//     any other way asks for result 2. The form's close query may refuse, and the window stays.
//     ShowModal returns the result that closed the form.
//   - A "&" in the caption of a button, check box or radio button marks the next character as
//     its accelerator ("&&" is a plain "&").
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::forms {

enum class ControlKind {
  PageControl,  // a tab control; its pages are its TabSheet children
  TabSheet,     // one page of a page control, filling the page area
  GroupBox,
  Panel,
  Button,
  Edit,
  ComboBox,  // an editable drop-down list
  CheckBox,
  RadioButton,
};

enum class Bevel { None, Lowered, Raised };

// Modal results of the buttons and of closing the window.
inline constexpr int kResultNone = 0;
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;

// Pixels within the parent's client area, at 96 pixels per inch.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// One control of a form description. Whatever a row leaves out is the default: enabled,
// unchecked, empty text, no hint, ParentShowHint on, no handler.
struct ControlDescription {
  ControlKind kind{};
  std::u16string_view name{};
  std::u16string_view parent{};  // empty: the form itself
  Bounds bounds{};               // ignored for a TabSheet, which fills its page control's page area
  int tabOrder = -1;             // among the siblings; -1 for none
  std::u16string_view text{};    // the Caption, or the Text of an edit or combo box
  std::u16string_view hint{};
  bool showHint = false;
  bool parentShowHint = true;
  bool enabled = true;
  bool checked = false;
  std::optional<bool> tabStop{};  // default: on for page controls, buttons, edits, combo boxes,
                                  // check boxes and a checked radio button
  int modalResult = kResultNone;
  std::span<const std::u16string_view> items{};  // the lines of a combo box's list
  int maxLength = 0;                             // typed characters at most; 0 for no limit
  Bevel bevelInner = Bevel::None;                // panels only
  Bevel bevelOuter = Bevel::Raised;              // panels only
  std::u16string_view onClick{};                 // the name of the OnClick handler
};

struct FormDescription {
  std::u16string_view name{};
  std::u16string_view caption{};
  int clientWidth = 0;
  int clientHeight = 0;
  std::u16string_view fontName{};
  int fontHeight = 0;  // negative: character height in pixels at 96 pixels per inch
  bool showHint = false;
  std::span<const ControlDescription>
      controls{};  // in creation order; a parent before its children
};

class Form;
class Control;

using ClickHandler = std::function<void(Control& sender)>;

// What a property change is about, for the back end that shows the form.
enum class Property { Text, Checked, Enabled };

// The back end's side of a shown form: told of each change made to the form's state, and asked
// for what the observer has typed before the form decides on a close.
class FormView {
 public:
  virtual ~FormView() = default;
  // `control` is null for the form's own caption.
  virtual void Changed(Control* control, Property property) = 0;
  // Brings texts typed into the window into the form's state.
  virtual void PullTexts() = 0;
  // The form has just taken its modal result: the display ends without waiting for input.
  virtual void Closed() = 0;
  // Puts the focus on `control`, with an edit's or combo box's whole text selected.
  virtual void Focus(Control& control) = 0;
};

class Control {
 public:
  Control(Form& form, Control* parent, const ControlDescription& description);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind Kind() const { return description_.kind; }
  const std::u16string& Name() const { return name_; }
  Control* Parent() const { return parent_; }
  Form& OwnerForm() const { return form_; }
  const std::vector<Control*>& Children() const { return children_; }
  Bounds BoundsAt96() const { return description_.bounds; }
  int TabOrder() const { return description_.tabOrder; }
  bool TabStop() const { return tabStop_; }
  int ModalResult() const { return description_.modalResult; }
  std::span<const std::u16string_view> Items() const { return description_.items; }
  int MaxLength() const { return description_.maxLength; }
  Bevel BevelInner() const { return description_.bevelInner; }
  Bevel BevelOuter() const { return description_.bevelOuter; }

  // Caption and Text are one property, as in the class library.
  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string text);
  const std::u16string& Caption() const { return text_; }
  void SetCaption(std::u16string caption) { SetText(std::move(caption)); }

  bool Checked() const { return checked_; }
  // Check boxes and radio buttons: the rules at the top of this file.
  void SetChecked(bool checked);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Whether the observer can operate it: it and every control around it are enabled.
  bool Operable() const;

  const std::u16string& Hint() const { return hint_; }
  bool ShowHint() const { return description_.showHint; }
  bool ParentShowHint() const { return description_.parentShowHint; }
  // Whether pointing at it shows its hint: its own ShowHint where ParentShowHint is off, else
  // its parent's (the form's for the form's own children), and only with a hint to show.
  bool ShowsHint() const;

  // The accelerator character of a button's, check box's or radio button's caption, or 0.
  char16_t Accelerator() const;
  // The radio button of the same group that the arrow keys move to from this one: the next
  // operable one in creation order (the one before with `backwards`), going round; this one
  // when it is alone, null when this is no radio button.
  Control* NextInGroup(bool backwards);

  // Puts the focus on the control in the shown window (a request to the back end; nothing
  // while the form is not shown).
  void SetFocus();

  ClickHandler OnClick;

  // --- The observer's actions. Each does nothing when the control is not operable. ---
  // A click: toggles a check box, checks a radio button, presses a button.
  void Click();
  // Typing into an edit or combo box: the text becomes `typed`, cut to MaxLength characters.
  void Type(std::u16string typed);
  // Choosing line `index` of a combo box's list: the text becomes that line.
  void Choose(std::size_t index);

 private:
  friend class Form;
  // Runs OnClick unless the form is being built.
  void RunOnClick();

  Form& form_;
  Control* parent_;
  ControlDescription description_;
  std::u16string name_;
  std::u16string text_;
  std::u16string hint_;
  bool checked_;
  bool enabled_;
  bool tabStop_;
  std::vector<Control*> children_;
};

class Form {
 public:
  // Builds the form and all its controls from `description`; `owner` is the component that owns
  // the form (kept, never used). No OnClick runs while it is built.
  Form(const FormDescription& description, const void* owner);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const FormDescription& Description() const { return description_; }
  const void* Owner() const { return owner_; }
  bool Building() const { return building_; }

  const std::u16string& Caption() const { return caption_; }
  void SetCaption(std::u16string caption);
  bool ShowHint() const { return description_.showHint; }

  // The control named `name`; throws std::out_of_range when there is none.
  Control& Find(std::u16string_view name) const;
  // Every control, in creation order.
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  // The form's own children, in creation order.
  const std::vector<Control*>& Children() const { return children_; }

  // Makes `handler` the OnClick of every control whose description names `handlerName`.
  void BindClick(std::u16string_view handlerName, const ClickHandler& handler);

  // Asked before the form closes with a result; false keeps it open.
  using CloseQuery = std::function<bool(int modalResult)>;
  void SetCloseQuery(CloseQuery query) { closeQuery_ = std::move(query); }

  // Shows the form modally on the calling thread and returns the result that closed it.
  int ShowModal();
  bool Showing() const { return showing_; }

  // Asks the form to close with `modalResult` (the buttons and the title bar do); true when
  // the close query let it close.
  bool RequestClose(int modalResult);
  // The result that closed the form; kResultNone while it is open.
  int ModalResult() const { return modalResult_; }

  // The controls that take the focus, in tab order: depth first, siblings by TabOrder, only
  // operable controls with TabStop (and of a page control, the page's controls).
  std::vector<Control*> TabSequence() const;
  // The operable button, check box or radio button whose accelerator is `c` (either case), or
  // null.
  Control* FindAccelerator(char16_t c) const;

  // For the back end while it shows the form.
  void SetView(FormView* view) { view_ = view; }
  FormView* View() const { return view_; }

 private:
  friend class Control;
  void Notify(Control* control, Property property);

  FormDescription description_;
  const void* owner_;
  std::u16string caption_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<Control*> children_;
  CloseQuery closeQuery_;
  FormView* view_ = nullptr;
  bool building_ = true;
  bool showing_ = false;
  int modalResult_ = kResultNone;
};

// --- The observer stand-in ---

// Replaces the real window for tests: ShowModal hands the form to `standIn`, which acts on it as
// the observer would (Click, Type, Choose, RequestClose). When it returns with the form still
// open, the form is closed as from the title bar (result 2; a refusing close query cannot keep
// it). An empty function restores the real window.
using ModalStandIn = std::function<void(Form& form)>;
void SetModalStandIn(ModalStandIn standIn);

}  // namespace platform::forms
