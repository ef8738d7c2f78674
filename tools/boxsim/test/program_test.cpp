// The boxsim program: its options, its control file and port, and how it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "box_client.h"
#include "slave_port.h"

// Runs the real boxsim executable as a child process and judges it from outside, by its exit
// status, its link, its control file and its replies. Start spawns it and polls for the control
// file, whose port number then lets a Client connect, while a SlavePort opened on the link plays
// the reader of the box. Wait reaps the child and clears pid, which tells TearDown that nothing is
// left to kill. The last test starts no process and checks only how Client reads its environment
// variable.
extern char** environ;

namespace boxsim {
namespace {

namespace fs = std::filesystem;
using test::milliseconds;
using test::SlavePort;

// A boxsim process started with a link and a control file in a fresh directory.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/boxsim_program_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    link = (dir / "ttyBOX").string();
    controlFile = (dir / "control").string();
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
  }

  // Starts the program with `options`.
  void Spawn(std::vector<std::string> options) {
    std::vector<std::string> args = {BOXSIM_PROGRAM};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change until posix_spawn
    // returns.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0);
  }

  // Starts the program with `options` and gives the port it wrote, or 0.
  std::uint16_t Start(std::vector<std::string> options) {
    Spawn(std::move(options));
    // Polls for up to about 5 seconds; if the file never appears, the read fails and port stays 0.
    for (int i = 0; i < 500 && !fs::exists(controlFile); ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    std::ifstream file(controlFile);
    unsigned port = 0;
    file >> port;
    return static_cast<std::uint16_t>(port);
  }

  // Waits for the program to end and gives its exit status, or -1 if it did not exit.
  int Wait() {
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        // Once reaped, the pid may be reused by another process, so it must not be killed later.
        // After a time-out of about 3 seconds it is kept, and TearDown ends the child.
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return -1;
  }

  fs::path dir;
  std::string link;
  std::string controlFile;
  pid_t pid = 0;
};

TEST_F(Program, SteeredThroughTheEnvironmentThenQuits) {
  const std::uint16_t port =
      Start({"--link", link, "--control-file", controlFile, "--end", "crlf", "--counts", "5", "6"});
  ASSERT_NE(port, 0);
  ASSERT_EQ(setenv("TAVINEL_BOX_CONTROL", ("127.0.0.1:" + std::to_string(port)).c_str(), 1), 0);
  Client client = Client::FromEnvironment();
  EXPECT_EQ(fs::read_symlink(link).string(), client.DevicePath());

  SlavePort box(link);
  box.Send("Q");
  // Two six-character counts, a space and CR LF make 15 bytes; after "end cr" the reply is 14. The
  // minus sign takes one of the six places, as in -02048.
  EXPECT_EQ(box.ReadCount(15), "000005 000006\r\n");
  client.SetCounts(1024, -2048);
  client.Command("end cr");
  box.Send("Q");
  EXPECT_EQ(box.ReadCount(14), "001024 -02048\r");
  EXPECT_EQ(client.Received(), "QQ");
  EXPECT_EQ(client.GetStats().queries, 2u);

  EXPECT_EQ(client.Command("quit"), "ok");
  EXPECT_EQ(Wait(), 0);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_TRUE(box.HungUp());
}

TEST_F(Program, EndsCleanlyOnSignals) {
  for (const int signal : {SIGTERM, SIGINT}) {
    const std::uint16_t port = Start({"--control-file", controlFile, "--link", link, "--pace"});
    ASSERT_NE(port, 0);
    Client client("127.0.0.1", port);
    ASSERT_TRUE(fs::is_symlink(link));
    kill(pid, signal);
    EXPECT_EQ(Wait(), 0) << signal;
    EXPECT_FALSE(fs::is_symlink(link)) << signal;
    // The next pass uses the same path, and a leftover file would make Start return the old port
    // at once.
    EXPECT_FALSE(fs::exists(controlFile)) << signal;
  }
}

TEST_F(Program, BadOptionsAreRefused) {
  const std::vector<std::string> bad[] = {{"--bogus"}, {"--link"}, {"--end", "lf"}, {"--end"}};
  for (const auto& args : bad) {
    Spawn(args);
    EXPECT_EQ(Wait(), 2) << args[0];
  }
}

TEST(ClientEnvironment, MissingOrMalformedSettingThrows) {
  // 70000 is numeric but exceeds 65535, the highest port.
  for (const char* value : {"", "127.0.0.1", "127.0.0.1:", "127.0.0.1:x", "127.0.0.1:70000"}) {
    setenv("TAVINEL_BOX_CONTROL", value, 1);
    EXPECT_THROW(Client::FromEnvironment(), std::runtime_error) << value;
  }
  unsetenv("TAVINEL_BOX_CONTROL");
  EXPECT_THROW(Client::FromEnvironment(), std::runtime_error);
}

}  // namespace
}  // namespace boxsim
