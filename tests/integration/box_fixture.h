// A simulated box on COM1 of a private port folder, a serial link pointed at it, and a stand-in
// observer that records every message box and presses OK.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "boxsim.h"
#include "serial/COMM_tavinel.h"

namespace testing_support {

class BoxFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The path the port named COMn opens.
  std::string PortPath(int n) const { return dir_ + "/com" + std::to_string(n); }
  // The texts of the message boxes shown so far, as UTF-8.
  std::vector<std::string> Messages() const;
  void ClearMessages();
  // True when no port of the table is in use.
  bool AllFree() const;
  // The count of file descriptors this process has open.
  static int OpenDescriptors();

  // Runs, as the observer's action, while each message box is up (after it is recorded).
  std::function<void(const std::string& text)> onMessage;
  std::unique_ptr<boxsim::Box> box;
  serial::SerialLink link;

 private:
  std::string dir_;
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

}  // namespace testing_support
