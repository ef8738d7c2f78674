// The control protocol: the command interpreter, and the TCP server through the client.
#include "control.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "box_client.h"
#include "control_server.h"
#include "hex.h"
#include "schedule.h"
#include "slave_port.h"

namespace boxsim {
namespace {

using test::milliseconds;
using test::SlavePort;

// A box, its interpreter, and the plug-in's side of its line.
class Control : public ::testing::Test {
 protected:
  // The reply line to `line`.
  std::string Run(const std::string& line) { return controller.Execute(line).line; }
  // Sends `command` on the line and reads the reply until the line is quiet; a reader that
  // expects nothing waits less for it.
  std::string Ask(const std::string& command = "Q", bool expectNothing = false) {
    port.Send(command);
    return port.ReadBurst(milliseconds(expectNothing ? 150 : 1000), milliseconds(30));
  }

  // The order matters: the controller is built on the box, and the port opens the path the box has
  // by then. The false is the pacing that the reset command returns to.
  Box box;
  Controller controller{box, false};
  SlavePort port{box.devicePath()};
};

// The rows cover unknown words, missing and surplus arguments, numbers with trailing characters, a
// number too large for 64 bits, bad hex, and words outside a command's fixed choices.
TEST_F(Control, MalformedCommandsAreRefused) {
  for (const char* line : {
           "",
           "   ",
           "bogus",
           "counts",
           "counts 1",
           "counts 1 2 3",
           "counts x 2",
           "counts 1 2x",
           "counts 99999999999999999999 0",
           "step 1",
           "queue a b",
           "raw 5",
           "raw zz",
           "sep",
           "sep 2c2c",
           "end",
           "end lf",
           "echo yes",
           "silent 1",
           "gap",
           "gap -5",
           "gap 10 x",
           "gap 10 2 twice",
           "delay",
           "delay 1.5",
           "init",
           "init X",
           "init R 00",
           "hangup",
           "hangup -1",
           "flood",
           "flood off 00",
           "flood on zz",
           "pace maybe",
           "disappear now",
           "received 1",
           "stats x",
           "quit now",
       }) {
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // reply begins with "err". The second Run, in the message, happens only when the check fails.
    EXPECT_EQ(Run(line).rfind("err", 0), 0u) << "'" << line << "' gave " << Run(line);
  }
}

// Each row gives control lines, a command for the serial line and the reply it must then get. Rows
// with an on and an off line show that the second undoes the first. Bytes are written in hex, so
// "sep 2c" sets a comma and "init more 4f 4b" adds OK after the R; a bare "raw" queues an empty
// answer.
TEST_F(Control, EachCommandTurnsItsKnob) {
  const struct {
    std::vector<std::string> lines;
    std::string command;
    std::string reply;
  } cases[] = {
      {{"counts 1024 -2048"}, "Q", "001024 -02048"},
      {{"counts 1 2", "end cr"}, "Q", "000001 000002\r"},
      {{"counts 1 2", "end crlf"}, "Q", "000001 000002\r\n"},
      {{"end crlf", "end none"}, "Q", "000000 000000"},
      {{"echo on"}, "R1\t2\r", "R1\t2\rR"},
      {{"echo on", "echo off"}, "R1\t2\r", "R"},
      {{"sep 2c"}, "Q", "000000,000000"},
      {{"queue 5 -6"}, "Q", "000005 -00006"},
      {{"raw 30 31 00 ff"}, "Q", std::string("01\0\xff", 4)},
      {{"raw"}, "Q", ""},
      {{"silent on"}, "Q", ""},
      {{"silent on", "silent off"}, "Q", "000000 000000"},
      {{"init r"}, "R1\t2\r", "r"},
      {{"init N"}, "R1\t2\r", "N"},
      {{"init none"}, "R1\t2\r", ""},
      {{"init more"}, "R1\t2\r", "R\r\n"},
      {{"init more 4f 4b"}, "R1\t2\r", "ROK"},
      {{"init R"}, "R1\t2\r", "R"},
      {{"gap 0"}, "Q", "000000 000000"},
      {{"delay 0"}, "Q", "000000 000000"},
      {{"pace on"}, "Q", "000000 000000"},
      {{"counts 7 7", "end cr", "reset"}, "Q", "000000 000000"},
  };
  for (const auto& c : cases) {
    for (const auto& line : c.lines) EXPECT_EQ(Run(line), "ok") << line;
    // An empty expected reply tells Ask to give up after 150 ms instead of a second.
    EXPECT_EQ(Ask(c.command, c.reply.empty()), c.reply) << c.lines.back();
    // Keeps the rows independent; without it, "silent on" would mute every row after it.
    EXPECT_EQ(Run("reset"), "ok");
  }
}

// The first answer shows the counts as set, and the step shows from the second one on: 10 + 1 and
// 10 - 1.
TEST_F(Control, StepAdvancesTheCounts) {
  Run("counts 10 10");
  Run("step 1 -1");
  EXPECT_EQ(Ask(), "000010 000010");
  EXPECT_EQ(Ask(), "000011 000009");
}

TEST_F(Control, RecordsComeBackAsHexAndStats) {
  EXPECT_EQ(Run("received"), "ok");
  EXPECT_EQ(Run("stats"), "ok queries=0 inits=0 interleaved=0");
  // The replies are dropped, but reading them matters: it makes sure the box has handled each
  // command before the records are compared, and that the second is sent after the first answer is
  // out, so interleaved stays 0.
  Ask("zQ");
  Ask("R5\t-5\r");
  EXPECT_EQ(Run("received"), "ok " + hex::Encode("zQR5\t-5\r"));
  // Each command is a hex word of its own, 51 being Q. The stray z is missing here, while
  // "received" gives all bytes as one run.
  EXPECT_EQ(Run("commands"), "ok 51 " + hex::Encode("R5\t-5\r"));
  EXPECT_EQ(Run("stats"), "ok queries=1 inits=1 interleaved=0");
  EXPECT_EQ(Run("clear"), "ok");
  EXPECT_EQ(Run("received"), "ok");
  EXPECT_EQ(Run("stats"), "ok queries=0 inits=0 interleaved=0");
}

TEST_F(Control, PathFollowsTheDevice) {
  EXPECT_EQ(Run("path"), "ok " + box.devicePath());
  EXPECT_EQ(Run("disappear"), "ok");
  // With the device gone the reply is a bare "ok" with no path after it.
  EXPECT_EQ(Run("path"), "ok");
  EXPECT_EQ(Run("reappear"), "ok");
  // Asks the box again instead of keeping the earlier path, as a new pseudo-terminal may get
  // another name.
  EXPECT_EQ(Run("path"), "ok " + box.devicePath());
}

// Execute only reports the wish to quit; ending the server is up to its caller. The last check
// shows that a line end left on the command is ignored.
TEST_F(Control, QuitIsReported) {
  EXPECT_FALSE(controller.Execute("stats").quit);
  EXPECT_TRUE(controller.Execute("quit").quit);
  EXPECT_EQ(controller.Execute("quit\r\n").line, "ok");
}

TEST(ControlPacing, ResetComesBackToThePacingTheProgramStartedWith) {
  Box box;
  // The true is the pacing to come back to; the Control fixture passes false, so its resets turn
  // pacing off.
  Controller controller(box, true);
  SlavePort port(box.devicePath());
  EXPECT_EQ(controller.Execute("reset").line, "ok");
  const auto start = std::chrono::steady_clock::now();
  port.Send("Q");
  EXPECT_EQ(port.ReadCount(13), "000000 000000");
  // At 1.041667 ms a byte, 13 bytes take at least 13.5 ms, where an unpaced answer has no such
  // spacing. The query's own byte time comes on top and is left out of this bound.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 13 * kByteTime);
}

// A box served on a control port in this process.
class ControlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run blocks until the server is stopped, so it needs its own thread while the test acts as
    // the client.
    serving = std::thread([this] { server.Run(); });
  }
  void TearDown() override {
    // Stop has to come first, or join would wait for a Run that does not end. The join is needed
    // as well, since destroying a thread that is still joinable terminates the program.
    server.Stop();
    serving.join();
  }

