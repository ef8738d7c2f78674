// Serves the control protocol on a TCP port of 127.0.0.1, to any number of clients at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

#include "control.h"

namespace boxsim {

class ControlServer {
 public:
  // Listens on 127.0.0.1 at a port the system picks; throws std::system_error on failure.
  explicit ControlServer(Controller& controller);
  // Closes the port and every connection; Run() must have returned.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Serves clients until Stop() or a "quit" command, then closes every connection.
  void Run();
  // Makes Run() return; safe to call from a signal handler.
  void Stop();

 private:
  // One client's connection, served on its own thread.
  struct Connection {
    int fd;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  // Answers the command lines of one connection until it closes or the server stops.
  void Serve(Connection& connection);
  // Joins the threads of connections that have closed.
  void Reap();

  Controller& controller_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::mutex mutex_;
  std::list<Connection> connections_;
};

}  // namespace boxsim
