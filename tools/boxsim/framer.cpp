/*
 * Keeps an open resolution command between calls, so it may arrive in pieces; a "Q" inside it is
 * just another byte.
 */
#include "framer.h"

namespace boxsim {

std::optional<Command> Framer::Push(char byte) {
  if (partial_.empty()) {
    if (byte == 'Q') return Command{Command::Kind::kQuery, "Q"};
    if (byte == 'R') partial_.push_back(byte);
    return std::nullopt;
  }
  partial_ += byte;
  if (byte == '\r') {
    Command done{Command::Kind::kResolution, std::move(partial_)};
    partial_.clear();
    return done;
  }
  // A CR as the 64th byte still completes the command; any other byte there drops it.
  if (partial_.size() >= kMaxResolutionLength) partial_.clear();
  return std::nullopt;
}

void Framer::Reset() {
  partial_.clear();
}

}  // namespace boxsim
