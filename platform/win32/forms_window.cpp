// Modal display of a form as a real window on the calling Windows thread.
//
// The window mirrors the form's state: every change of a text, check mark or enabled state is
// written to its control, and the observer's clicks, typing and list choices go back to the form,
// which applies its rules and runs the handlers. Check boxes and radio buttons are of the
// non-automatic kinds, so the form alone decides their state.
//
// The window is owned by the thread's active window and placed where the system puts a new
// window; the thread's other windows are disabled while it is up. Controls are created in the
// form's order, each in front of the ones before it (so a later sibling is drawn over an earlier
// one that it overlaps), with the form's font. Closing from the title bar asks the form for
// result 2. The display ends as soon as the form has its result, however the close came (a
// message sent from another thread included), and when the window is destroyed with its owner,
// as a Cancel.
//
// The keyboard works as in a dialog: Tab and Shift+Tab follow the form's tab order, the arrow
// keys move between the radio buttons of a group and check the one they reach, Alt and an
// accelerator letter (the letter alone where the focus is not in an edit or combo box) press a
// button or click a check box or radio button; Enter and Escape are bound to nothing. When the
// window is activated again, the focus goes back where it was.
//
// Group boxes let the mouse through to what lies beneath them. A hint is shown over its control
// whether the control is enabled or not: a disabled control gets no mouse messages, so each hint
// is also a rectangle on the window beneath that does.
#include <windows.h>
//
#include <commctrl.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/forms_backend.h"
#include "platform/fpu.h"
#include "platform/win32/thread_windows.h"
#include "platform/win32/wide.h"

namespace platform::forms::backend {
namespace {

constexpr wchar_t kFormClass[] = L"TavinelForm";
constexpr wchar_t kPanelClass[] = L"TavinelPanel";
constexpr wchar_t kViewProp[] = L"TavinelFormView";
constexpr wchar_t kOldProcProp[] = L"TavinelFormOldProc";

using win32::Wide;

// The extra element holds the terminating null, which GetWindowTextW counts in its limit. For
// "12.5" the length is 4, the buffer and limit are 5, and the 4 characters copied set the final
// size. Failure or an empty window gives an empty text.
std::u16string WindowText(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
  return std::u16string(text.begin(), text.end());
}

// Looks up the module by the address of this very function, so the window classes belong to the
// library or program that holds this code, not to whatever executable started the process. The
// reference count is unchanged, so there is nothing to release.
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

class WindowView final : public FormView {
 public:
  explicit WindowView(Form& form) : form_(form) {}
  ~WindowView() override;
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  int Run();

  void Changed(Control* control, Property property) override;
  void PullTexts() override;
  void Closed() override;
  void Focus(Control& control) override;

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  int Scale(int value) const { return MulDiv(value, dpi_, 96); }
  void Create(HWND owner);
  HWND CreateControl(Control& control);
  void Subclass(HWND window);
  void AddTooltips();
  // A notification from a control's window.
  void Command(HWND child, int code);
  // The form's control that `window` belongs to (a combo box's edit belongs to the combo box).
  Control* ControlOf(HWND window) const;
  void MoveFocus(bool backwards);
  void FocusFirst();
  // The keys of a dialog (see the top of this file); true when `msg` was one and is handled.
  bool DialogKey(const MSG& msg);
  // The observer's accelerator `c`; true when a control has it.
  bool Accelerator(char16_t c);
  // Remembers the focus when the window is deactivated, puts it back when it is activated.
  void SaveFocus();
  void RestoreFocus();
  void PaintPanel(HWND window);

