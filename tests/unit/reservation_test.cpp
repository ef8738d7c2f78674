// The reservation protocol over ports whose devices do not exist: the table, not the device,
// is under test here. Exchanges with a device are in the integration tests.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "serial/COMM_tavinel.h"
#include "tests/shared/port_wait.h"

namespace {

using serial::PortReservation;
using serial::PortWait;
using serial::SerialLink;
using testing_support::NestedInWait;
using testing_support::PortHolder;

// Points the port names at an empty folder, so no port of this machine is ever opened.
class Reservation : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavinel-ports-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("TAVINEL_SERIAL_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    platform::ui::SetMessageHandlingStandIn({});
    unsetenv("TAVINEL_SERIAL_DIR");
    rmdir(dir_.c_str());
  }
  bool AllFree() const {
    for (std::int32_t n = 1; n <= 12; ++n) {
      if (!link.ComPortFree(n)) return false;
    }
    return true;
  }

  SerialLink link;
  std::string dir_;
};

TEST_F(Reservation, PortOutsideTheTableFailsAtOnceForBothWaits) {
  // 0 and 13 lie just outside the ends of 1 to 12; 256 would become 0 if it were cut to a byte.
  for (std::int32_t port : {0, 13, -1, 256}) {
    link.SetComPort(port);
    for (auto wait : {PortWait::WithMessages, PortWait::WithoutMessages}) {
      PortReservation r(link, wait);
      EXPECT_EQ(r.Port(), 0);
      EXPECT_FALSE(r.PortOpened());
    }
  }
  EXPECT_TRUE(AllFree());
}

TEST_F(Reservation, MissingDeviceIsReservedButNotOpenedAndThenReleased) {
  link.SetComPort(4);
  {
    PortReservation r(link, PortWait::WithMessages);
    EXPECT_EQ(r.Port(), 4);
    EXPECT_FALSE(r.PortOpened());
    EXPECT_FALSE(link.ComPortFree(4));
    // Holding 4 also takes 2, its pair, while 1 stays free.
    EXPECT_FALSE(link.ComPortFree(2));
    EXPECT_TRUE(link.ComPortFree(1));
  }
  EXPECT_TRUE(AllFree());
  PortReservation again(link, PortWait::WithoutMessages);
  EXPECT_EQ(again.Port(), 4);
}

TEST_F(Reservation, WorkThatThrowsStillReleasesThePort) {
  link.SetComPort(7);
  // Unwinding destroys r before EXPECT_THROW catches the exception, so the release has already
  // happened when AllFree runs.
  EXPECT_THROW(
      {
        PortReservation r(link, PortWait::WithMessages);
        ASSERT_EQ(r.Port(), 7);
        throw std::runtime_error("work failed");
      },
      std::runtime_error);
  EXPECT_TRUE(AllFree());
}

TEST_F(Reservation, NestedOperationOnAPortHeldFurtherOutFailsAtOnce) {
  link.SetComPort(1);
  PortReservation outer(link, PortWait::WithoutMessages);
  ASSERT_EQ(outer.Port(), 1);
  // 1 is the held port itself and 3 is its pair. The holder is this same thread, so a nested call
  // that waited would never return.
  for (std::int32_t held : {1, 3}) {
    link.SetComPort(held);
    for (auto wait : {PortWait::WithMessages, PortWait::WithoutMessages}) {
      PortReservation nested(link, wait);
      EXPECT_EQ(nested.Port(), 0) << held;
    }
  }
  // A port of another pair is free to the nested operation.
  link.SetComPort(2);
  {
    PortReservation nested(link, PortWait::WithoutMessages);
    EXPECT_EQ(nested.Port(), 2);
  }
  EXPECT_TRUE(link.ComPortFree(2));
  // The refused reservations above have been destroyed by now, and that must not have released the
  // outer one.
  EXPECT_FALSE(link.ComPortFree(1));
}

TEST_F(Reservation, EachReservationReleasesItsOwnPortWhateverComPortSaysLater) {
  // Destruction runs in reverse: nested gives back 6, then outer must give back 5 although the
  // link's port is still 6. A release that went by the link's current port would leave 5 taken.
  link.SetComPort(5);
  {
    PortReservation outer(link, PortWait::WithMessages);
    ASSERT_EQ(outer.Port(), 5);
    link.SetComPort(6);  // as a nested start that loads another port would
    PortReservation nested(link, PortWait::WithMessages);
    EXPECT_EQ(nested.Port(), 6);
  }
  EXPECT_TRUE(AllFree());
}

