// The control protocol of the boxsim program: one command per line, one reply line each,
// "ok ..." or "err ...". Each command turns one knob of a Box.
#pragma once

#include <string>
#include <string_view>

#include "boxsim.h"

namespace boxsim {

class Controller {
 public:
  // Commands act on `box`; "reset" comes back to pacing `pacedByDefault`.
  Controller(Box& box, bool pacedByDefault) : box_(box), pacedByDefault_(pacedByDefault) {}

  // What one command line gives: the reply line, without its end, and whether it said "quit".
  struct Reply {
    std::string line;
    bool quit = false;
  };
  // Carries out one command line; safe to call from several threads at once.
  Reply Execute(std::string_view line);

  Box& box() { return box_; }
  bool pacedByDefault() const { return pacedByDefault_; }

 private:
  Box& box_;
  const bool pacedByDefault_;
};

}  // namespace boxsim
