// Every way the box can misbehave, seen through the encoder device's check: each ends in a
// bounded time, keeps a finite position, and leaves no port busy and no descriptor open.
#include <chrono>
#include <cmath>
#include <functional>

#include "box_fixture.h"
#include "platform/fpu.h"
#include "plugin/encoder_device.h"

namespace {

using namespace std::chrono_literals;

// Calibrates once on a healthy box, then puts it through one fault after another and polls it with
// Check. Each fault is polled three times, undone with a reset, and followed by a poll that must
// give the calibrated position again. Descriptors are compared over the whole run, so a leak in
// any case shows at the end.
class FaultScenario : public testing_support::BoxFixture {
 protected:
  void SetUp() override {
    BoxFixture::SetUp();
    device = std::make_unique<plugin::EncoderDevice>(link);
    device->SetSettings(plugin::LiveSettings{8192, 8192, false, false, false});
    box->SetCounts(1024, 512);
    ASSERT_TRUE(device->Calibrate(1.0, 0.5));
  }
  void TearDown() override {
    device.reset();
    BoxFixture::TearDown();
  }
  platform::fpu::ExportFpuGuard guard;
  std::unique_ptr<plugin::EncoderDevice> device;
};

TEST_F(FaultScenario, EachFaultEndsInBoundedTimeWithAFinitePositionAndNothingLeftBusy) {
  struct Case {
    const char* name;
    std::function<void(boxsim::Box&)> fault;
    bool opens;
  };
  const Case cases[] = {
      {"hang-up mid-answer", [](boxsim::Box& b) { b.HangUpAfter(5); }, true},
      {"flood of bytes nobody asked for", [](boxsim::Box& b) { b.SetFlood(true, "9"); }, true},
      {"stall of ten seconds", [](boxsim::Box& b) { b.SetDelay(10000ms); }, true},
      {"garbage", [](boxsim::Box& b) { b.QueueRaw("\xff\xfe garbage!!"); }, true},
      {"huge counts", [](boxsim::Box& b) { b.QueueRaw("9E9999 -9E999"); }, true},
      {"a CR after every answer", [](boxsim::Box& b) { b.SetLineEnd(boxsim::kCr); }, true},
      {"the device gone", [](boxsim::Box& b) { b.Disappear(); }, false},
  };
  int descriptors = OpenDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault(*box);
    for (int poll = 0; poll < 3; ++poll) {
      auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(device->Check(), c.opens);
      // A read ends 1000 ms after it began at the latest; the bound is five times that, and
      // half the stall.
      EXPECT_LT(std::chrono::steady_clock::now() - start, 5000ms);
      auto p = device->CurrentPosition();
      EXPECT_TRUE(std::isfinite(p.CurrentAlpha) && std::isfinite(p.CurrentDelta));
      EXPECT_TRUE(AllFree());
    }
    box->Reset();
    box->SetCounts(1024, 512);
    EXPECT_TRUE(device->Check()) << "the box is back";
    EXPECT_EQ(device->CurrentPosition().CurrentAlpha, 1.0);
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

}  // namespace