  Form& form_;
  int dpi_ = 96;
  HINSTANCE instance_ = nullptr;
  HFONT font_ = nullptr;
  HWND window_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND savedFocus_ = nullptr;
  bool destroyed_ = false;  // the window went with its owner while shown
  // The two maps are inverses of each other, filled together in Create. Command and ControlOf go
  // from window to control; Changed and the focus code go from control to window.
  std::map<HWND, Control*> controlOf_;
  std::map<const Control*, HWND> windowOf_;
};

// The order matters: the form lets go of the view before its windows vanish, the font goes after
// the controls that use it, and a class can be unregistered only once its windows are gone. This
// also cleans up when Create throws halfway, hence the null checks.
WindowView::~WindowView() {
  form_.SetView(nullptr);
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
  UnregisterClassW(kFormClass, instance_);
  UnregisterClassW(kPanelClass, instance_);
}

int WindowView::Run() {
  instance_ = ThisModule();
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  HWND owner = GetActiveWindow();
  auto disabled = std::make_unique<win32::ThreadWindowsDisabled>();

  Create(owner);
  form_.SetView(this);
  ShowWindow(window_, SW_SHOW);
  FocusFirst();

  int result = kResultCancel;
  while (form_.ModalResult() == kResultNone && !destroyed_) {
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The quit request belongs to the host's loop: put it back and close.
      PostQuitMessage(static_cast<int>(msg.wParam));
      form_.RequestClose(kResultCancel);
      break;
    }
    if (got < 0) break;
    if (DialogKey(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (form_.ModalResult() != kResultNone && !destroyed_) result = form_.ModalResult();

  disabled.reset();
  form_.SetView(nullptr);
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
  if (owner != nullptr && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

void WindowView::Create(HWND owner) {
  WNDCLASSEXW formClass{};
  formClass.cbSize = sizeof(formClass);
  formClass.lpfnWndProc = FormProc;
  formClass.hInstance = instance_;
  formClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  formClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  // A class brush given as a system colour is the colour's index plus one.
  formClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  formClass.lpszClassName = kFormClass;
  RegisterClassExW(&formClass);
  WNDCLASSEXW panelClass = formClass;
  panelClass.lpfnWndProc = PanelProc;
  panelClass.hIcon = nullptr;
  panelClass.lpszClassName = kPanelClass;
  RegisterClassExW(&panelClass);

  HDC screen = GetDC(nullptr);
  // The vertical resolution serves both directions. It must be known before the first call of
  // Scale, which the font and all sizes below depend on.
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi_ <= 0) dpi_ = 96;

  const FormDescription& d = form_.Description();
  // Scaling keeps the sign of the height, which CreateFontW reads: negative means character
  // height, positive means cell height. For example, -11 becomes -14 at 120 dpi.
  font_ = CreateFontW(Scale(d.fontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, Wide(std::u16string(d.fontName)).c_str());

  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;
  // The description gives the client area. AdjustWindowRectEx grows the rectangle outwards by
  // border and title bar, which makes left and top negative, so the outer size is the difference
  // of the edges.
  RECT frame{0, 0, Scale(d.clientWidth), Scale(d.clientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  // `this` reaches FormProc as lpCreateParams in WM_NCCREATE.
  window_ = CreateWindowExW(exStyle, kFormClass, Wide(form_.Caption()).c_str(), style,
                            CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                            frame.bottom - frame.top, owner, nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("the form's window could not be created");

  // A parent must come before its children in the form's list, because CreateControl looks its
  // window up with at(), which throws otherwise. A control enters the maps only after
  // CreateControl returns, so Command ignores notifications sent while it is being set up.
  for (const auto& control : form_.Controls()) {
    HWND child = CreateControl(*control);
    controlOf_[child] = control.get();
    windowOf_[control.get()] = child;
  }
  AddTooltips();
}

HWND WindowView::CreateControl(Control& control) {
  const Control* parent = control.Parent();
  HWND parentWindow = parent ? windowOf_.at(parent) : window_;
  const Bounds b = control.BoundsAt96();
  int x = Scale(b.left), y = Scale(b.top), w = Scale(b.width), h = Scale(b.height);

  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  const wchar_t* className = L"BUTTON";
  switch (control.Kind()) {
    case ControlKind::PageControl:
      className = WC_TABCONTROLW;
      style |= WS_CLIPCHILDREN;
      exStyle = WS_EX_CONTROLPARENT;
      break;
    case ControlKind::TabSheet: {
      className = kPanelClass;
      style |= WS_CLIPCHILDREN;
      exStyle = WS_EX_CONTROLPARENT;
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      std::wstring caption = Wide(control.Caption());
      item.pszText = caption.data();
      auto index = SendMessageW(parentWindow, TCM_GETITEMCOUNT, 0, 0);
      SendMessageW(parentWindow, TCM_INSERTITEMW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&item));
      RECT page;
      GetClientRect(parentWindow, &page);
      SendMessageW(parentWindow, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
      x = page.left;
      y = page.top;
      w = page.right - page.left;
      h = page.bottom - page.top;
      break;
    }
    case ControlKind::Panel:
      className = kPanelClass;
      style |= WS_CLIPCHILDREN;
      exStyle = WS_EX_CONTROLPARENT;
      break;
    case ControlKind::GroupBox:
      style |= BS_GROUPBOX | WS_CLIPCHILDREN;
      exStyle = WS_EX_CONTROLPARENT;
      break;
    case ControlKind::Button:
      style |= BS_PUSHBUTTON;
      break;
    case ControlKind::Edit:
      className = L"EDIT";
      style |= ES_AUTOHSCROLL;
      exStyle = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::ComboBox:
      className = L"COMBOBOX";
      style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
      // The height given is the closed box's; the window also holds the list, eight lines.
      h += Scale(8 * 13 + 2);
      break;
    case ControlKind::CheckBox:
      style |= BS_CHECKBOX;
      break;
    case ControlKind::RadioButton:
      style |= BS_RADIOBUTTON;
      break;
  }
  if (control.TabStop()) style |= WS_TABSTOP;
  if (!control.Enabled()) style |= WS_DISABLED;

  const bool textIsCaption = control.Kind() != ControlKind::TabSheet &&
                             control.Kind() != ControlKind::PageControl &&
                             control.Kind() != ControlKind::ComboBox;
  std::wstring text = textIsCaption ? Wide(control.Text()) : std::wstring();
  auto id = static_cast<INT_PTR>(windowOf_.size() + 1);
  HWND child = CreateWindowExW(exStyle, className, text.c_str(), style, x, y, w, h, parentWindow,
                               reinterpret_cast<HMENU>(id), instance_, this);
  if (child == nullptr) throw std::runtime_error("a control's window could not be created");
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // In front of the siblings created before it.
  SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  switch (control.Kind()) {
    case ControlKind::PageControl:
    case ControlKind::GroupBox:
      Subclass(child);
      break;
    case ControlKind::ComboBox:
      for (std::u16string_view item : control.Items()) {
        const std::wstring line = Wide(item);
        SendMessageW(child, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
      }
      if (control.MaxLength() > 0) {
        SendMessageW(child, CB_LIMITTEXT, static_cast<WPARAM>(control.MaxLength()), 0);
      }
      SetWindowTextW(child, Wide(control.Text()).c_str());
      break;
    case ControlKind::Edit:
      if (control.MaxLength() > 0) {
        SendMessageW(child, EM_LIMITTEXT, static_cast<WPARAM>(control.MaxLength()), 0);
      }
      break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      SendMessageW(child, BM_SETCHECK, control.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    default:
      break;
  }
  return child;
}

// Puts ContainerProc in front of the window's own procedure. The view and the old procedure are
// stored as window properties, where the static ContainerProc can find them by handle alone.
void WindowView::Subclass(HWND window) {
  SetPropW(window, kViewProp, this);
  auto old = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ContainerProc));
  SetPropW(window, kOldProcProp, reinterpret_cast<HANDLE>(old));
}

void WindowView::AddTooltips() {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
  if (tooltip_ == nullptr) return;
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(400));
  // Later controls lie in front of earlier ones, so their rectangles are looked at first.
  const auto& controls = form_.Controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    Control& control = **it;
    if (!control.ShowsHint()) continue;
    std::wstring hint = Wide(control.Hint());
    HWND own = windowOf_.at(&control);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hinst = instance_;
    tool.lpszText = hint.data();
    if (control.Kind() != ControlKind::GroupBox) {
      // While the control is enabled, it gets the mouse messages itself.
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = window_;
      tool.uId = reinterpret_cast<UINT_PTR>(own);
      SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // While it is disabled (and a group box always), the nearest window around it that takes
    // the mouse gets them: there the hint is the control's rectangle.
    HWND beneath = GetParent(own);
    for (const Control* c = control.Parent(); c != nullptr && c->Kind() == ControlKind::GroupBox;
         c = c->Parent()) {
      beneath = GetParent(beneath);
    }
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = beneath;
    tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID(own));
    GetWindowRect(own, &tool.rect);
    MapWindowPoints(nullptr, beneath, reinterpret_cast<POINT*>(&tool.rect), 2);
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// Carries one change from the form to the screen. A null control means the form's own caption; a
// control without a window is ignored.
void WindowView::Changed(Control* control, Property property) {
  if (control == nullptr) {
    SetWindowTextW(window_, Wide(form_.Caption()).c_str());
    return;
  }
  auto found = windowOf_.find(control);
  if (found == windowOf_.end()) return;
  HWND window = found->second;
  switch (property) {
    case Property::Text:
      if (control->Kind() == ControlKind::TabSheet || control->Kind() == ControlKind::PageControl) {
        return;
      }
      // Setting an edit's text raises EN_CHANGE, which leads back through Command to SetText.
      // Writing only a differing text ends that circle, and it keeps the caret in place while the
      // observer types, as the window then already holds the new text.
      if (WindowText(window) != control->Text()) {
        SetWindowTextW(window, Wide(control->Text()).c_str());
      }
      break;
    case Property::Checked:
      SendMessageW(window, BM_SETCHECK, control->Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case Property::Enabled:
      EnableWindow(window, control->Enabled() ? TRUE : FALSE);
      break;
  }
}

void WindowView::Closed() {
  // Wakes the modal loop, which may be waiting inside GetMessageW after handling a sent message.
  if (window_ != nullptr && !destroyed_) {
    PostMessageW(window_, WM_NULL, 0, 0);
  } else {
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
  }
}

void WindowView::Focus(Control& control) {
  auto found = windowOf_.find(&control);
  if (found == windowOf_.end() || destroyed_) return;
  HWND target = found->second;
  SetFocus(target);
  if (control.Kind() == ControlKind::Edit) SendMessageW(target, EM_SETSEL, 0, -1);
  if (control.Kind() == ControlKind::ComboBox)
    SendMessageW(target, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  savedFocus_ = GetFocus();
}

// Copies what the edits and combo boxes show into the form. The order is that of the map's
// pointers, not the form's. The loop relies on SetText leaving windowOf_ alone; Changed only reads
// it.
void WindowView::PullTexts() {
  for (const auto& [control, window] : windowOf_) {
    if (control->Kind() == ControlKind::Edit || control->Kind() == ControlKind::ComboBox) {
      const_cast<Control*>(control)->SetText(WindowText(window));
    }
  }
}

void WindowView::Command(HWND child, int code) try {
  auto found = controlOf_.find(child);
  if (found == controlOf_.end()) return;
  Control& control = *found->second;
  // The kind is chosen first because notification codes have a meaning only within one window
  // class.
  switch (control.Kind()) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      if (code == BN_CLICKED) control.Click();
      break;
    case ControlKind::Edit:
      if (code == EN_CHANGE) control.SetText(WindowText(child));
      break;
    case ControlKind::ComboBox:
      if (code == CBN_EDITCHANGE) {
        control.SetText(WindowText(child));
      } else if (code == CBN_SELCHANGE) {
        // At CBN_SELCHANGE the edit part still shows the old text, so the choice is passed on by
        // index. CB_GETCURSEL gives a negative value when nothing is selected.
        auto index = SendMessageW(child, CB_GETCURSEL, 0, 0);
        if (index >= 0) control.Choose(static_cast<std::size_t>(index));
      }
      break;
    default:
      break;
  }
} catch (...) {
  // Nothing may unwind through the system's window procedures; the action is lost.
}

// Climbs from `window` through its parents to the first one in the map; a combo box's inner edit
// is not in it, but its parent is. Null comes back for no window, the form's window itself or a
// foreign window.
Control* WindowView::ControlOf(HWND window) const {
  for (HWND w = window; w != nullptr && w != window_; w = GetParent(w)) {
    auto found = controlOf_.find(w);
    if (found != controlOf_.end()) return found->second;
  }
  return nullptr;
}

void WindowView::MoveFocus(bool backwards) {
  std::vector<Control*> sequence = form_.TabSequence();
  if (sequence.empty()) return;
  Control* current = ControlOf(GetFocus());
  std::size_t next = backwards ? sequence.size() - 1 : 0;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (sequence[i] == current) {
      next = backwards ? (i + sequence.size() - 1) % sequence.size() : (i + 1) % sequence.size();
      break;
    }
  }
  Focus(*sequence[next]);
}

void WindowView::FocusFirst() {
  std::vector<Control*> sequence = form_.TabSequence();
  if (!sequence.empty()) Focus(*sequence.front());
}

bool WindowView::DialogKey(const MSG& msg) try {
  if (msg.hwnd != window_ && !IsChild(window_, msg.hwnd)) return false;
  Control* focused = ControlOf(GetFocus());
  switch (msg.message) {
    case WM_KEYDOWN:
      if (msg.wParam == VK_TAB) {
        MoveFocus(GetKeyState(VK_SHIFT) < 0);
        return true;
      }
      if (focused != nullptr && focused->Kind() == ControlKind::RadioButton &&
          (msg.wParam == VK_LEFT || msg.wParam == VK_UP || msg.wParam == VK_RIGHT ||
           msg.wParam == VK_DOWN)) {
        Control* next = focused->NextInGroup(msg.wParam == VK_LEFT || msg.wParam == VK_UP);
        Focus(*next);
        next->Click();
        return true;
      }
      return false;
    case WM_SYSCHAR:
      return Accelerator(static_cast<char16_t>(msg.wParam));
    case WM_CHAR:
      if (focused != nullptr &&
          (focused->Kind() == ControlKind::Edit || focused->Kind() == ControlKind::ComboBox)) {
        return false;
      }
      return Accelerator(static_cast<char16_t>(msg.wParam));
    default:
      return false;
  }
} catch (...) {
  // Nothing may unwind through the host's loop; the key is lost.
  return true;
}

bool WindowView::Accelerator(char16_t c) {
  Control* control = form_.FindAccelerator(c);
  if (control == nullptr) return false;
  // A check box or radio button takes the focus; a button is pressed where the focus is.
  if (control->Kind() != ControlKind::Button) Focus(*control);
  control->Click();
  return true;
}

void WindowView::SaveFocus() {
  HWND focus = GetFocus();
  if (focus != nullptr && IsChild(window_, focus)) savedFocus_ = focus;
}

void WindowView::RestoreFocus() {
  if (savedFocus_ != nullptr && IsChild(window_, savedFocus_) && IsWindowEnabled(savedFocus_) &&
      IsWindowVisible(savedFocus_)) {
    SetFocus(savedFocus_);
  } else {
    FocusFirst();
  }
}

void WindowView::PaintPanel(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT rect;
  GetClientRect(window, &rect);
  FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  auto found = controlOf_.find(window);
  if (found != controlOf_.end() && found->second->Kind() == ControlKind::Panel) {
    auto bevel = [&](Bevel kind) {
      if (kind == Bevel::None) return;
      DrawEdge(dc, &rect, kind == Bevel::Lowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      InflateRect(&rect, -1, -1);
    };
    bevel(found->second->BevelOuter());
    bevel(found->second->BevelInner());
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK WindowView::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<WindowView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_COMMAND:
        if (lParam != 0) view->Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
      case WM_CLOSE:
        try {
          view->form_.RequestClose(kResultCancel);
        } catch (...) {
          // Nothing may unwind through the system's window procedures.
        }
        return 0;
      case WM_ACTIVATE:
        if (HIWORD(wParam) != 0) break;  // minimised
        if (LOWORD(wParam) == WA_INACTIVE) {
          view->SaveFocus();
        } else {
          view->RestoreFocus();
        }
        return 0;
      case WM_SETFOCUS:
        view->RestoreFocus();
        return 0;
      case WM_DESTROY:
        // Destroyed with its owner while shown: the display ends as a Cancel.
        if (view->form_.View() == view && !view->destroyed_) {
          view->destroyed_ = true;
          try {
            view->form_.RequestClose(kResultCancel);
          } catch (...) {
            // Nothing may unwind through the system's window procedures.
          }
          view->Closed();
        }
        break;
      case WM_NCDESTROY:
        view->window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK WindowView::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<WindowView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_COMMAND:
        if (lParam != 0) view->Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
      case WM_ERASEBKGND:
        // Claims the background as erased, since PaintPanel fills the whole area itself; erasing
        // here too would flicker.
        return 1;
      case WM_PAINT:
        view->PaintPanel(window);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK WindowView::ContainerProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  auto* view = static_cast<WindowView*>(GetPropW(window, kViewProp));
  auto old = reinterpret_cast<WNDPROC>(GetPropW(window, kOldProcProp));
  switch (message) {
    case WM_COMMAND:
      if (view != nullptr && lParam != 0) {
        view->Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
      }
      break;
    case WM_ERASEBKGND: {
      RECT rect;
      GetClientRect(window, &rect);
      FillRect(reinterpret_cast<HDC>(wParam), &rect, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      RemovePropW(window, kViewProp);
      RemovePropW(window, kOldProcProp);
      break;
    default:
      break;
  }
  return CallWindowProcW(old, window, message, wParam, lParam);
}

}  // namespace

int RunModalWindow(Form& form) {
  // Declared before the view, so it is destroyed after it: the host's floating-point settings also
  // hold while the view's destructor takes the windows down.
  fpu::HostFpuScope host;
  WindowView view(form);
  return view.Run();
}

}  // namespace platform::forms::backend
