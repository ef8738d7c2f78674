// A client of the boxsim program's control port, for Linux and for Windows programs
// (Winsock when _WIN32 is defined). Needs only this file, box_client.cpp, hex.h and stats.h.
#pragma once

#include <cstdint>
#include <string>

#include "stats.h"

namespace boxsim {

class Client {
 public:
  // Connects to the control port; throws std::runtime_error when it cannot.
  Client(const std::string& host, std::uint16_t port);
  // Connects to the "HOST:PORT" in the environment variable TAVINEL_BOX_CONTROL.
  static Client FromEnvironment();
  ~Client();
  Client(Client&& other) noexcept;
  Client& operator=(Client&& other) noexcept;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends one command line and gives the reply line ("ok ..."), without its end. Throws
  // std::runtime_error on an "err" reply or a broken connection.
  std::string Command(const std::string& line);

  // Every byte the box has received, in order.
  std::string Received();
  // Forgets what the box has recorded.
  void Clear();
  // Brings the box back to its starting state.
  void Reset();
  // The box's counters.
  Stats GetStats();
  // The device the box answers on; "" while it is gone.
  std::string DevicePath();
  // Sets the counts the box answers.
  void SetCounts(std::int64_t ra, std::int64_t dec);
  // Queues exact bytes as the answer to one query.
  void QueueRaw(const std::string& bytes);

 private:
  // The value after "ok " of the reply to `line`.
  std::string Value(const std::string& line);
  // Closes the connection, if any.
  void Close();

  std::intptr_t socket_ = -1;
  std::string pending_;  // bytes received after the last reply line
};

}  // namespace boxsim
