// The harness's own test, run under Wine with boxes on COM1, COM3 and COM12: the message-box
// watcher, the COM ports of the prefix and the simulated boxes behind them, the box control ports,
// and the plug-in DLL named by the runner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "watcher.h"

#if defined(TAVINEL_HAVE_BOX_CLIENT)
#include "box_client.h"
#endif

namespace {

using namespace std::chrono_literals;
using wine_harness::EnvironmentVariable;
using wine_harness::MessageBoxWatcher;
using wine_harness::SeenBox;

// Boxes the runner starts for this program (see CMakeLists.txt), and ports left without one.
constexpr int kBoxPorts[] = {1, 3, 12};
constexpr int kEmptyPorts[] = {2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16};

// ERROR_NO_SUCH_DEVICE, which MinGW's headers lack.
constexpr DWORD kErrorNoSuchDevice = 433;

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

// ---------------------------------------------------------------------------------------------
// The message-box watcher

TEST(MessageBoxWatcher, PressesOkOnABoxShownOnTheMainThread) {
  MessageBoxWatcher watcher;
  const int result = MessageBoxW(nullptr, L"The encoder box does not answer.", L"Tavinel", MB_OK);

  EXPECT_EQ(result, IDOK);
  const std::vector<SeenBox> seen = watcher.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, L"Tavinel");
  EXPECT_EQ(seen[0].text, L"The encoder box does not answer.");
  EXPECT_EQ(seen[0].pressed, IDOK);
  EXPECT_EQ(seen[0].thread, GetCurrentThreadId());
}

struct BoxCase {
  const char* name;
  UINT style;
  int answer;  // what MessageBoxW returns once the watcher has pressed
};

class MessageBoxStyles : public testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxStyles, RecordsTheTextAndPressesOkOrTheFirstButton) {
  const BoxCase& c = GetParam();
  const std::wstring text = L"Message of style " + std::wstring(c.name, c.name + strlen(c.name));
  MessageBoxWatcher watcher;

  const int result = MessageBoxW(nullptr, text.c_str(), L"Styles", c.style);

  EXPECT_EQ(result, c.answer);
  const auto seen = watcher.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, text) << "the icon of a box is not its text";
  EXPECT_EQ(seen[0].caption, L"Styles");
  EXPECT_EQ(seen[0].pressed, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Styles, MessageBoxStyles,
                         testing::Values(BoxCase{"ok", MB_OK, IDOK},
                                         BoxCase{"ok_error_icon", MB_OK | MB_ICONERROR, IDOK},
                                         BoxCase{"ok_warning_icon_task_modal",
                                                 MB_OK | MB_ICONWARNING | MB_TASKMODAL, IDOK},
                                         BoxCase{"ok_cancel", MB_OKCANCEL, IDOK},
                                         BoxCase{"yes_no", MB_YESNO | MB_ICONQUESTION, IDYES},
                                         BoxCase{"retry_cancel", MB_RETRYCANCEL, IDRETRY}),
                         [](const testing::TestParamInfo<BoxCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(MessageBoxWatcher, RecordsBoxesInTheOrderShown) {
  MessageBoxWatcher watcher;
  const wchar_t* texts[] = {L"first", L"second", L"third"};
  for (const wchar_t* text : texts) EXPECT_EQ(MessageBoxW(nullptr, text, L"Order", MB_OK), IDOK);

  EXPECT_THAT(watcher.Texts(), testing::ElementsAre(L"first", L"second", L"third"));
  EXPECT_EQ(watcher.Count(), 3u);
  watcher.Clear();
  EXPECT_EQ(watcher.Count(), 0u);
  EXPECT_TRUE(watcher.Texts().empty());
}

TEST(MessageBoxWatcher, SeesBoxesOfOtherThreadsAndWaitsForThem) {
  MessageBoxWatcher watcher;
  EXPECT_FALSE(watcher.WaitForCount(1, 50ms)) << "no box has been shown yet";

  std::vector<std::thread> threads;
  std::atomic<int> oks{0};
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&oks, i] {
      const std::wstring text = L"from thread " + std::to_wstring(i);
      if (MessageBoxW(nullptr, text.c_str(), L"Threads", MB_OK) == IDOK) ++oks;
    });
  }
  EXPECT_TRUE(watcher.WaitForCount(3, 10s));
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(oks.load(), 3);
  EXPECT_THAT(watcher.Texts(),
              testing::UnorderedElementsAre(L"from thread 0", L"from thread 1", L"from thread 2"));
}

