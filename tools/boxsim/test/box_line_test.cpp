// The line itself: the link that names it, hang-ups and a device that goes away.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "boxsim.h"
#include "slave_port.h"

namespace boxsim {
namespace {

namespace fs = std::filesystem;
using test::milliseconds;
using test::SlavePort;

// A fresh directory for links, removed afterwards.
class BoxLine : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
  // array. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    char pattern[] = "/tmp/boxsim_line_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    link = (dir / "com1").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Where the link points, or "" when there is no link.
  std::string Target() const {
    // With an error code, read_symlink reports a missing link through it and does not throw.
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.string();
  }

  fs::path dir;
  std::string link;
};

TEST_F(BoxLine, LinkNamesTheDeviceReplacingAnOldOneAndGoesWithTheBox) {
  // The old link dangles, so a check that follows links would report nothing there, although the
  // name is taken.
  fs::create_symlink("/nonexistent", link);
  {
    Box box(link);
    EXPECT_EQ(box.linkPath(), link);
    EXPECT_EQ(Target(), box.devicePath());
    SlavePort port(link);
    port.Send("Q");
    EXPECT_EQ(port.ReadCount(13), "000000 000000");
  }
  // The box is gone at the end of the block. is_symlink looks at the link itself, so a dangling
  // leftover would be noticed too.
  EXPECT_FALSE(fs::is_symlink(link));
}

TEST_F(BoxLine, HangUpAfterSomeBytesThenANewLineWorks) {
  // The values cover a hang-up before the first byte, inside the answer, right at its end, and
  // past it: 20 is capped at the 13 bytes there are.
  for (const int sent : {0, 5, 13, 20}) {
    Box box(link);
    const std::string before = box.devicePath();
    auto port = std::make_unique<SlavePort>(link);
    box.HangUpAfter(sent);
    port->Send("Q");
    EXPECT_EQ(port->ReadCount(13, milliseconds(300)),
              std::string("000000 000000", std::min(sent, 13)))
        << sent;
    EXPECT_TRUE(port->HungUp()) << sent;
    // The port still holds the old device open, so its path is not free to be given to the new
    // line, and comparing paths is meaningful.
    EXPECT_NE(box.devicePath(), before) << "the old line is still open here";
    EXPECT_EQ(Target(), box.devicePath());

    // The new port is opened before the assignment closes the old one.
    port = std::make_unique<SlavePort>(link);
    port->Send("Q");
    EXPECT_EQ(port->ReadCount(13), "000000 000000") << "after hanging up at " << sent;
    EXPECT_FALSE(port->HungUp(milliseconds(50))) << "a hang-up is for one reply only";
  }
}

TEST_F(BoxLine, HangUpDuringAPacedAnswer) {
  Box box(link);
  box.SetPaced(true);
  SlavePort port(link);
  box.HangUpAfter(7);
  port.Send("Q");
  // Seven bytes are the six digits and the separator. The seventh is due 8 byte times after the
  // query and the hang-up at 9, about 9.4 ms, well within the 300 ms wait.
  EXPECT_EQ(port.ReadCount(13, milliseconds(300)), "000000 ");
  EXPECT_TRUE(port.HungUp());
}

TEST_F(BoxLine, DisappearedDeviceComesBackWhenTold) {
  Box box(link);
  const std::string before = box.devicePath();
  auto port = std::make_unique<SlavePort>(link);
  box.Disappear();
  EXPECT_TRUE(port->HungUp());
  EXPECT_EQ(box.devicePath(), "");
  struct stat info {};
  // lstat does not follow the link, so it fails only when the link itself cannot be found.
  EXPECT_NE(lstat(link.c_str(), &info), 0) << "the link is gone";
  box.Disappear();  // no harm twice

  box.Reappear();
  ASSERT_NE(box.devicePath(), "");
  EXPECT_EQ(Target(), box.devicePath());
  port = std::make_unique<SlavePort>(link);
  port->Send("Q");
  EXPECT_EQ(port->ReadCount(13), "000000 000000");
  box.Reappear();  // nothing when the device is there
  EXPECT_EQ(Target(), box.devicePath());
}

// Reset covers the device as well as the settings, so no Reappear is needed before the port is
// opened.
TEST_F(BoxLine, ResetBringsADisappearedDeviceBack) {
  Box box(link);
  box.Disappear();
  box.Reset();
  SlavePort port(link);
  port.Send("Q");
  EXPECT_EQ(port.ReadCount(13), "000000 000000");
}

TEST_F(BoxLine, BoxWithoutLinkLeavesTheFileSystemAlone) {
  Box box;
  EXPECT_EQ(box.linkPath(), "");
  EXPECT_TRUE(fs::exists(box.devicePath()));
  box.HangUpAfter(0);
  SlavePort port(box.devicePath());
  port.Send("Q");
  EXPECT_TRUE(port.HungUp());
  SlavePort again(box.devicePath());
  again.Send("Q");
  EXPECT_EQ(again.ReadCount(13), "000000 000000");
}

}  // namespace
}  // namespace boxsim
