// The motor initialisation: the host's record, and the port opened and closed without waiting
// for messages.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "box_fixture.h"
#include "plugin/engine_device.h"
#include "tests/shared/port_wait.h"

namespace {

using namespace std::chrono_literals;

// Runs the motor initialisation on a port that is free, absent or held, and checks its answer and
// what it leaves in the host's record. The port is no argument of the call, so each test first
// sets it on the link that `state` holds. Init lends a record of one known byte, by which
// ExpectFilled tells written bytes from untouched ones.
class EngineDevice : public testing_support::BoxFixture {
 protected:
  // The motor initialisation of `state` on a record pre-filled with `fill`.
  std::pair<bool, std::array<std::uint8_t, 16>> Init(plugin::PluginState& s, std::uint8_t fill) {
    std::array<std::uint8_t, 16> record;
    record.fill(fill);
    bool opened =
        plugin::InitTelescopeEngine(s, reinterpret_cast<plugin::TEngineDeviceInfo*>(record.data()));
    return {opened, record};
  }
  // Bytes 0 to 10 as the library writes them; the rest as the host left them.
  static void ExpectFilled(const std::array<std::uint8_t, 16>& record, std::uint8_t fill) {
    // Bytes 4 and 5 hold 0x2710, which is 10000, low byte first.
    const std::uint8_t filled[11] = {0, 0, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(record.data(), filled, 11), 0);
    for (std::size_t i = 11; i < record.size(); ++i) EXPECT_EQ(record[i], fill) << i;
  }

  plugin::PluginState state;
};

TEST_F(EngineDevice, FreePortOpensAndIsFreeAgainAfterwards) {
  state.link.SetComPort(1);
  // Over 0xFF the zeros must really be written; over 0x00 they would match even if skipped.
  for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    auto [opened, record] = Init(state, fill);
    EXPECT_TRUE(opened);
    ExpectFilled(record, fill);
    EXPECT_TRUE(state.link.ComPortFree(1));
  }
  EXPECT_EQ(box->Received(), "");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EngineDevice, PortsThatCannotBeHadAnswerFalseAtOnceWithTheRecordFilled) {
  for (std::int32_t port : {0, 2, 13, -1}) {  // 2 has no device behind it
    state.link.SetComPort(port);
    auto start = std::chrono::steady_clock::now();
    auto [opened, record] = Init(state, 0xFF);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << port;
    EXPECT_FALSE(opened) << port;
    ExpectFilled(record, 0xFF);
  }
  EXPECT_TRUE(AllFree());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EngineDevice, PortHeldFurtherOutOnThisThreadAnswersFalseAtOnce) {
  state.link.SetComPort(3);
  serial::PortReservation outer(state.link, serial::PortWait::WithMessages);
  // The reservation was made as port 3, yet the calls below ask for 1 and are refused, so holding
  // one port of a pair blocks the other.
  state.link.SetComPort(1);  // the pair of 3
  EXPECT_FALSE(Init(state, 0).first);
  EXPECT_FALSE(plugin::InitTelescopeEngine(state, nullptr));
}

TEST_F(EngineDevice, PortHeldByAnotherThreadIsWaitedFor) {
  state.link.SetComPort(1);
  // On the heap, so that the port can be released before the end of the scope.
  auto outer = std::make_unique<serial::PortReservation>(state.link, serial::PortWait::WithMessages);
  // -1 stands until the initialisation returns, then 0 for false or 1 for true.
  std::atomic<int> result{-1};
  std::thread host([&] { result = Init(state, 0).first ? 1 : 0; });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(result.load(), -1);
  // Must come before the join: the host thread waits for this very port, and joining first would
  // hang both.
  outer.reset();
  host.join();
  EXPECT_EQ(result.load(), 1);
}

TEST_F(EngineDevice, WaitTakesAPortNumberSetMeanwhileWithoutTheRelease) {
  testing_support::PortHolder holder(state.link, 5);
  bool opened = false;
  testing_support::WaitingThread host(
      state.link, [&] { opened = plugin::InitTelescopeEngine(state, nullptr); });
  state.link.SetComPort(1);  // the box's port, free
  // The holder still has port 5 here, so only the new number can have ended the wait.
  EXPECT_TRUE(host.Ended(30s)) << "the wait missed the new port number";
  EXPECT_FALSE(state.link.ComPortFree(5)) << "port 5 is still held";
  // Also ends a wait that missed the new number.
  holder.LetGo();
  EXPECT_TRUE(host.Ended(30s));
  EXPECT_TRUE(opened);
  EXPECT_TRUE(AllFree());
}

}  // namespace