TEST(MessageBoxWatcher, HoldsABoxOpenUntilReleased) {
  MessageBoxWatcher watcher;
  watcher.Hold();
  std::atomic<bool> returned{false};
  std::atomic<int> result{0};
  std::thread shower([&] {
    result = MessageBoxW(nullptr, L"Held open", L"Hold", MB_OK);
    returned = true;
  });

  ASSERT_TRUE(watcher.WaitForHeld(1, 10s));
  const auto seen = watcher.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, L"Held open");
  EXPECT_EQ(seen[0].pressed, 0) << "a held box is not pressed";
  // Many polls later the box is still up and MessageBoxW has not returned.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(IsWindowVisible(seen[0].window));
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(watcher.HeldCount(), 1u);

  watcher.Release();
  shower.join();
  EXPECT_EQ(result.load(), IDOK);
  EXPECT_EQ(watcher.Seen()[0].pressed, IDOK);
  EXPECT_EQ(watcher.HeldCount(), 0u);

  // Once released, boxes are pressed at once again.
  EXPECT_EQ(MessageBoxW(nullptr, L"after release", L"Hold", MB_OK), IDOK);
  EXPECT_EQ(watcher.Count(), 2u);
}

TEST(MessageBoxWatcher, RunsTheCallbackWhileTheBoxIsUp) {
  MessageBoxWatcher watcher;
  std::atomic<bool> visibleInCallback{false};
  std::atomic<DWORD> callbackThread{0};
  std::wstring textInCallback;
  watcher.SetCallback([&](const SeenBox& box) {
    visibleInCallback = IsWindowVisible(box.window) != FALSE;
    callbackThread = GetCurrentThreadId();
    textInCallback = box.text;
  });

  EXPECT_EQ(MessageBoxW(nullptr, L"with a callback", L"Callback", MB_OK), IDOK);

  EXPECT_TRUE(visibleInCallback.load());
  EXPECT_NE(callbackThread.load(), GetCurrentThreadId()) << "the callback runs on the watcher";
  EXPECT_EQ(textInCallback, L"with a callback");
}

// ---------------------------------------------------------------------------------------------
// The COM ports of the prefix

// "COM9" below 10, "\\.\COM10" from 10 on (a bare "COM10" is a file name).
std::wstring PortName(int port) {
  return (port < 10 ? L"COM" : L"\\\\.\\COM") + std::to_wstring(port);
}

std::string PortTestName(const testing::TestParamInfo<int>& param) {
  return "COM" + std::to_string(param.param);
}

