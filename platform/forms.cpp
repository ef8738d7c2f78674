// The state and rules of a form and its controls, common to both back ends.
#include "platform/forms.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "platform/forms_backend.h"

namespace platform::forms {
namespace {

std::mutex standInMutex;
ModalStandIn modalStandIn;

// Radio buttons give false here because the Control constructor takes their tab stop from the
// checked state instead.
bool TabStopByKind(ControlKind kind) {
  switch (kind) {
    case ControlKind::PageControl:
    case ControlKind::Button:
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::CheckBox:
      return true;
    default:
      return false;
  }
}

bool Checkable(ControlKind kind) {
  return kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

bool HasAccelerator(ControlKind kind) {
  return kind == ControlKind::Button || Checkable(kind);
}

// Upper case of the ASCII and Latin-1 letters, for comparing accelerators.
char16_t Upper(char16_t c) {
  // 0xF7 is the division sign, not a letter, and 0xFF has no capital within Latin-1, so both stay
  // as they are. For example, 0xE9 becomes 0xC9.
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  return c;
}

bool Typeable(ControlKind kind) {
  return kind == ControlKind::Edit || kind == ControlKind::ComboBox;
}

// `controls` ordered by TabOrder, the ones without a tab order last, creation order kept.
std::vector<Control*> ByTabOrder(std::vector<Control*> controls) {
  std::stable_sort(controls.begin(), controls.end(), [](const Control* a, const Control* b) {
    // A negative order is replaced by a very large key, so orders 2, -1, 0 come out as 0, 2, -1.
    auto key = [](const Control* c) { return c->TabOrder() < 0 ? 1 << 30 : c->TabOrder(); };
    return key(a) < key(b);
  });
  return controls;
}

void AppendTabSequence(const std::vector<Control*>& siblings, std::vector<Control*>& out) {
  for (Control* control : ByTabOrder(siblings)) {
    // Skipping before the recursion drops the whole subtree of a disabled container. An enabled
    // container that is no tab stop itself is still searched for children that are.
    if (!control->Operable()) continue;
    if (control->TabStop()) out.push_back(control);
    AppendTabSequence(control->Children(), out);
  }
}

}  // namespace

// --- Control ---

Control::Control(Form& form, Control* parent, const ControlDescription& description)
    : form_(form),
      parent_(parent),
      description_(description),
      name_(description.name),
      text_(description.text),
      hint_(description.hint),
      checked_(description.checked),
      enabled_(description.enabled),
      tabStop_(description.tabStop.value_or(description.kind == ControlKind::RadioButton
                                                ? description.checked
                                                : TabStopByKind(description.kind))) {}

void Control::SetText(std::u16string text) {
  if (text == text_) return;
  text_ = std::move(text);
  form_.Notify(this, Property::Text);
}

void Control::SetChecked(bool checked) {
  if (!Checkable(Kind()) || checked == checked_) return;
  checked_ = checked;
  if (Kind() == ControlKind::RadioButton) tabStop_ = checked;
  if (Kind() == ControlKind::RadioButton && checked) {
    // The others are cleared by writing their fields directly, not through SetChecked, so that no
    // OnClick runs for them.
    const std::vector<Control*>& siblings = parent_ ? parent_->children_ : form_.children_;
    for (Control* sibling : siblings) {
      if (sibling != this && sibling->Kind() == ControlKind::RadioButton && sibling->checked_) {
        sibling->checked_ = false;
        sibling->tabStop_ = false;
        form_.Notify(sibling, Property::Checked);
      }
    }
  }
  form_.Notify(this, Property::Checked);
  // Runs last, so the handler finds the group already consistent and the view informed. A radio
  // button being unchecked runs nothing.
  if (Kind() == ControlKind::CheckBox || checked) RunOnClick();
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  form_.Notify(this, Property::Enabled);
}

bool Control::Operable() const {
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

bool Control::ShowsHint() const {
  if (hint_.empty()) return false;
  if (!description_.parentShowHint) return description_.showHint;
  // Up the tree to the first control that does not take its parent's setting.
  for (const Control* c = parent_; c != nullptr; c = c->parent_) {
    if (!c->description_.parentShowHint) return c->description_.showHint;
  }
  return form_.ShowHint();
}

char16_t Control::Accelerator() const {
  if (!HasAccelerator(Kind())) return 0;
  // The bound leaves out the last character, so a trailing "&" marks nothing. In "Save && E&xit"
  // the pair is stepped over as a whole and the result is 'x'.
  for (std::size_t i = 0; i + 1 < text_.size(); ++i) {
    if (text_[i] != u'&') continue;
    if (text_[i + 1] != u'&') return text_[i + 1];
    ++i;  // "&&" is a plain "&"
  }
  return 0;
}

Control* Control::NextInGroup(bool backwards) {
  if (Kind() != ControlKind::RadioButton) return nullptr;
  std::vector<Control*> group;
  for (Control* sibling : parent_ ? parent_->children_ : form_.children_) {
    // This button is included even when it is not operable, so the group is never empty and the
    // search below always finds it.
    if (sibling->Kind() == ControlKind::RadioButton && (sibling == this || sibling->Operable())) {
      group.push_back(sibling);
    }
  }
  const auto at =
      static_cast<std::size_t>(std::find(group.begin(), group.end(), this) - group.begin());
  // Adding size - 1 steps back without going below zero: in a group of three, going backwards from
  // index 0 gives (0 + 2) % 3 = 2.
  return group[(at + (backwards ? group.size() - 1 : 1)) % group.size()];
}

void Control::SetFocus() {
  if (form_.view_ != nullptr) form_.view_->Focus(*this);
}

void Control::RunOnClick() {
  if (form_.Building() || !OnClick) return;
  OnClick(*this);
}

void Control::Click() {
  if (!Operable()) return;
  switch (Kind()) {
    case ControlKind::CheckBox:
      SetChecked(!checked_);
      break;
    case ControlKind::RadioButton:
      SetChecked(true);
      break;
    case ControlKind::Button:
      RunOnClick();
      // The handler runs before the close request, so its changes are in place when the close
      // query is asked. If the handler has already closed the form, this request is refused and
      // the first result stands.
      if (ModalResult() != kResultNone) form_.RequestClose(ModalResult());
      break;
    default:
      RunOnClick();
      break;
  }
}

void Control::Type(std::u16string typed) {
  if (!Operable() || !Typeable(Kind())) return;
  // The limit counts UTF-16 code units; 0 means no limit.
  if (MaxLength() > 0 && typed.size() > static_cast<std::size_t>(MaxLength())) {
    typed.resize(static_cast<std::size_t>(MaxLength()));
  }
  SetText(std::move(typed));
}

void Control::Choose(std::size_t index) {
  if (!Operable() || Kind() != ControlKind::ComboBox || index >= Items().size()) return;
  SetText(std::u16string(Items()[index]));
}

// --- Form ---

Form::Form(const FormDescription& description, const void* owner)
    : description_(description), owner_(owner), caption_(description.caption) {
  for (const ControlDescription& row : description.controls) {
    Control* parent = nullptr;
    // Find sees just the controls created so far, so a row placed before its parent's row makes
    // the constructor throw std::out_of_range.
    if (!row.parent.empty()) parent = &Find(row.parent);
    controls_.push_back(std::make_unique<Control>(*this, parent, row));
    Control* control = controls_.back().get();
    (parent ? parent->children_ : children_).push_back(control);
  }
  // From here on OnClick handlers may run; RunOnClick held them back until now.
  building_ = false;
}

Form::~Form() = default;

void Form::SetCaption(std::u16string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  Notify(nullptr, Property::Text);
}

Control& Form::Find(std::u16string_view name) const {
  for (const auto& control : controls_) {
    if (control->Name() == name) return *control;
  }
  throw std::out_of_range("no control of that name on the form");
}

void Form::BindClick(std::u16string_view handlerName, const ClickHandler& handler) {
  for (const auto& control : controls_) {
    if (control->description_.onClick == handlerName) control->OnClick = handler;
  }
}

int Form::ShowModal() {
  if (showing_) throw std::logic_error("the form is already showing");
  ModalStandIn standIn;
  {
    std::lock_guard lock(standInMutex);
    standIn = modalStandIn;
  }
  modalResult_ = kResultNone;
  showing_ = true;
  struct Hidden {
    Form& form;
    ~Hidden() { form.showing_ = false; }
  } hidden{*this};
  if (!standIn) return backend::RunModalWindow(*this);
  standIn(*this);
  // Set directly rather than through RequestClose, so the close query is not asked and cannot keep
  // the form open.
  if (modalResult_ == kResultNone) modalResult_ = kResultCancel;
  return modalResult_;
}

bool Form::RequestClose(int modalResult) {
  // The first accepted result is final: later requests return false until ShowModal resets it.
  if (!showing_ || modalResult_ != kResultNone || modalResult == kResultNone) return false;
  // Fetched before the close query, so that the query judges what has been typed in the window.
  if (view_ != nullptr) view_->PullTexts();
  if (closeQuery_ && !closeQuery_(modalResult)) return false;
  modalResult_ = modalResult;
  if (view_ != nullptr) view_->Closed();
  return true;
}

std::vector<Control*> Form::TabSequence() const {
  std::vector<Control*> out;
  AppendTabSequence(children_, out);
  return out;
}

Control* Form::FindAccelerator(char16_t c) const {
  if (c == 0) return nullptr;
  for (const auto& control : controls_) {
    const char16_t own = control->Accelerator();
    // When several operable controls share an accelerator, the first in creation order wins.
    if (own != 0 && Upper(own) == Upper(c) && control->Operable()) return control.get();
  }
  return nullptr;
}

void Form::Notify(Control* control, Property property) {
  if (view_ != nullptr) view_->Changed(control, property);
}

void SetModalStandIn(ModalStandIn standIn) {
  // Affects later ShowModal calls; one already running works on its own copy.
  std::lock_guard lock(standInMutex);
  modalStandIn = std::move(standIn);
}

}  // namespace platform::forms
