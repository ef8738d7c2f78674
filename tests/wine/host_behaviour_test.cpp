// Hosts that push the plug-in: one whose window procedure calls it from inside its own message
// box, and one that calls it from five threads at once. Real DLL, simulated box on COM1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

#include "box_client.h"
#include "nested_host.h"
#include "watcher.h"

namespace {

using namespace std::chrono_literals;

using Calibrate = std::int32_t(__stdcall*)(double, double);
using Check = std::int32_t(__stdcall*)();
using Getter = std::int32_t(__stdcall*)(double*);
using Init = std::int32_t(__stdcall*)(std::int32_t*, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t);
using InitEngine = std::int32_t(__stdcall*)(void*);

std::filesystem::path IniPath() {
  wchar_t folder[MAX_PATH] = {};
  GetWindowsDirectoryW(folder, MAX_PATH);
  return std::filesystem::path(folder) / L"tavinel2.ini";
}

void WriteIni(const std::string& configuration) {
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, L"tavinel2.ini");
  std::ofstream file(IniPath(), std::ios::binary);
  file << "[Configuration]\r\n" << configuration << "[Parameters]\r\nCORR_SID=0\r\n";
}

class Host : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = LoadLibraryW(wine_harness::PluginDllPath().c_str());
    ASSERT_NE(module, nullptr);
    calibrate = Get<Calibrate>("CalibrateCodeursDevice_DLL");
    check = Get<Check>("CheckCodeursCodeursDevice_DLL");
    getAlpha = Get<Getter>("GetAlphaCodeursDevice_DLL");
    getDelta = Get<Getter>("GetDeltaCodeursDevice_DLL");
    init = Get<Init>("InitCodeursDevice_DLL");
    initEngine = Get<InitEngine>("InitTelescopeEngineDevice_DLL");
  }
  static void TearDownTestSuite() {
    FreeLibrary(module);
    DeleteFileW(IniPath().c_str());
  }
  template <typename F>
  static F Get(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  void SetUp() override {
    box.Reset();
    WriteIni("Port=1\r\n");
    std::int32_t value = 0;
    ASSERT_EQ(init(&value, 0, 0, 0, 0, 0), 1);
  }

  static inline HMODULE module = nullptr;
  static inline Calibrate calibrate = nullptr;
  static inline Check check = nullptr;
  static inline Getter getAlpha = nullptr, getDelta = nullptr;
  static inline Init init = nullptr;
  static inline InitEngine initEngine = nullptr;
  boxsim::Client box = boxsim::Client::FromEnvironment();
  wine_harness::MessageBoxWatcher watcher;
};

TEST_F(Host, CallsFromInsideTheShortAnswerMessageAnswerFalseAtOnce) {
  struct Nested {
    std::int32_t check = -1, calibrate = -1, start = -1, engine = -1;
    std::int32_t initValue = 0;
    std::chrono::steady_clock::duration took{};
  } nested;
  // A start nested here must read no setting: the file now names another port.
  WriteIni("Port=5\r\n");
  constexpr std::uint16_t kHostWord = 0x027F;  // 53-bit precision, as many hosts run
  std::uint16_t wordInside = 0;
  {
    wine_harness::NestedHost host(watcher, [&] {
      auto start = std::chrono::steady_clock::now();
      nested.check = check();
      nested.calibrate = calibrate(2.0, 0.25);
      nested.start = init(&nested.initValue, 0, 0, 0, 0, 0);
      unsigned char record[16];
      nested.engine = initEngine(record);
      nested.took = std::chrono::steady_clock::now() - start;
    });
    box.Command("silent on");
    std::uint16_t word = kHostWord;
    asm volatile("fldcw %0" : : "m"(word));
    std::int32_t outer = check();
    asm volatile("fnclex");
    word = 0x037F;
    asm volatile("fldcw %0" : : "m"(word));
    EXPECT_EQ(outer, 1);
    ASSERT_TRUE(host.Ran());
    wordInside = host.ControlWordInside();
  }
  EXPECT_EQ(nested.check, 0);
  EXPECT_EQ(nested.calibrate, 0);
  EXPECT_EQ(nested.start, 0);
  EXPECT_EQ(nested.initValue, 700);
  EXPECT_EQ(nested.engine, 0);
  EXPECT_LT(nested.took, 500ms);
  EXPECT_EQ(wordInside, kHostWord) << "the host's window procedure runs with the host's word";
  ASSERT_EQ(watcher.Count(), 1u) << "the nested start showed nothing";
  EXPECT_EQ(watcher.Texts()[0], L"NbOfBytesRead = 0");

  // Afterwards the port is free, and the nested start changed no setting: still COM1.
  box.Command("silent off");
  box.SetCounts(0, 0);
  EXPECT_EQ(check(), 1);
  EXPECT_EQ(initEngine(nullptr), 1);
}