HANDLE OpenPort(int port) {
  return CreateFileW(PortName(port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// Closes the handle when the test leaves.
struct Port {
  explicit Port(int port) : handle(OpenPort(port)), error(GetLastError()) {}
  ~Port() {
    if (ok()) CloseHandle(handle);
  }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  bool ok() const { return handle != INVALID_HANDLE_VALUE; }
  HANDLE handle;
  DWORD error;
};

class BoxPort : public testing::TestWithParam<int> {};

TEST_P(BoxPort, OpensAndTakesTheLineSettings) {
  Port port(GetParam());
  ASSERT_TRUE(port.ok()) << "CreateFileW(COM" << GetParam() << ") failed, error " << port.error;

  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  ASSERT_TRUE(GetCommState(port.handle, &dcb)) << "error " << GetLastError();
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  ASSERT_TRUE(SetCommState(port.handle, &dcb)) << "error " << GetLastError();

  DCB back{};
  back.DCBlength = sizeof(back);
  ASSERT_TRUE(GetCommState(port.handle, &back));
  EXPECT_EQ(back.BaudRate, DWORD{CBR_9600});
  EXPECT_EQ(back.ByteSize, 8);
  EXPECT_EQ(back.Parity, NOPARITY);
  EXPECT_EQ(back.StopBits, ONESTOPBIT);
}

// Windows refuses a second open of a serial port; Wine does not, for any character device
// (it checks share modes on files and folders only), in this process or another. A test of
// "the port is held by another program" cannot rely on CreateFileW failing under Wine; this
// case shows when that changes.
TEST_P(BoxPort, ShareModeZeroDoesNotKeepOutASecondOpenUnderWine) {
  {
    Port first(GetParam());
    ASSERT_TRUE(first.ok()) << "error " << first.error;
    Port second(GetParam());
    EXPECT_TRUE(second.ok()) << "Wine refused the second open (error " << second.error
                             << "): tests may now rely on share mode 0";
  }
  Port again(GetParam());
  EXPECT_TRUE(again.ok()) << "the port opens again once closed, error " << again.error;
}

// Six characters of a count ("001024", "-02048"), a blank, six more.
bool IsCountAnswer(const std::string& answer) {
  if (answer.size() != 13 || answer[6] != ' ') return false;
  for (std::size_t start : {std::size_t{0}, std::size_t{7}}) {
    for (std::size_t i = start; i < start + 6; ++i) {
      const bool digit = answer[i] >= '0' && answer[i] <= '9';
      if (!digit && !(i == start && answer[i] == '-')) return false;
    }
  }
  return true;
}

// Sends "Q" and reads what comes within the read time-outs (up to 64 bytes).
std::string Query(HANDLE port) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 250;
  timeouts.ReadTotalTimeoutConstant = 1000;
  timeouts.WriteTotalTimeoutConstant = 250;
  EXPECT_TRUE(SetCommTimeouts(port, &timeouts)) << "error " << GetLastError();
  EXPECT_TRUE(PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR));

  DWORD written = 0;
  EXPECT_TRUE(WriteFile(port, "Q", 1, &written, nullptr)) << "error " << GetLastError();
  EXPECT_EQ(written, 1u);

  char buffer[64] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(port, buffer, sizeof(buffer), &read, nullptr)) << "error " << GetLastError();
  return std::string(buffer, read);
}

TEST_P(BoxPort, AnswersAQueryWithThirteenBytes) {
  Port port(GetParam());
  ASSERT_TRUE(port.ok()) << "error " << port.error;

  const std::string answer = Query(port.handle);

  ASSERT_EQ(answer.size(), 13u) << "answer '" << answer << "'";
  EXPECT_TRUE(IsCountAnswer(answer)) << "answer '" << answer << "'";
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxPort, testing::ValuesIn(kBoxPorts), PortTestName);

class EmptyPort : public testing::TestWithParam<int> {};

TEST_P(EmptyPort, DoesNotOpen) {
  Port port(GetParam());
  EXPECT_FALSE(port.ok()) << "COM" << GetParam() << " has no box behind it";
  EXPECT_EQ(port.error, kErrorNoSuchDevice) << "the runner's placeholder, not Wine's stub device";
}

INSTANTIATE_TEST_SUITE_P(NoBox, EmptyPort, testing::ValuesIn(kEmptyPorts), PortTestName);

// ---------------------------------------------------------------------------------------------
// The control ports of the boxes, from the Windows side

// The control address of the box on COM`port`, from TAVINEL_BOX_CONTROL_<port>.
std::wstring ControlAddress(int port) {
  return EnvironmentVariable((L"TAVINEL_BOX_CONTROL_" + std::to_wstring(port)).c_str());
}

