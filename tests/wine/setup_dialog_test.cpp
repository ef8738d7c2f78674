// The set-up dialog as a real window: the test program opens it through the plug-in's set-up
// export on its own thread, behind a host window of its own, while an observer thread finds the
// window, checks what it shows and operates it as a person at the screen would; the test then
// reads what the dialog stored in tavinel2.ini (in the Windows folder).
#include <gtest/gtest.h>
#include <windows.h>
//
#include <commctrl.h>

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
    // The thread must start before OpenDialog, which does not return while the dialog is open.
    // Capturing by reference is sound because the join below comes before the end of Open.
    std::thread watcher([&] {
      HWND form = WaitForDialog();
      ASSERT_NE(form, nullptr) << "the dialog did not appear";
      // A visible form may still be setting itself up; the pause lets it settle before its
      // controls are collected.
      std::this_thread::sleep_for(300ms);
      auto controls = ControlsOf(form);
      // A failed ASSERT inside the observer leaves only the observer, so the wait and forced close
      // below still run.
      observer(form, controls);
      // Whatever the observer did, the dialog must go, or the test would wait for ever.
      for (int i = 0; i < 250 && IsWindow(form) && IsWindowVisible(form); ++i) {
        // 250 rounds of 20 ms give the dialog about five seconds to close by itself.
        std::this_thread::sleep_for(20ms);
      }
      if (IsWindow(form) && IsWindowVisible(form)) {
        ADD_FAILURE() << "the dialog did not close; closing it";
        PostMessageW(form, WM_CLOSE, 0, 0);
      }
    });
    // The owner argument is the address of a plain int, not a window handle, yet the first test
    // expects host_ as the owner of the form.
    int owner = 0;
    OpenDialog(&owner);
    watcher.join();
    EXPECT_EQ(FindWindowW(kFormClass, nullptr), nullptr) << "the dialog is still there";
    EXPECT_TRUE(IsWindowEnabled(host_)) << "the host window stays disabled";
  }

  HWND host_ = nullptr;
  // Presses the button of any message box the dialog shows, which would otherwise block the test,
  // and records its text. The observer and the test thread both use it.
  wine_harness::MessageBoxWatcher boxes;
};

TEST_F(SetupDialog, ShowsTheFormAndStoresTheObserversChoicesOnOk) {
  // Without the file the dialog must fall back on its defaults, which the observer checks first.
  DeleteFileW(IniPath().c_str());
  Open([&](HWND form, std::map<std::u16string, HWND>& c) {
    // Checked before the lookups because c.at throws for a missing name, and an exception escaping
    // the watcher thread would end the whole program.
    ASSERT_EQ(c.size(), 24u);
    EXPECT_EQ(Text(form), kCaption + L"2.2.1.8");
    RECT client;
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 355);
    EXPECT_EQ(client.bottom, 385);
    EXPECT_EQ(GetWindow(form, GW_OWNER), host_);
    // A disabled owner is what makes the dialog modal; Open checks that it is enabled again
    // afterwards.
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
    // Controls whose text comes from the settings' defaults instead of the form description.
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
        // The height given for a combo box usually covers its drop-down list too, while the
        // window's rectangle shows only the closed box.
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
    // GetFocus would see only the calling thread's windows, so the dialog thread's state is
    // queried instead. The call fails unless cbSize is filled in.
    gui.cbSize = sizeof(gui);
    GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &gui);
    EXPECT_TRUE(gui.hwndFocus == c.at(u"ComboBoxNumCOM") ||
                GetParent(gui.hwndFocus) == c.at(u"ComboBoxNumCOM"));

    // Exactly five tooltips, each on its control with its text.
    HWND tips = nullptr;
    // Tooltips are top-level windows owned by the form, not its children, so every top-level
    // tooltip window is tried until the owner matches.
    while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
      if (GetWindow(tips, GW_OWNER) == form) break;
    }
    ASSERT_NE(tips, nullptr);
    std::map<HWND, std::wstring> shown;
    const auto count = SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
      wchar_t text[256] = {};
      TTTOOLINFOW tool{};
      // This size leaves out the structure's last member, which older versions of the common
      // controls do not accept.
      tool.cbSize = TTTOOLINFOW_V2_SIZE;
      tool.lpszText = text;
      SendMessageW(tips, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool));
      // The tools are expected to be registered by window, in which case uId holds the control's
      // handle.
      shown[reinterpret_cast<HWND>(tool.uId)] = text;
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

    // The empty wide literal joins with the macro's narrow literal and makes the whole path wide.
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
    // Choosing one radio button clears the other and rewrites SetY: 0 for CheckBoxAlt2, 2048 for
    // CheckBoxAlt.
    SendMessageW(c.at(u"CheckBoxAlt2"), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsChecked(c.at(u"CheckBoxAlt")));
    EXPECT_EQ(Text(c.at(u"SetY")), L"0");
    SendMessageW(c.at(u"CheckBoxAlt"), BM_CLICK, 0, 0);
    EXPECT_EQ(Text(c.at(u"SetY")), L"2048");
    TypeInto(c.at(u"Edit_Resol_AD"), L"4096");
    EXPECT_EQ(Text(c.at(u"Edit_Resol_AD")), L"4096");

    HWND combo = c.at(u"ComboBoxNumCOM");
    // The combo box's first child is its edit field, where typing has to go.
    TypeInto(GetWindow(combo, GW_CHILD), L"10");
    EXPECT_EQ(Text(combo), L"1");  // one typed character at most
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // The index counts from 0, so 9 selects the tenth entry, "10", a value that typing could not
    // enter.
    SendMessageW(combo, CB_SETCURSEL, 9, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(Text(combo), L"10");
    // Posted, not sent: the observer must not wait inside a click that closes the dialog or, in
    // the next test, opens a message box.
    PostMessageW(c.at(u"Button1"), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(Stored(L"Configuration", L"Port"), L"10");
  // DIR_AD, CORR_SID and Resol_DEC were left alone, so their defaults must be written along with
  // the changed values.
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
         // The same command the title bar's close button produces.
         PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
       },
       {}},
      {"an empty resolution",
       [this](HWND form, std::map<std::u16string, HWND>& c) {
         SendMessageW(c.at(u"Edit_Resol_AD"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
         PostMessageW(c.at(u"Button1"), BM_CLICK, 0, 0);
         // The watcher presses OK on the box; the short pause then leaves the dialog time to close
         // wrongly before it is checked. Cancel ends the case.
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
    // With all three names null this call flushes the cached profile, so FileBytes sees the two
    // values just written.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, IniPath().c_str());
    const std::string before = FileBytes();
    // The watcher is shared by all the cases, so earlier messages must be dropped before
    // comparing.
    boxes.Clear();
    Open([&](HWND form, std::map<std::u16string, HWND>& c) {
      EXPECT_EQ(Text(c.at(u"ComboBoxNumCOM")), L"2");
      // Both settings are changed from what was loaded, so a dialog that saved by mistake would
      // alter the file and fail the byte comparison.
      SendMessageW(c.at(u"CheckBoxSendInitStr"), BM_CLICK, 0, 0);
      HWND combo = c.at(u"ComboBoxNumCOM");
      SendMessageW(combo, CB_SETCURSEL, 4, 0);
      k.close(form, c);
    });
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(boxes.Texts(), k.messages);
  }
}

}  // namespace
