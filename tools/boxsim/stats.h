// The counters the box keeps of its exchanges; shared by the box and its control client.
#pragma once

#include <cstdint>

namespace boxsim {

struct Stats {
  std::uint64_t queries = 0;  // position queries answered
  std::uint64_t inits = 0;    // resolution commands answered
  bool interleaved = false;   // a command once arrived while an answer was still going out
};

}  // namespace boxsim