// A window of the host that notes the x87 control word in force when its procedure runs.
std::uint16_t wordSeenByHost = 0;
LRESULT CALLBACK NotingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    asm volatile("fnstcw %0" : "=m"(wordSeenByHost));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Host, WindowProcedureRunsWithTheHostsWordWhileACheckWaitsForThePort) {
  HWND window = wine_harness::CreateHostWindow(L"TavinelNotingHost", NotingWindowProc);
  ASSERT_NE(window, nullptr);

  // Another thread holds the port while the box takes its time to answer.
  box.SetCounts(0, 0);
  box.Command("delay 600");
  std::thread holder([] { check(); });
  std::this_thread::sleep_for(150ms);
  wordSeenByHost = 0;
  PostMessageW(window, WM_APP, 0, 0);

  constexpr std::uint16_t kHostWord = 0x0E7F;  // 53-bit precision, rounding toward zero
  std::uint16_t word = kHostWord;
  asm volatile("fldcw %0" : : "m"(word));
  std::int32_t waited = check();  // waits, handling this thread's messages
  std::uint16_t after = 0;
  asm volatile("fnstcw %0" : "=m"(after));
  asm volatile("fnclex");
  word = 0x037F;
  asm volatile("fldcw %0" : : "m"(word));
  holder.join();
  DestroyWindow(window);

  EXPECT_EQ(waited, 1);
  EXPECT_EQ(wordSeenByHost, kHostWord) << "the host's window procedure ran with the host's word";
  EXPECT_EQ(after, kHostWord);
  EXPECT_EQ(watcher.Count(), 0u);
}

// A host that polls from a 10 ms timer of its window thread while another thread keeps the port
// for long: the first check the timer makes waits for the port, handling the thread's messages,
// so each later tick calls the plug-in from inside that wait.
struct TimerHost {
  static constexpr UINT_PTR kTimer = 1;

  // The plug-in's exports that the host calls.
  Check check;
  Calibrate calibrate;
  Init init;
  InitEngine initEngine;

  int depth = 0, deepest = 0;
  std::int32_t outer = -1;  // the check that waits
  std::chrono::steady_clock::time_point outerEnded{};
  long nestedTicks = 0, nestedNotFalse = 0;
  std::chrono::steady_clock::duration slowestNestedTick{};

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TimerHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != WM_TIMER || self == nullptr) {
      return DefWindowProcW(window, message, wParam, lParam);
    }
    // A tick inside a nested call means that the call waited. It counts in `deepest`, and calls
    // nothing, so that a runaway nesting fails the test instead of overflowing the stack.
    self->deepest = std::max(self->deepest, ++self->depth);
    if (self->depth <= 2) self->Tick(window);
    --self->depth;
    return 0;
  }

  void Tick(HWND window) {
    if (depth == 1) {
      outer = check();
      outerEnded = std::chrono::steady_clock::now();
      KillTimer(window, kTimer);
      PostQuitMessage(0);
      return;
    }
    auto start = std::chrono::steady_clock::now();
    std::int32_t initValue = 0;
    unsigned char record[16];
    const std::int32_t results[] = {check(), calibrate(2.0, 0.25), init(&initValue, 0, 0, 0, 0, 0),
                                    initEngine(record)};
    slowestNestedTick = std::max(slowestNestedTick, std::chrono::steady_clock::now() - start);
    ++nestedTicks;
    for (std::int32_t r : results) nestedNotFalse += r != 0;
  }
};

TEST_F(Host, TimerChecksInsideAWaitForAPortKeptThirtySecondsAnswerFalseAtOnce) {
  // A start nested here must read no setting: the file now names another port.
  WriteIni("Port=5\r\n");
  HWND window = wine_harness::CreateHostWindow(L"TavinelTimerHost", TimerHost::WindowProc);
  ASSERT_NE(window, nullptr);
  TimerHost host{check, calibrate, init, initEngine};
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&host));

  // Another thread meets a silent box and keeps COM1 while its short-answer message is open; the
  // observer leaves the message open for 30 s, then the box answers again and the message closes.
  box.Clear();
  box.Command("silent on");
  watcher.Hold();
  std::int32_t keeper = -1;
  std::thread keeperThread([&] { keeper = check(); });
  const bool held = watcher.WaitForHeld(1, 10s);
  std::chrono::steady_clock::time_point released;
  std::thread observer([&] {
    if (held) std::this_thread::sleep_for(30s);
    box.Command("silent off");
    released = std::chrono::steady_clock::now();
    watcher.Release();
  });
  if (held) {
    SetTimer(window, TimerHost::kTimer, 10, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  observer.join();
  keeperThread.join();
  DestroyWindow(window);
  ASSERT_TRUE(held) << "the other thread showed no message";

  std::cout << host.nestedTicks << " nested ticks, the slowest "
            << std::chrono::duration<double, std::milli>(host.slowestNestedTick).count()
            << " ms; nesting depth " << host.deepest - 1 << "; the outer check ended "
            << std::chrono::duration<double, std::milli>(host.outerEnded - released).count()
            << " ms after the release\n";
  EXPECT_LE(host.deepest - 1, 1) << "calls nested inside nested waits";
  EXPECT_GT(host.nestedTicks, 0);
  EXPECT_EQ(host.nestedNotFalse, 0) << "nested calls that did not answer false";
  EXPECT_LT(host.slowestNestedTick, 500ms) << "the nested calls waited";
  EXPECT_EQ(keeper, 1);
  EXPECT_EQ(host.outer, 1) << "the outer wait took the port once it was released";
  EXPECT_GT(host.outerEnded, released);
  EXPECT_EQ(box.Received(), "QQ") << "the keeper's query and the outer check's; none nested";
  EXPECT_EQ(watcher.Texts(), std::vector<std::wstring>{L"NbOfBytesRead = 0"})
      << "the nested start showed nothing";
}

// The CPU time, in seconds, the calling thread has used so far.
double ThreadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  ULARGE_INTEGER k{{kernel.dwLowDateTime, kernel.dwHighDateTime}};
  ULARGE_INTEGER u{{user.dwLowDateTime, user.dwHighDateTime}};
  return static_cast<double>(k.QuadPart + u.QuadPart) / 1e7;
}