  // Each member is built on the one before it, and destruction runs the other way, so the server
  // goes before the controller and the box it works on.
  Box box;
  Controller controller{box, false};
  ControlServer server{controller};
  std::thread serving;
};

// What one client sets, the other sees: there is one box behind all connections, and both stay
// open throughout the test.
TEST_F(ControlServerTest, ClientsAtOnceSteerTheSameBox) {
  Client first("127.0.0.1", server.port());
  Client second("localhost", server.port());
  first.SetCounts(1024, -2048);
  EXPECT_EQ(second.DevicePath(), box.devicePath());

  SlavePort port(second.DevicePath());
  // The x is no command and gets no answer, yet it is recorded, so Received has one byte more than
  // the query.
  port.Send("xQ");
  EXPECT_EQ(port.ReadCount(13), "001024 -02048");
  EXPECT_EQ(second.Received(), "xQ");
  const Stats stats = first.GetStats();
  EXPECT_EQ(stats.queries, 1u);
  EXPECT_EQ(stats.inits, 0u);
  EXPECT_FALSE(stats.interleaved);

  // A zero byte and a line end inside the answer must pass through a protocol made of lines
  // without cutting its command short.
  second.QueueRaw(std::string("\0\r\n", 3));
  port.Send("Q");
  EXPECT_EQ(port.ReadCount(3), std::string("\0\r\n", 3));
  first.Clear();
  EXPECT_EQ(second.Received(), "");
  second.Reset();
  EXPECT_EQ(first.GetStats().queries, 0u);
}

