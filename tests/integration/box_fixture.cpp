/*
 * Runs each test against a simulated box on port 1 in a fresh temporary directory, recording
 * message texts as UTF-8 under a mutex. The message callback captures the fixture, so teardown
 * unhooks it before destroying the box.
 */
#include "box_fixture.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/rtl.h"
#include "platform/ui.h"

namespace testing_support {

void BoxFixture::SetUp() {
  char tmpl[] = "/tmp/tavinel-box-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  setenv("TAVINEL_SERIAL_DIR", dir_.c_str(), 1);
  box = std::make_unique<boxsim::Box>(PortPath(1));
  link.SetComPort(1);
  platform::ui::SetMessageStandIn([this](const std::u16string& text) {
    std::string utf8 = platform::rtl::ToUtf8(text);
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(utf8);
    }
    // Called after the lock is released, so the handler can itself use Messages or ClearMessages
    // without deadlock.
    if (onMessage) onMessage(utf8);
  });
}

void BoxFixture::TearDown() {
  platform::ui::SetMessageStandIn(nullptr);
  box.reset();
  unsetenv("TAVINEL_SERIAL_DIR");
  std::filesystem::remove_all(dir_);
}

std::vector<std::string> BoxFixture::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void BoxFixture::ClearMessages() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

bool BoxFixture::AllFree() const {
  for (std::int32_t n = 1; n <= 12; ++n) {
    if (!link.ComPortFree(n)) return false;
  }
  return true;
}

int BoxFixture::OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  // Includes the descriptor the iteration itself holds open: with only 0, 1 and 2 open this gives
  // 4, so compare two counts.
  return count;
}

}  // namespace testing_support
