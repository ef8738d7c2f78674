// Splits the bytes the box receives into commands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace boxsim {

// Longest resolution command kept; a longer one without its CR is dropped.
inline constexpr std::size_t kMaxResolutionLength = 64;

// A command taken from the byte stream, with its bytes as received.
struct Command {
  enum class Kind { kQuery, kResolution };
  Kind kind;
  std::string text;  // "Q", or "R...\r"
};

// "Q" alone is a query; "R" opens a resolution command that a CR closes. Any other byte
// outside a resolution command is ignored.
class Framer {
 public:
  // Takes one byte; gives the command it completes, if any.
  std::optional<Command> Push(char byte);
  // Forgets a command in progress.
  void Reset();

 private:
  std::string partial_;  // the resolution command so far, empty when none is open
};

}  // namespace boxsim
