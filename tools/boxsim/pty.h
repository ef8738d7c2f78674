// A pseudo-terminal pair standing for the box's serial line, and the link that names it.
#pragma once

#include <string>

namespace boxsim {

// The master side, raw and non-blocking. The box keeps a descriptor of the slave side open
// too, so the line stays up while no program has it open; other programs open the slave with
// O_NOCTTY. Closing the pair hangs up the line: the slave's readers see the end of it.
class Pty {
 public:
  // Opens a new pair with both sides raw; throws std::system_error on failure.
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  // Bytes sent to the slave side that no one has read yet; a hang-up would lose them.
  int Unread() const;

 private:
  int master_ = -1;
  int keeper_ = -1;  // the box's own descriptor of the slave side
  std::string slavePath_;
};

// Makes `link` a symbolic link to `target`, replacing whatever was at `link` in one step.
void PointLink(const std::string& link, const std::string& target);
// Removes the symbolic link `link` if there is one.
void RemoveLink(const std::string& link);

}  // namespace boxsim
