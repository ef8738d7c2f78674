// Splitting the received bytes into commands.
#include "framer.h"

#include <gtest/gtest.h>

#include <vector>

namespace boxsim {
namespace {

// The commands the framer takes from `stream`.
std::vector<std::string> Frame(const std::string& stream) {
  // Each stream gets a new framer, so an unfinished command cannot leak into the next case.
  Framer framer;
  std::vector<std::string> commands;
  for (const char c : stream) {
    if (auto command = framer.Push(c)) {
      // The kind must agree with the text both ways: a query is exactly "Q", and whatever else
      // comes out is not a query.
      EXPECT_EQ(command->kind == Command::Kind::kQuery, command->text == "Q");
      commands.push_back(command->text);
    }
  }
  return commands;
}

TEST(Framer, SplitsQueriesAndResolutionCommands) {
  // The limit is 64 bytes with the CR: 1 + 62 + 1 just fits. With 63 digits the 64th byte is not a
  // CR, so the command is dropped; the CR that follows is then a lone one, and the Q after it
  // counts again.
  const std::string longest = "R" + std::string(62, '1') + "\r";  // 64 bytes with its CR
  const std::string tooLong = "R" + std::string(63, '1');         // 64 bytes and no CR yet
  const struct {
    const char* name;
    std::string stream;
    std::vector<std::string> commands;
  } cases[] = {
      {"one query", "Q", {"Q"}},
      {"queries back to back", "QQQ", {"Q", "Q", "Q"}},
      {"resolution command", "R4096\t-8192\r", {"R4096\t-8192\r"}},
      {"other bytes ignored", std::string("xq\r\n\0Q!", 7), {"Q"}},
      {"resolution then query", "R1\t2\rQ", {"R1\t2\r", "Q"}},
      {"Q inside a resolution command is part of it", "R1Q\t2\r", {"R1Q\t2\r"}},
      {"R inside a resolution command is part of it", "R1R\t2\r", {"R1R\t2\r"}},
      {"lone CR is ignored", "\rQ", {"Q"}},
      {"unfinished command gives nothing", "R12\t3", {}},
      {"longest command kept", longest, {longest}},
      {"too long command dropped, framing starts again", tooLong + "\rQ", {"Q"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Frame(c.stream), c.commands) << c.name;
}

TEST(Framer, ResetForgetsAnOpenCommand) {
  Framer framer;
  for (const char c : std::string("R12\t")) EXPECT_FALSE(framer.Push(c));
  framer.Reset();
  // Without the reset this CR would complete "R12\t" and give a command.
  EXPECT_FALSE(framer.Push('\r'));
  const auto query = framer.Push('Q');
  // The ASSERT stops the test before an empty result is dereferenced below.
  ASSERT_TRUE(query);
  EXPECT_EQ(query->text, "Q");
}

}  // namespace
}  // namespace boxsim