// An "err" reply becomes an exception in the client, but it has been read in full. The stats
// command then gets its own reply and not a leftover one.
TEST_F(ControlServerTest, ErrorRepliesThrowAndTheConnectionStaysUsable) {
  Client client("127.0.0.1", server.port());
  EXPECT_THROW(client.Command("bogus"), std::runtime_error);
  EXPECT_THROW(client.Command("counts 1"), std::runtime_error);
  EXPECT_EQ(client.Command("stats"), "ok queries=0 inits=0 interleaved=0");
}

// Each client disconnects at the end of its round. The counts stay with the box, so the last round
// decides the answer: 3 and -3.
TEST_F(ControlServerTest, ClientsOneAfterAnother) {
  for (int i = 1; i <= 3; ++i) {
    Client client("127.0.0.1", server.port());
    client.SetCounts(i, -i);
  }
  SlavePort port(box.devicePath());
  port.Send("Q");
  EXPECT_EQ(port.ReadCount(13), "000003 -00003");
}

TEST_F(ControlServerTest, LinesAreTakenHoweverTheyArriveInPieces) {
  // A bare socket is used here because the test needs to choose where the pieces of a line are
  // split.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server.port());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Two lines in one piece, then one line in two pieces, one with a CR before its end.
  for (const char* piece : {"counts 4 4\nstats\n", "pa", "th\r\n"}) {
    ASSERT_GT(send(fd, piece, std::strlen(piece), 0), 0);
    // TCP keeps no boundaries between sends, so the pause gives the server time to read each piece
    // before the next one arrives.
    std::this_thread::sleep_for(milliseconds(20));
  }
  std::string replies;
  // Three lines give three replies in the order sent. "path" is complete only when its second
  // piece brings the line end, and the CR before that is dropped.
  const std::string expected =
      "ok\nok queries=0 inits=0 interleaved=0\nok " + box.devicePath() + "\n";
  char buffer[256];
  // The replies may come in pieces too, so it reads until the expected length is there; a closed
  // or failed connection ends the test instead of looping.
  while (replies.size() < expected.size()) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    replies.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  EXPECT_EQ(replies, expected);
}

TEST_F(ControlServerTest, QuitEndsTheServerAndBreaksOtherConnections) {
  Client quitter("127.0.0.1", server.port());
  Client other("127.0.0.1", server.port());
  // A full exchange first, so this connection is known to be served before the other client quits.
  EXPECT_EQ(other.Command("stats").substr(0, 2), "ok");
  EXPECT_EQ(quitter.Command("quit"), "ok");
  // Waits for Run to return by itself, with no call to Stop, which shows that the quit command
  // ended it.
  serving.join();
  serving = std::thread([] {});  // TearDown joins it
  EXPECT_THROW(other.Command("stats"), std::runtime_error);
}

TEST(ClientConnect, RefusedPortThrows) {
  // A port that was listening a moment ago and is now closed.
  std::uint16_t port = 0;
  {
    // The server listens from its construction on, without Run, and leaving this block closes the
    // port again.
    Box box;
    Controller controller(box, false);
    ControlServer server(controller);
    port = server.port();
  }
  EXPECT_THROW(Client("127.0.0.1", port), std::runtime_error);
}

}  // namespace
}  // namespace boxsim