// "127.0.0.1:PORT" with a port number from 1 to 65535; the port, or 0.
std::uint16_t LoopbackPort(const std::wstring& address) {
  const std::wstring prefix = L"127.0.0.1:";
  if (address.rfind(prefix, 0) != 0 || address.size() == prefix.size()) return 0;
  const std::wstring digits = address.substr(prefix.size());
  if (digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos) {
    return 0;
  }
  const int port = std::stoi(digits);
  return port >= 1 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

TEST(BoxControl, EachBoxHasItsOwnControlPort) {
  std::vector<std::wstring> addresses;
  for (int port : kBoxPorts) {
    const std::wstring address = ControlAddress(port);
    EXPECT_NE(LoopbackPort(address), 0) << "COM" << port << ": '" << Narrow(address) << "'";
    for (const auto& other : addresses) EXPECT_NE(address, other);
    addresses.push_back(address);
  }
  EXPECT_EQ(EnvironmentVariable(L"TAVINEL_BOX_CONTROL"), ControlAddress(1))
      << "the default box is the one on COM1";
  for (int port : kEmptyPorts) {
    EXPECT_TRUE(ControlAddress(port).empty()) << "COM" << port << " has no box";
  }
}

#if defined(TAVINEL_HAVE_BOX_CLIENT)

boxsim::Client ClientOf(int port) {
  return boxsim::Client("127.0.0.1", LoopbackPort(ControlAddress(port)));
}

// Each box answers, on its own COM port, the counts set through its own control port, and
// records what it received there.
TEST(BoxControl, CountsSetThroughTheControlPortReachTheLine) {
  struct Case {
    int port;
    std::int64_t ra, dec;
    const char* answer;
  };
  const Case cases[] = {
      {1, 1024, -2048, "001024 -02048"},
      {3, 7, 8, "000007 000008"},
      {12, -99999, 999999, "-99999 999999"},
  };
  for (const Case& c : cases) {
    auto client = ClientOf(c.port);
    client.Reset();
    client.SetCounts(c.ra, c.dec);
  }
  for (const Case& c : cases) {
    Port port(c.port);
    ASSERT_TRUE(port.ok()) << "COM" << c.port << ": error " << port.error;
    EXPECT_EQ(Query(port.handle), c.answer) << "COM" << c.port;
  }
  for (const Case& c : cases) {
    auto client = ClientOf(c.port);
    EXPECT_EQ(client.Received(), "Q") << "COM" << c.port;
    client.Reset();
  }
}

TEST(BoxControl, TheClientFromTheEnvironmentSteersTheBoxOnCom1) {
  auto client = boxsim::Client::FromEnvironment();
  client.Reset();
  client.QueueRaw("ABCDEFGHIJKLM");
  {
    Port port(1);
    ASSERT_TRUE(port.ok()) << "error " << port.error;
    EXPECT_EQ(Query(port.handle), "ABCDEFGHIJKLM");
  }
  client.Reset();
}

#endif  // TAVINEL_HAVE_BOX_CLIENT

// ---------------------------------------------------------------------------------------------
// The plug-in DLL named by the runner

TEST(PluginDll, IsNamedByTheRunnerAndLoads) {
  const std::wstring path = wine_harness::PluginDllPath();
  ASSERT_FALSE(path.empty()) << "the runner names the DLL in TAVINEL_DLL (--dll)";
  EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(path);

  // The DLL's folder is on the search path (WINEPATH), so its bare name finds it.
  HMODULE byName = LoadLibraryW(L"Tavinel_telescope.dll");
  ASSERT_NE(byName, nullptr) << "LoadLibraryW(Tavinel_telescope.dll), error " << GetLastError();
  wchar_t loaded[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(byName, loaded, MAX_PATH), 0u);
  EXPECT_EQ(_wcsicmp(loaded, path.c_str()), 0)
      << "loaded " << Narrow(loaded) << ", not " << Narrow(path);

  HMODULE byPath = LoadLibraryW(path.c_str());
  EXPECT_EQ(byPath, byName) << "LoadLibraryW(" << Narrow(path) << "), error " << GetLastError();
  if (byPath != nullptr) FreeLibrary(byPath);
  FreeLibrary(byName);
}

}  // namespace