TEST_F(Host, ThreadWaitingForThePortUsesAlmostNoProcessorTime) {
  box.SetCounts(0, 0);
  box.Command("delay 900");  // the holder keeps the port for about 0.9 s
  std::thread holder([] { check(); });
  std::this_thread::sleep_for(100ms);
  double before = ThreadCpuSeconds();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(check(), 1);  // waits for the holder, then makes its own exchange
  auto waited = std::chrono::steady_clock::now() - start;
  double used = ThreadCpuSeconds() - before;
  holder.join();
  std::cout << "waited " << std::chrono::duration<double>(waited).count() << " s using " << used
            << " s of CPU\n";
  EXPECT_GT(waited, 500ms);
  EXPECT_LT(used, 0.2) << "the wait spins";
}

TEST_F(Host, FiveThreadsAtOnceShareThePortAndNeverSeeATornValue) {
  box.SetCounts(0, 0);
  ASSERT_EQ(calibrate(1.0, 0.5), 1);
  // With fixed counts every stored position is one of the two stars the calibrator uses.
  const double alphas[] = {1.0, 2.0};
  const double deltas[] = {0.5, 0.25};
  auto known = [](double value, const double (&set)[2]) {
    return std::memcmp(&value, &set[0], 8) == 0 || std::memcmp(&value, &set[1], 8) == 0;
  };

  std::atomic<bool> stop{false};
  std::atomic<long> trueResults{0}, falseResults{0}, otherResults{0}, unknownValues{0};
  std::vector<FILETIME> cpu(4);
  auto poller = [&](int index) {
    while (!stop) {
      std::int32_t r = check();
      (r == 1 ? trueResults : r == 0 ? falseResults : otherResults)++;
      double alpha = -1, delta = -1;
      if (getAlpha(&alpha) != 1 || getDelta(&delta) != 1) otherResults++;
      if (!known(alpha, alphas) || !known(delta, deltas)) unknownValues++;
    }
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    ULARGE_INTEGER k{{kernel.dwLowDateTime, kernel.dwHighDateTime}};
    ULARGE_INTEGER u{{user.dwLowDateTime, user.dwHighDateTime}};
    ULARGE_INTEGER total;
    total.QuadPart = k.QuadPart + u.QuadPart;
    cpu[static_cast<std::size_t>(index)] = {total.LowPart, total.HighPart};
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(poller, i);
  std::thread calibrator([&] {
    for (int i = 0; !stop; ++i) {
      std::int32_t r = i % 2 ? calibrate(1.0, 0.5) : calibrate(2.0, 0.25);
      (r == 1 ? trueResults : r == 0 ? falseResults : otherResults)++;
      std::this_thread::sleep_for(200ms);
    }
  });
  std::this_thread::sleep_for(10s);
  stop = true;
  for (auto& t : threads) t.join();
  calibrator.join();

  long total = trueResults + falseResults + otherResults;
  std::cout << "results: " << trueResults << " true, " << falseResults << " false, "
            << otherResults << " other\n";
  EXPECT_EQ(otherResults.load(), 0);
  EXPECT_GT(trueResults.load(), 100);
  EXPECT_GE(trueResults.load() * 100, total * 99) << "nearly all true";
  EXPECT_EQ(unknownValues.load(), 0) << "a getter returned a value nobody stored";
  EXPECT_EQ(box.GetStats().interleaved, false);
  // A poller's CPU time is mostly its own exchanges; one that spun while it waited would use
  // about the whole 10 s (the wait itself is measured alone below).
  for (std::size_t i = 0; i < cpu.size(); ++i) {
    ULARGE_INTEGER t{{cpu[i].dwLowDateTime, cpu[i].dwHighDateTime}};
    double seconds = static_cast<double>(t.QuadPart) / 1e7;
    std::cout << "poller " << i << " used " << seconds << " s of CPU in 10 s\n";
    EXPECT_LT(seconds, 7.0) << "a waiting thread spins";
  }
  EXPECT_EQ(watcher.Count(), 0u);
}

}  // namespace
