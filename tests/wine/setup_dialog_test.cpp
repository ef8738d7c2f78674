// The set-up dialog as a real window: the test program opens it through the plug-in's set-up
// export on its own thread, behind a host window of its own, while an observer thread finds the
// window, checks what it shows and operates it as a person at the screen would: with messages
// sent from its thread, as a host or an automation tool does, and with the real mouse and
// keyboard through the X server (xdotool on the Xvfb display); the test then reads what the
// dialog stored in tavinel2.ini (in the Windows folder).
#include <gtest/gtest.h>
#include <windows.h>
//
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms.h"
#include "setup/Setup.h"
#include "watcher.h"

namespace {

using namespace std::chrono_literals;
using platform::forms::ControlKind;

// Runs the set-up dialog as a live window and checks its layout, its values and what it stores.
// Each test hands an observer function to the fixture's Open, which starts a watcher thread and
// then opens the dialog on the test's own thread, where the call lasts until the dialog closes.
// The watcher thread finds the form, maps its controls by name and lets the observer operate them
// through window messages, which the dialog's thread answers. Only after the dialog is gone and
// the thread is joined do the tests read the ini file, so it is compared in its final state.
constexpr wchar_t kFormClass[] = L"TavinelForm";
const std::wstring kCaption = L"Param\u00e8tre Tavinel, DOD-Azo";

// --- The plug-in's set-up export ---

using PanelExport = void(__stdcall*)(void* owner, std::int32_t, std::int32_t);

// Opens the dialog through the DLL's export.
void OpenDialog(void* owner) {
  // Loaded on the first call and never freed, so later dialogs in the same process reuse this
  // handle. A failed ASSERT leaves only this function; the caller carries on.
  static HMODULE plugin = LoadLibraryW(wine_harness::PluginDllPath().c_str());
  ASSERT_NE(plugin, nullptr);
  // The step through void* lets the generic procedure pointer become this signature without a
  // compiler warning about unrelated function types. The __stdcall in PanelExport must match the
  // export, because in 32-bit code the callee removes the arguments from the stack.
  auto open = reinterpret_cast<PanelExport>(
      reinterpret_cast<void*>(GetProcAddress(plugin, "Init_telescope_Panel_DLL")));
  ASSERT_NE(open, nullptr);
  open(owner, 0x11111111, 0x22222222);
}

// --- Reading and operating windows of another thread ---

std::wstring Text(HWND window) {
  wchar_t buffer[512] = {};
  // SendMessageW waits until the window's own thread handles the message, so that thread must be
  // pumping messages. The 512 includes the terminator, so longer texts are cut to 511 characters.
  SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

std::wstring ClassOf(HWND window) {
  wchar_t buffer[64] = {};
  GetClassNameW(window, buffer, 64);
  return buffer;
}

bool IsChecked(HWND window) {
  // A third, indeterminate state would also count as not checked.
  return SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The rectangle of `window` in its parent's client area.
RECT InParent(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  // Two points are converted together because a RECT is laid out as two POINTs, top left and
  // bottom right. For a control on a tab sheet the result is relative to the sheet, not to the
  // form.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Typing `text` over the whole content, one character at a time.
void TypeInto(HWND edit, const std::wstring& text) {
  // Selecting everything and sending a backspace empties the field. The characters then go through
  // the control's own keyboard handling, so length limits and filters apply, which WM_SETTEXT
  // would bypass.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_CHAR, VK_BACK, 0);
  for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 0);
}

// Waits until `condition` holds, looking again every 20 ms; false when `limit` passes first.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  for (auto end = std::chrono::steady_clock::now() + limit;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// --- Real input through the X server ---

// The Windows path of a Unix one (drive Z: is the Unix root).
std::wstring OnZ(const std::string& unixPath) {
  std::wstring path = L"Z:";
  for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

// Runs xdotool with `arguments` (one command line, several commands in order) on the display
// and waits until it has sent its events; gives the first line it printed in `out`. The Unix
// program is started through the shell, which leaves a file behind once xdotool has ended.
bool XInput(const std::string& arguments, std::string* out = nullptr) {
  static std::atomic<int> count{0};
  const std::string base = "/tmp/tavinel-xinput-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++count);
  std::string line = "Z:\\bin\\sh -c \"xdotool " + arguments + " > " + base + ".out; echo $? > " +
                     base + ".done\"";
  std::wstring command(line.begin(), line.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "xdotool could not be started: " << GetLastError();
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::wstring marker = OnZ(base + ".done"), printed = OnZ(base + ".out");
  const bool ended = WaitUntil([&] {
    std::ifstream in{std::filesystem::path(marker)};
    std::string rc;
    return static_cast<bool>(in >> rc);
  });
  std::string rc;
  std::ifstream(std::filesystem::path(marker)) >> rc;
  if (out != nullptr) {
    std::ifstream in{std::filesystem::path(printed)};
    std::getline(in, *out);
  }
  DeleteFileW(marker.c_str());
  DeleteFileW(printed.c_str());
  EXPECT_TRUE(ended) << "xdotool " << arguments << " did not end";
  EXPECT_EQ(rc, "0") << "xdotool " << arguments;
  return ended && rc == "0";
}

// The screen point `dx`, `dy` pixels from the top left corner of `window` (its whole rectangle).
POINT At(HWND window, int dx, int dy) {
  RECT r;
  GetWindowRect(window, &r);
  return {r.left + dx, r.top + dy};
}

// The centre of `window` on the screen.
POINT Centre(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string MoveTo(POINT p) {
  return "mousemove " + std::to_string(p.x) + " " + std::to_string(p.y);
}

// A click of the left button at `p`.
bool ClickAt(POINT p) {
  return XInput(MoveTo(p) + " click 1");
}

// Clicks at `p` until `condition` holds (a click that comes before the window is on the X
// display is lost); false when it does not within a generous time.
bool ClickUntil(POINT p, const std::function<bool()>& condition) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    ClickAt(p);
    if (WaitUntil(condition, 2s)) return true;
  }
  return false;
}

// Keys as xdotool names them ("Tab", "shift+Tab", "alt+o").
bool Keys(const std::string& keys) {
  return XInput("key " + keys);
}

// Waits until the X server gives the keyboard to `window` (known there by its caption), so that
// keys typed from now on reach it.
bool KeyboardIn(HWND window) {
  const std::wstring caption = Text(window);
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, caption.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, caption.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  return WaitUntil([&] {
    std::string name;
    return XInput("getwindowfocus getwindowname", &name) && name == utf8;
  });
}

// The window of the dialog's thread that has the focus.
HWND FocusOf(HWND form) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof(gui);
  GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &gui);
  return gui.hwndFocus;
}

// Whether the focus is in `control` (for a combo box, in its edit part).
bool FocusIn(HWND form, HWND control) {
  HWND focus = FocusOf(form);
  return focus != nullptr && (focus == control || GetParent(focus) == control);
}

// The name of the control that has the focus, for messages.
std::string FocusedName(HWND form, const std::map<std::u16string, HWND>& c) {
  for (const auto& [name, window] : c) {
    if (FocusIn(form, window)) return std::string(name.begin(), name.end());
  }
  return "(none)";
}

// A top-level window on a thread of its own that handles its messages, to take the activation
// away from the dialog.
class OtherWindow {
 public:
  OtherWindow() {
    thread_ = std::thread([this] {
      HWND w = CreateWindowExW(0, L"STATIC", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 600,
                               300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      threadId_.store(GetCurrentThreadId());
      window_.store(w);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      DestroyWindow(w);
    });
    WaitUntil([this] { return window_.load() != nullptr; });
  }
  ~OtherWindow() {
    PostThreadMessageW(threadId_.load(), WM_QUIT, 0, 0);
    thread_.join();
  }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND Window() const { return window_.load(); }

 private:
  std::atomic<HWND> window_{nullptr};
  std::atomic<DWORD> threadId_{0};
  std::thread thread_;
};

// Polls every 20 ms for up to 20 seconds and returns null on time-out. Visibility is required as
// well, since a window exists before it is shown.
HWND WaitForDialog() {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    HWND form = FindWindowW(kFormClass, nullptr);
    if (form != nullptr && IsWindowVisible(form)) return form;
  }
  return nullptr;
}

// What CollectControl needs, passed through the single LPARAM of the enumeration. It owns nothing;
// the map it points to must outlive the EnumChildWindows call.
struct Search {
  std::span<const platform::forms::ControlDescription> rows;
  std::map<std::u16string, HWND>* out;
};

BOOL CALLBACK CollectControl(HWND child, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  // A combo box has inner windows with ids of their own, which could be mistaken for ids of the
  // form, so its children are skipped. TRUE keeps the enumeration going.
  if (_wcsicmp(ClassOf(GetParent(child)).c_str(), L"ComboBox") == 0) return TRUE;
  int id = GetDlgCtrlID(child);
  // Ids start at 1 and rows at 0: id 1 is rows[0], and with 24 rows id 24 is rows[23]. Any other
  // id, including the 0 of a failed lookup, is ignored.
  if (id >= 1 && static_cast<std::size_t>(id) <= s->rows.size()) {
    (*s->out)[std::u16string(s->rows[static_cast<std::size_t>(id - 1)].name)] = child;
  }
  return TRUE;
}

// The controls of the dialog by name: the window of the form's n-th control has id n + 1.
std::map<std::u16string, HWND> ControlsOf(HWND form) {
  std::map<std::u16string, HWND> out;
  Search search{setup::SetupFormDescription().controls, &out};
  // The enumeration also descends into nested children, so controls inside tab sheets are found.
  // It finishes before returning, so the local search and map stay valid throughout.
  EnumChildWindows(form, CollectControl, reinterpret_cast<LPARAM>(&search));
  return out;
}

// --- A PNG file of what the screen shows in a window's rectangle ---

std::uint32_t Crc(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
  // Inverting on entry and exit lets a previous result be passed in as crc to continue over more
  // data.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // One step per bit, lowest first. If that bit is 1, 0u - 1 gives a mask of all ones and the
    // polynomial is mixed in; if it is 0, the mask is 0 and only the shift remains.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(std::string& out, std::uint32_t v) {
  // Highest byte first, as PNG requires: 355 is written as 00 00 01 63 in hexadecimal.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  // The length counts the data alone, while the checksum below covers the type and the data. An
  // empty chunk such as IEND therefore has length 0 but still a real checksum.
  Put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  Put32(png, Crc(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

// Saves the screen's pixels under `window` as an RGB PNG (stored, uncompressed deflate blocks).
bool SaveScreenshot(HWND window, const std::wstring& path) {
  RECT r;
  // The rectangle includes the title bar and frame. The pixels come from the screen, so another
  // window lying in front would appear in the picture.
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  // The negative height asks for rows from top to bottom, the order PNG uses; a positive one would
  // turn the picture upside down.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may batch drawing calls, so the copy must be completed before the pixels are read directly
  // through bits.
  GdiFlush();
  // Bitmap rows are padded to a multiple of four bytes: a width of 355 needs 1065 bytes and takes
  // 1068. The padding is not copied into raw.
  const int stride = (w * 3 + 3) & ~3;
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    const auto* row = static_cast<const unsigned char*>(bits) + y * stride;
    for (int x = 0; x < w; ++x) {
      // The bitmap holds blue, green, red; PNG wants red first, hence the reversed order.
      raw.push_back(static_cast<char>(row[x * 3 + 2]));
      raw.push_back(static_cast<char>(row[x * 3 + 1]));
      raw.push_back(static_cast<char>(row[x * 3]));
    }
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old object goes
  // back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  std::string z = "\x78\x01";
  // The Adler-32 checksum that ends a zlib stream. It runs over the unpacked bytes in raw, not
  // over the block headers; a single zero byte gives a = 1 and b = 1, stored as 0x00010001.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465. The
  // at == 0 case still writes one block for empty input, since the stream needs a final one.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    // Block header: 1 marks the last block, then come the length, low byte first, and its bitwise
    // complement.
    z.push_back(at + n >= raw.size() ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z.append(raw, at, n);
    if (raw.empty()) break;
  }
  Put32(z, (b << 16) | a);
  std::string header;
  Put32(header, static_cast<std::uint32_t>(w));
  Put32(header, static_cast<std::uint32_t>(h));
  // Eight bits per channel, RGB colour, and the standard compression, filter and no interlacing.
  // The explicit length 5 is needed because the string would otherwise end at its first zero byte.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  std::ofstream file(std::filesystem::path(path), std::ios::binary);
  file << png;
  return static_cast<bool>(file);
}

// --- The settings file in the Windows folder ---

std::wstring IniPath() {
  wchar_t folder[MAX_PATH] = {};
  GetWindowsDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\tavinel2.ini";
}

std::wstring Stored(const wchar_t* section, const wchar_t* key) {
  wchar_t value[128] = {};
  // The default text tells a key that is absent from one stored with an empty value.
  GetPrivateProfileStringW(section, key, L"<missing>", value, 128, IniPath().c_str());
  return value;
}

// Raw bytes in binary mode, so that any change to the file shows, not just a changed value. A
// missing file reads as an empty string.
std::string FileBytes() {
  std::ifstream in(std::filesystem::path(IniPath()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- The test: a host window, the dialog opened from it, an observer on another thread ---

class SetupDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = CreateWindowExW(0, L"STATIC", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300,
                            200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host_, nullptr);
    // Activation belongs to the calling thread, which is also the one that opens the dialog. The
    // first test expects this window to become the dialog's owner.
    SetForegroundWindow(host_);
    SetActiveWindow(host_);
  }
  void TearDown() override { DestroyWindow(host_); }

  // Opens the dialog with the host as the active window and runs `observer` on another thread
  // with the dialog's window and its controls; returns when the dialog has closed.
  void Open(std::function<void(HWND, std::map<std::u16string, HWND>&)> observer) {
    std::atomic<bool> returned{false};
    const DWORD hostThread = GetCurrentThreadId();
    std::thread watcher([&] {
      HWND form = WaitForDialog();
      ASSERT_NE(form, nullptr) << "the dialog did not appear";
      std::this_thread::sleep_for(300ms);
      auto controls = ControlsOf(form);
      observer(form, controls);
      // Whatever the observer did, the dialog must go, or the test would wait for ever.
      if (!WaitUntil([&] { return !IsWindow(form) || !IsWindowVisible(form); })) {
        ADD_FAILURE() << "the dialog did not close; closing it";
        PostMessageW(form, WM_CLOSE, 0, 0);
      }
      if (!WaitUntil([&] { return returned.load(); })) {
        ADD_FAILURE() << "the set-up export did not return; ending its loop";
        PostThreadMessageW(hostThread, WM_QUIT, 0, 0);
      }
    });
    int owner = 0;
    OpenDialog(&owner);
    returned = true;
    watcher.join();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_EQ(FindWindowW(kFormClass, nullptr), nullptr) << "the dialog is still there";
    EXPECT_TRUE(IsWindowEnabled(host_)) << "the host window stays disabled";
  }

  HWND host_ = nullptr;
  // Presses the button of any message box the dialog shows, which would otherwise block the test,
  // and records its text. The observer and the test thread both use it.
  wine_harness::MessageBoxWatcher boxes;
};

TEST_F(SetupDialog, ShowsTheFormAndStoresTheObserversChoicesOnOk) {
  DeleteFileW(IniPath().c_str());
  Open([&](HWND form, std::map<std::u16string, HWND>& c) {
    ASSERT_EQ(c.size(), 24u);
    EXPECT_EQ(Text(form), kCaption + L"2.2.1.8");
    RECT client;
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 355);
    EXPECT_EQ(client.bottom, 385);
    EXPECT_EQ(GetWindow(form, GW_OWNER), host_);
    EXPECT_FALSE(IsWindowEnabled(host_));
    EXPECT_TRUE(GetWindowLongW(form, GWL_STYLE) & WS_THICKFRAME);
    EXPECT_TRUE(GetWindowLongW(form, GWL_STYLE) & WS_SYSMENU);

    // Every control as the form describes it, with the values loaded from no file.
    const std::map<ControlKind, std::wstring> classes = {
        {ControlKind::PageControl, L"SysTabControl32"},
        {ControlKind::TabSheet, L"TavinelPanel"},
        {ControlKind::GroupBox, L"Button"},
        {ControlKind::Panel, L"TavinelPanel"},
        {ControlKind::Button, L"Button"},
        {ControlKind::Edit, L"Edit"},
        {ControlKind::ComboBox, L"ComboBox"},
        {ControlKind::CheckBox, L"Button"},
        {ControlKind::RadioButton, L"Button"}};
    const std::map<std::u16string, std::wstring> loaded = {{u"ComboBoxNumCOM", L"1"},
                                                           {u"Edit_Resol_AD", L"8192"},
                                                           {u"Edit_Resol_DEC", L"8192"},
                                                           {u"SetX", L"0"},
                                                           {u"SetY", L"2048"}};
    for (const auto& row : setup::SetupFormDescription().controls) {
      const std::string name(row.name.begin(), row.name.end());
      SCOPED_TRACE(name);
      HWND w = c.at(std::u16string(row.name));
      EXPECT_EQ(_wcsicmp(ClassOf(w).c_str(), classes.at(row.kind).c_str()), 0) << ClassOf(w).size();
      if (row.kind != ControlKind::TabSheet) {
        RECT r = InParent(w);
        EXPECT_EQ(r.left, row.bounds.left);
        EXPECT_EQ(r.top, row.bounds.top);
        EXPECT_EQ(r.right - r.left, row.bounds.width);
        if (row.kind != ControlKind::ComboBox) {
          EXPECT_EQ(r.bottom - r.top, row.bounds.height);
        }
      }
      std::wstring text(row.text.begin(), row.text.end());
      if (auto l = loaded.find(std::u16string(row.name)); l != loaded.end()) text = l->second;
      if (row.kind != ControlKind::TabSheet && row.kind != ControlKind::PageControl) {
        EXPECT_EQ(Text(w), text);
      }
      EXPECT_EQ(IsWindowEnabled(w) != FALSE, row.enabled);
      if (row.kind == ControlKind::CheckBox || row.kind == ControlKind::RadioButton) {
        const bool corrSid = row.name == u"CheckBox_Corr_Sid";  // CORR_SID defaults to true
        EXPECT_EQ(IsChecked(w), row.checked || corrSid);
      }
    }
    EXPECT_EQ(GetParent(c.at(u"GroupBox3")), form);
    EXPECT_EQ(GetParent(c.at(u"TabSheet1")), c.at(u"PageControl1"));

    // The focus starts in the port selector (in its edit part).
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &gui);
    EXPECT_TRUE(gui.hwndFocus == c.at(u"ComboBoxNumCOM") ||
                GetParent(gui.hwndFocus) == c.at(u"ComboBoxNumCOM"));

    // Exactly five tooltips, each on its control with its text.
    HWND tips = nullptr;
    while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
      if (GetWindow(tips, GW_OWNER) == form) break;
    }
    ASSERT_NE(tips, nullptr);
    // A tool is the control's own window, or its rectangle on the window beneath (the id is
    // the control's); each shows that control's text.
    std::map<HWND, std::wstring> shown;
    const auto count = SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
      wchar_t text[256] = {};
      TTTOOLINFOW tool{};
      tool.cbSize = TTTOOLINFOW_V2_SIZE;
      tool.lpszText = text;
      SendMessageW(tips, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool));
      HWND control = reinterpret_cast<HWND>(tool.uId);
      if (!(tool.uFlags & TTF_IDISHWND)) {
        control = nullptr;
        for (const auto& [name, w] : c) {
          if (static_cast<UINT_PTR>(GetDlgCtrlID(w)) == tool.uId) control = w;
        }
        RECT expected = InParent(control);
        MapWindowPoints(GetParent(control), tool.hwnd, reinterpret_cast<POINT*>(&expected), 2);
        EXPECT_TRUE(EqualRect(&expected, &tool.rect)) << i;
      }
      EXPECT_TRUE(shown.emplace(control, text).second || shown[control] == text) << i;
    }
    const std::wstring direction = L"S\u00e9lectionner en fonction du sens du guidage";
    EXPECT_EQ(shown, (std::map<HWND, std::wstring>{
                         {c.at(u"CheckBox_DIR_AD"), direction},
                         {c.at(u"CheckBox_DIR_DEC"), direction},
                         {c.at(u"CheckBox_Corr_Sid"), direction},
                         {c.at(u"GroupBox5"),
                          L"Cocher d\u00e8s que le codeur doit tourner pour le suivi de l'objet"},
                         {c.at(u"CheckBoxSendInitStr"),
                          L"S\u00e9lectionner uniquement avec Tavinel ou m\u00eame protocole"}}));

    const std::wstring shot = L"" SETUP_SCREENSHOT_WINDOWS_PATH;
    if (SaveScreenshot(form, shot)) std::printf("screenshot: %s\n", SETUP_SCREENSHOT_UNIX_PATH);

    // The observer: the start-up option, a direction, the radio buttons, a resolution, port 10.
    SendMessageW(c.at(u"CheckBoxSendInitStr"), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsChecked(c.at(u"CheckBoxSendInitStr")));
    for (const char16_t* name :
         {u"CheckBox_DIR_AD", u"Edit_Resol_AD", u"CheckBox_DIR_DEC", u"Edit_Resol_DEC", u"SetX",
          u"SetY", u"CheckBoxAlt", u"CheckBoxAlt2"}) {
      EXPECT_TRUE(IsWindowEnabled(c.at(name)));
    }
    SendMessageW(c.at(u"CheckBox_DIR_DEC"), BM_CLICK, 0, 0);
    SendMessageW(c.at(u"CheckBoxAlt2"), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsChecked(c.at(u"CheckBoxAlt")));
    EXPECT_EQ(Text(c.at(u"SetY")), L"0");
    SendMessageW(c.at(u"CheckBoxAlt"), BM_CLICK, 0, 0);
    EXPECT_EQ(Text(c.at(u"SetY")), L"2048");
    TypeInto(c.at(u"Edit_Resol_AD"), L"4096");
    EXPECT_EQ(Text(c.at(u"Edit_Resol_AD")), L"4096");

    HWND combo = c.at(u"ComboBoxNumCOM");
    TypeInto(GetWindow(combo, GW_CHILD), L"10");
    EXPECT_EQ(Text(combo), L"1");  // one typed character at most
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SETCURSEL, 9, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(Text(combo), L"10");
    PostMessageW(c.at(u"Button1"), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(Stored(L"Configuration", L"Port"), L"10");
  EXPECT_EQ(Stored(L"Parameters", L"DIR_AD"), L"0");
  EXPECT_EQ(Stored(L"Parameters", L"DIR_DEC"), L"1");
  EXPECT_EQ(Stored(L"Parameters", L"CORR_SID"), L"1");
  EXPECT_EQ(Stored(L"Parameters", L"SendInit"), L"1");
  EXPECT_EQ(Stored(L"Parameters", L"Resol_AD"), L"4096");
  EXPECT_EQ(Stored(L"Parameters", L"Resol_DEC"), L"8192");
  EXPECT_EQ(boxes.Count(), 0u);
}

// Cancel, the title bar, and OK refused for a value: the file stays as it was.
TEST_F(SetupDialog, CancelTitleBarAndRefusedValuesWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(HWND, std::map<std::u16string, HWND>&)> close;
    std::vector<std::wstring> messages;
  };
  const Case cases[] = {
      {"Cancel",
       [](HWND, std::map<std::u16string, HWND>& c) {
         PostMessageW(c.at(u"Button2"), BM_CLICK, 0, 0);
       },
       {}},
      {"the title bar",
       [](HWND form, std::map<std::u16string, HWND>&) {
         PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
       },
       {}},
      {"an empty resolution",
       [this](HWND form, std::map<std::u16string, HWND>& c) {
         SendMessageW(c.at(u"Edit_Resol_AD"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
         PostMessageW(c.at(u"Button1"), BM_CLICK, 0, 0);
         EXPECT_TRUE(boxes.WaitForCount(1, 10s));
         std::this_thread::sleep_for(200ms);
         EXPECT_TRUE(IsWindow(form));  // still open after the message
         PostMessageW(c.at(u"Button2"), BM_CLICK, 0, 0);
       },
       {L"R\u00e9solution Codeur Azimut : entrez un nombre entier diff\u00e9rent de 0"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WritePrivateProfileStringW(L"Configuration", L"Port", L"2", IniPath().c_str());
    WritePrivateProfileStringW(L"Parameters", L"Resol_AD", L"100", IniPath().c_str());
    // Off, so that the observer's click puts it on and the resolutions can be changed.
    WritePrivateProfileStringW(L"Parameters", L"SendInit", L"0", IniPath().c_str());
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, IniPath().c_str());
    const std::string before = FileBytes();
    boxes.Clear();
    Open([&](HWND form, std::map<std::u16string, HWND>& c) {
      EXPECT_EQ(Text(c.at(u"ComboBoxNumCOM")), L"2");
      SendMessageW(c.at(u"CheckBoxSendInitStr"), BM_CLICK, 0, 0);
      HWND combo = c.at(u"ComboBoxNumCOM");
      SendMessageW(combo, CB_SETCURSEL, 4, 0);
      k.close(form, c);
    });
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(boxes.Texts(), k.messages);
  }
}

// --- How the window behaves between the clicks ---

// Sets the text of an edit as a host or an automation tool does, with a message.
void SetText(HWND edit, const wchar_t* text) {
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Writes `values` ("key", "value" in the section Parameters) as the only settings.
void StartWith(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& values) {
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, IniPath().c_str());
  DeleteFileW(IniPath().c_str());
  for (const auto& [key, value] : values) {
    WritePrivateProfileStringW(L"Parameters", key, value, IniPath().c_str());
  }
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, IniPath().c_str());
}

// OK refused for an empty right-ascension resolution: waits until the message has been shown
// and closed and the dialog takes input again.
void Refuse(wine_harness::MessageBoxWatcher& boxes, HWND form, std::map<std::u16string, HWND>& c) {
  const std::size_t before = boxes.Count();
  SetText(c.at(u"Edit_Resol_AD"), L"");
  PostMessageW(c.at(u"Button1"), BM_CLICK, 0, 0);
  ASSERT_TRUE(boxes.WaitForCount(before + 1, 20s)) << "no refusal";
  ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(form) != FALSE; })) << "still disabled";
}

// A close sent from another thread, as accessibility and automation tools send it, ends the
// dialog without any further input, on a fresh window and right after a refusal.
TEST_F(SetupDialog, ACloseSentFromAnotherThreadEndsTheDialogAtOnce) {
  struct Case {
    const char* what;
    const char16_t* button;  // null: the title bar's close
    bool afterRefusal;
    const wchar_t* stored;  // Resol_AD afterwards
  };
  const Case cases[] = {
      {"OK", u"Button1", false, L"4096"},
      {"Cancel", u"Button2", false, L"100"},
      {"the title bar", nullptr, false, L"100"},
      {"OK after a refusal", u"Button1", true, L"4096"},
      {"Cancel after a refusal", u"Button2", true, L"100"},
      {"the title bar after a refusal", nullptr, true, L"100"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    StartWith({{L"Resol_AD", L"100"}, {L"SendInit", L"1"}});
    boxes.Clear();
    Open([&](HWND form, std::map<std::u16string, HWND>& c) {
      if (k.afterRefusal) Refuse(boxes, form, c);
      SetText(c.at(u"Edit_Resol_AD"), L"4096");
      if (k.button != nullptr) {
        SendMessageW(c.at(k.button), BM_CLICK, 0, 0);
      } else {
        SendMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
    });
    EXPECT_EQ(Stored(L"Parameters", L"Resol_AD"), k.stored);
    EXPECT_EQ(boxes.Count(), k.afterRefusal ? 1u : 0u);
  }
}

// A host that opens the dialog from a secondary window and then destroys that window (a
// document that closes): the dialog goes with it as a Cancel, the export returns and the
// host's windows take input again.
TEST_F(SetupDialog, AnOwnerDestroyedWhileShownEndsTheDialogAsCancel) {
  StartWith({{L"Resol_AD", L"100"}});
  const std::string before = FileBytes();
  HWND document = CreateWindowExW(0, L"STATIC", L"Document", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                  40, 300, 200, host_, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(document, nullptr);
  SetActiveWindow(document);
  Open([&](HWND form, std::map<std::u16string, HWND>& c) {
    EXPECT_EQ(GetWindow(form, GW_OWNER), document);
    SendMessageW(c.at(u"CheckBoxSendInitStr"), BM_CLICK, 0, 0);
    SetText(c.at(u"Edit_Resol_AD"), L"4096");
    PostMessageW(document, WM_CLOSE, 0, 0);  // the default handling destroys it
  });
  EXPECT_FALSE(IsWindow(document));
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(boxes.Count(), 0u);
}

// After a refusal the focus is in the refused field with its text selected; after the window
// is activated again, the focus is where it was.
TEST_F(SetupDialog, TheFocusGoesToTheRefusedFieldAndComesBackOnActivation) {
  StartWith({{L"SendInit", L"1"}});
  Open([&](HWND form, std::map<std::u16string, HWND>& c) {
    HWND dec = c.at(u"Edit_Resol_DEC");
    SetText(dec, L"12x");
    PostMessageW(c.at(u"Button1"), BM_CLICK, 0, 0);
    ASSERT_TRUE(boxes.WaitForCount(1, 20s));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(form) && FocusIn(form, dec); }, 10s))
        << "focus in " << FocusedName(form, c);
    DWORD start = 99, end = 99;
    SendMessageW(dec, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
    const std::wstring shot = L"" SETUP_REFUSED_SCREENSHOT_WINDOWS_PATH;
    if (SaveScreenshot(form, shot))
      std::printf("screenshot: %s\n", SETUP_REFUSED_SCREENSHOT_UNIX_PATH);

    // The observer clicks into another field, works in another window, and comes back with a
    // click on the dialog's title bar.
    HWND setX = c.at(u"SetX");
    EXPECT_TRUE(ClickUntil(Centre(setX), [&] { return FocusIn(form, setX); }));
    OtherWindow other;
    EXPECT_TRUE(ClickUntil(Centre(other.Window()),
                           [&] { return GetForegroundWindow() == other.Window(); }));
    RECT r;
    GetWindowRect(form, &r);
    const POINT title = At(form, (r.right - r.left) / 2,
                           GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2);
    EXPECT_TRUE(ClickUntil(title, [&] { return GetForegroundWindow() == form; }));
    EXPECT_TRUE(WaitUntil([&] { return FocusIn(form, setX); }, 10s))
        << "focus in " << FocusedName(form, c);
    PostMessageW(c.at(u"Button2"), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(boxes.Texts(),
            std::vector<std::wstring>{L"R\u00e9solution Codeur Hauteur : entrez un nombre entier "
                                      L"diff\u00e9rent de 0"});
}

// Tab and Shift+Tab follow the tab order, the page control included; the arrow keys move
// between the two radio buttons and check the one they reach.
TEST_F(SetupDialog, TabArrowsAndSpaceReachEveryEnabledControl) {
  StartWith({});
  Open([&](HWND form, std::map<std::u16string, HWND>& c) {
    auto name = [&] { return FocusedName(form, c); };
    auto focusIs = [&](const std::u16string& want) {
      return WaitUntil([&] { return FocusIn(form, c.at(want)); }, 10s);
    };
    // Round the order `order` (which starts where the focus is) with Tab, then back.
    auto walk = [&](const std::vector<std::u16string>& order) {
      ASSERT_TRUE(focusIs(order[0])) << name();
      for (std::size_t i = 1; i <= order.size(); ++i) {
        Keys("Tab");
        const std::u16string& want = order[i % order.size()];
        EXPECT_TRUE(focusIs(want)) << std::string(want.begin(), want.end()) << ", not " << name();
      }
      for (std::size_t i = order.size(); i-- > 0;) {
        Keys("shift+Tab");
        EXPECT_TRUE(focusIs(order[i]))
            << std::string(order[i].begin(), order[i].end()) << ", not " << name();
      }
    };
    ASSERT_TRUE(KeyboardIn(form));
    walk({u"ComboBoxNumCOM", u"Button1", u"Button2", u"PageControl1", u"CheckBox_Corr_Sid",
          u"CheckBoxSendInitStr"});
    Keys("shift+Tab space");  // the start-up option, on
    EXPECT_TRUE(WaitUntil([&] { return IsChecked(c.at(u"CheckBoxSendInitStr")); }, 10s));
    walk({u"CheckBoxSendInitStr", u"ComboBoxNumCOM", u"Button1", u"Button2", u"PageControl1",
          u"Edit_Resol_AD", u"CheckBox_DIR_AD", u"Edit_Resol_DEC", u"CheckBox_DIR_DEC", u"SetX",
          u"SetY", u"CheckBoxAlt", u"CheckBox_Corr_Sid"});

    // The radio pair: in at the checked one, the arrows move and check.
    HWND zero = c.at(u"CheckBoxAlt"), ninety = c.at(u"CheckBoxAlt2");
    Keys("shift+Tab shift+Tab");
    ASSERT_TRUE(focusIs(u"CheckBoxAlt")) << name();
    struct Arrow {
      const char* key;
      HWND checked;
      const wchar_t* setY;
    };
    for (const Arrow& a :
         {Arrow{"Down", ninety, L"0"}, Arrow{"Up", zero, L"2048"}, Arrow{"Right", ninety, L"0"},
          Arrow{"Left", zero, L"2048"}, Arrow{"Down", ninety, L"0"}}) {
      SCOPED_TRACE(a.key);
      Keys(a.key);
      EXPECT_TRUE(WaitUntil([&] { return FocusIn(form, a.checked) && IsChecked(a.checked); }, 10s))
          << name();
      EXPECT_TRUE(WaitUntil([&] { return Text(c.at(u"SetY")) == a.setY; }, 10s));
      EXPECT_FALSE(IsChecked(a.checked == zero ? ninety : zero));
    }
    Keys("Tab");
    EXPECT_TRUE(focusIs(u"CheckBox_Corr_Sid")) << name();
    Keys("shift+Tab");
    EXPECT_TRUE(focusIs(u"CheckBoxAlt2")) << name();  // back in at the checked one
    PostMessageW(c.at(u"Button2"), BM_CLICK, 0, 0);
  });
}

// The buttons' accelerators, with Alt anywhere and alone where the focus is not in an edit or
// the combo box; Enter, Escape and letters in an edit do nothing but type.
TEST_F(SetupDialog, AcceleratorsPressTheButtonsEnterAndEscapeDoNothing) {
  struct Case {
    const char* what;
    const char16_t* clickInto;  // a field to click into first, or null
    std::string keys;           // to reach the control, then the accelerator
    const wchar_t* port;        // Port stored afterwards
  };
  const Case cases[] = {
      {"Alt+O in the combo box", nullptr, "alt+o", L"3"},
      {"Alt+C in the combo box", nullptr, "alt+c", L"<missing>"},
      {"Alt+O in an edit", u"Edit_Resol_AD", "alt+o", L"3"},
      {"Alt+C in an edit", u"Edit_Resol_DEC", "alt+c", L"<missing>"},
      {"O on a check box", nullptr, "shift+Tab o", L"3"},
      {"C on a check box", nullptr, "shift+Tab shift+Tab c", L"<missing>"},
      {"C on the page control", nullptr, "Tab Tab Tab C", L"<missing>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    StartWith({{L"SendInit", L"1"}});
    boxes.Clear();
    Open([&](HWND form, std::map<std::u16string, HWND>& c) {
      SendMessageW(c.at(u"ComboBoxNumCOM"), CB_SETCURSEL, 2, 0);
      if (k.clickInto != nullptr) {
        HWND field = c.at(k.clickInto);
        EXPECT_TRUE(ClickUntil(Centre(field), [&] { return FocusIn(form, field); }));
      } else {
        EXPECT_TRUE(WaitUntil([&] { return FocusIn(form, c.at(u"ComboBoxNumCOM")); }, 10s));
      }
      ASSERT_TRUE(KeyboardIn(form));
      Keys(k.keys);
    });
    EXPECT_EQ(Stored(L"Configuration", L"Port"), k.port);
    EXPECT_EQ(boxes.Count(), 0u);
  }

  StartWith({{L"SendInit", L"1"}});
  Open([&](HWND form, std::map<std::u16string, HWND>& c) {
    HWND setX = c.at(u"SetX");
    ASSERT_TRUE(ClickUntil(Centre(setX), [&] { return FocusIn(form, setX); }));
    ASSERT_TRUE(KeyboardIn(form));
    Keys("End o Return Escape c KP_Enter p");
    EXPECT_TRUE(WaitUntil([&] { return Text(setX) == L"0ocp"; }, 10s)) << Text(setX).size();
    EXPECT_TRUE(IsWindowVisible(form));
    EXPECT_TRUE(IsWindowEnabled(form));
    EXPECT_EQ(boxes.Count(), 0u);
    Keys("alt+c");
  });
  EXPECT_EQ(Stored(L"Configuration", L"Port"), L"<missing>");
}

// The tooltip window of the dialog.
HWND TooltipOf(HWND form) {
  HWND tips = nullptr;
  while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
    if (GetWindow(tips, GW_OWNER) == form) return tips;
  }
  return nullptr;
}

// The text of the tooltip while it shows, or L"".
std::wstring ShownTip(HWND tips) {
  if (!IsWindowVisible(tips)) return L"";
  wchar_t text[256] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.lpszText = text;
  if (!SendMessageW(tips, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) return L"";
  return text;
}

// Each of the five hints shows when the real mouse rests on its control, enabled or not.
TEST_F(SetupDialog, EveryHintShowsOnHoverEnabledOrNot) {
  const std::wstring direction = L"S\u00e9lectionner en fonction du sens du guidage";
  for (const wchar_t* option : {L"0", L"1"}) {
    SCOPED_TRACE(option[0] == L'1' ? "start-up option on" : "start-up option off");
    StartWith({{L"SendInit", option}});
    Open([&](HWND form, std::map<std::u16string, HWND>& c) {
      HWND tips = TooltipOf(form);
      ASSERT_NE(tips, nullptr);
      RECT g;
      GetWindowRect(c.at(u"GroupBox5"), &g);
      struct Hover {
        const char* what;
        POINT at;
        std::wstring text;
      };
      const Hover hovers[] = {
          {"CheckBox_DIR_AD", Centre(c.at(u"CheckBox_DIR_AD")), direction},
          {"CheckBox_DIR_DEC", Centre(c.at(u"CheckBox_DIR_DEC")), direction},
          {"CheckBox_Corr_Sid", Centre(c.at(u"CheckBox_Corr_Sid")), direction},
          {"GroupBox5", At(c.at(u"GroupBox5"), (g.right - g.left) - 12, (g.bottom - g.top) - 10),
           L"Cocher d\u00e8s que le codeur doit tourner pour le suivi de l'objet"},
          {"CheckBoxSendInitStr", Centre(c.at(u"CheckBoxSendInitStr")),
           L"S\u00e9lectionner uniquement avec Tavinel ou m\u00eame protocole"},
      };
      for (const Hover& h : hovers) {
        SCOPED_TRACE(h.what);
        // Away first, over a control without a hint: no tooltip there.
        XInput(MoveTo(Centre(c.at(u"SetY"))));
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tips); }, 10s));
        XInput(MoveTo(h.at));
        EXPECT_TRUE(WaitUntil([&] { return ShownTip(tips) == h.text; }, 10s))
            << "shown: " << ShownTip(tips).size() << " characters";
      }
      PostMessageW(c.at(u"Button2"), BM_CLICK, 0, 0);
    });
  }
}

// A click on a group box reaches what lies beneath it and leaves the focus where it was; the
// page draws no bevel of its own.
TEST_F(SetupDialog, GroupBoxesLetClicksThroughAndThePageHasNoBevel) {
  StartWith({{L"SendInit", L"1"}});
  Open([&](HWND form, std::map<std::u16string, HWND>& c) {
    HWND page = c.at(u"TabSheet1");
    RECT p;
    GetWindowRect(page, &p);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    auto plainEdges = [&] {
      HDC screen = GetDC(nullptr);
      const COLORREF right = GetPixel(screen, p.right - 1, (p.top + p.bottom) / 2);
      const COLORREF bottom = GetPixel(screen, (p.left + p.right) / 2, p.bottom - 1);
      ReleaseDC(nullptr, screen);
      return right == face && bottom == face;
    };
    EXPECT_TRUE(WaitUntil(plainEdges, 10s)) << "a line at the page's right or bottom edge";

    HWND dec = c.at(u"Edit_Resol_DEC");
    ASSERT_TRUE(ClickUntil(Centre(dec), [&] { return FocusIn(form, dec); }));
    RECT g;
    GetWindowRect(c.at(u"GroupBox4"), &g);
    const int w = g.right - g.left, h = g.bottom - g.top;
    for (POINT at : {At(c.at(u"GroupBox4"), 1, h / 2), At(c.at(u"GroupBox4"), w / 2, h - 6),
                     At(c.at(u"GroupBox4"), 10, 6)}) {
      ClickAt(at);
    }
    ASSERT_TRUE(KeyboardIn(form));
    Keys("Tab");
    EXPECT_TRUE(WaitUntil([&] { return FocusIn(form, c.at(u"CheckBox_DIR_DEC")); }, 10s))
        << FocusedName(form, c);
    PostMessageW(c.at(u"Button2"), BM_CLICK, 0, 0);
  });
}

}  // namespace