TEST_F(Reservation, PortHeldByAnotherThreadIsWaitedForWithEitherWait) {
  for (auto wait : {PortWait::WithMessages, PortWait::WithoutMessages}) {
    link.SetComPort(9);
    auto outer = std::make_unique<PortReservation>(link, PortWait::WithoutMessages);
    ASSERT_EQ(outer->Port(), 9);
    // -1 means no answer yet, distinct from 0, which a refused reservation reports.
    std::atomic<std::int32_t> got{-1};
    std::thread other([&] {
      PortReservation r(link, wait);
      got = r.Port();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(got.load(), -1) << "the other thread took a port in use";
    // The release must come before the join, or both threads would wait for each other.
    outer.reset();
    other.join();
    EXPECT_EQ(got.load(), 9);
    EXPECT_TRUE(AllFree());
  }
}

TEST_F(Reservation, PairedPortHeldByAnotherThreadIsWaitedFor) {
  link.SetComPort(3);
  auto outer = std::make_unique<PortReservation>(link, PortWait::WithMessages);
  ASSERT_EQ(outer->Port(), 3);
  std::atomic<std::int32_t> got{-1};
  std::thread other([&] {
    // Safe to change here because outer already holds 3 and the main thread leaves the link's port
    // alone until the join.
    link.SetComPort(1);
    PortReservation r(link, PortWait::WithMessages);
    got = r.Port();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(got.load(), -1);
  outer.reset();
  other.join();
  EXPECT_EQ(got.load(), 1);
}

// A wait reads the port number at every test: setting another one ends it at once when that port
// is free, however long the port it waited for stays held.
TEST_F(Reservation, ANewPortNumberEndsEitherWait) {
  for (auto wait : {PortWait::WithMessages, PortWait::WithoutMessages}) {
    PortHolder holder(link, 5);
    std::int32_t got = -1;
    testing_support::WaitingThread waiter(link, [&] {
      PortReservation r(link, wait);
      got = r.Port();
    });
    link.SetComPort(1);
    EXPECT_TRUE(waiter.Ended(std::chrono::seconds(30))) << "the wait missed the new port number";
    EXPECT_FALSE(link.ComPortFree(5)) << "port 5 is still held";
    holder.LetGo();
    EXPECT_TRUE(waiter.Ended(std::chrono::seconds(30)));
    EXPECT_EQ(got, 1);
  }
  EXPECT_TRUE(AllFree());
}

// The host's code that a wait with messages dispatches may call the plug-in again: such a call
// must not wait in its turn (each message handled would start one more wait, until the stack
// runs out). It fails at once, whatever the port does meanwhile.
TEST_F(Reservation, OperationNestedInAWaitFailsAtOnceWithEitherWait) {
  struct Case {
    const char* what;
    bool freedFirst;          // the holder lets go before the nested operations come
    std::int32_t nestedPort;  // the port number they find
  };
  const Case cases[] = {
      {"port still held by the other thread", false, 9},
      {"port come free meanwhile", true, 9},
      {"another port, free", false, 2},
  };
  for (const Case& c : cases) {
    PortHolder holder(link, 9);
    std::vector<std::int32_t> nested;
    bool heldMeanwhile = false;
    NestedInWait host(holder, [&] {
      if (c.freedFirst) holder.LetGo();
      link.SetComPort(c.nestedPort);
      for (auto wait : {PortWait::WithMessages, PortWait::WithoutMessages}) {
        PortReservation r(link, wait);
        nested.push_back(r.Port());
      }
      heldMeanwhile = !link.ComPortFree(9);
      link.SetComPort(9);
    });
    PortReservation outer(link, PortWait::WithMessages);
    ASSERT_TRUE(host.Ran()) << c.what;
    EXPECT_EQ(host.Deepest(), 1) << c.what << ": a nested operation waited";
    EXPECT_EQ(nested, (std::vector<std::int32_t>{0, 0})) << c.what;
    EXPECT_EQ(heldMeanwhile, !c.freedFirst) << c.what << ": the nested operations waited";
    EXPECT_EQ(outer.Port(), 9) << c.what << ": the outer wait takes the port in the end";
  }
  EXPECT_TRUE(AllFree());
}

}  // namespace
