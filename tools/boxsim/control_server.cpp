/*
 * Accepts clients on a loopback port and gives each its own thread, which cuts the incoming bytes
 * into lines, passes them to the Controller and sends back the replies. Run and the client threads
 * poll a shared stop pipe beside their own socket, so one byte written there ends them all. A
 * finished thread only marks its connection as done; Run joins it when the next client arrives, or
 * the destructor does.
 */
#include "control_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace boxsim {

namespace {

// Longest command line taken; a longer one closes the connection.
constexpr std::size_t kMaxLine = 1 << 20;

// Throws the error in errno for `what`.
[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Sends all of `text`; false when the connection broke.
bool SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // May take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into an
    // error return instead of a SIGPIPE.
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ControlServer::ControlServer(Controller& controller) : controller_(controller) {
  int fds[2];
  if (pipe(fds) != 0) Fail("pipe");
  stopRead_ = fds[0];
  stopWrite_ = fds[1];
  // Keeps Stop() from blocking when the pipe is full.
  fcntl(stopWrite_, F_SETFL, O_NONBLOCK);
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) Fail("socket");
  fcntl(listener_, F_SETFD, FD_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
  if (listen(listener_, 16) != 0) Fail("listen");
  // Port 0 let the system choose, so the real number has to be read back after bind.
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Fail("getsockname");
  }
  port_ = ntohs(address.sin_port);
}

ControlServer::~ControlServer() {
  Stop();
  {
    std::lock_guard lock(mutex_);
    // Wakes a thread stuck in send() to a client that does not read, which the stop pipe cannot
    // reach; the join below would otherwise hang.
    for (auto& connection : connections_) shutdown(connection.fd, SHUT_RDWR);
  }
  for (auto& connection : connections_) {
    if (connection.thread.joinable()) connection.thread.join();
    close(connection.fd);
  }
  close(listener_);
  close(stopRead_);
  close(stopWrite_);
}

void ControlServer::Stop() {
  const char byte = 0;
  // The byte is never read, so the pipe stays readable for every poller. If the pipe is full, it
  // is readable already and the lost write does not matter.
  [[maybe_unused]] const ssize_t n = write(stopWrite_, &byte, 1);
}

void ControlServer::Run() {
  for (;;) {
    pollfd fds[2] = {{stopRead_, POLLIN, 0}, {listener_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    if (fds[1].revents & POLLIN) {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      // Called before the lock is taken, because Reap locks the same non-recursive mutex.
      Reap();
      std::lock_guard lock(mutex_);
      // A list keeps its elements in place, so the reference given to the thread stays valid while
      // others are added or erased.
      Connection& connection = connections_.emplace_back();
      connection.fd = fd;
      connection.thread = std::thread([this, &connection] { Serve(connection); });
    }
  }
}

void ControlServer::Reap() {
  std::lock_guard lock(mutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->done) {
      it->thread.join();
      // Closed only after the join, so the descriptor number cannot be reused while the thread
      // still holds it.
      close(it->fd);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void ControlServer::Serve(Connection& connection) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{stopRead_, POLLIN, 0}, {connection.fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    const ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    bool quit = false;
    bool broken = false;
    std::size_t end;
    while (!quit && !broken && (end = pending.find('\n')) != std::string::npos) {
      // One read may bring several lines or part of one: "clear\nqu" runs "clear" and keeps "qu"
      // for later. The view points into `pending`, so the line is erased only after Execute
      // returns.
      const auto reply = controller_.Execute(std::string_view(pending).substr(0, end));
      pending.erase(0, end + 1);
      broken = !SendAll(connection.fd, reply.line + "\n");
      quit = reply.quit;
    }
    if (quit) Stop();
    // Whole lines are gone by now, so the limit applies to the unfinished rest.
    if (quit || broken || pending.size() > kMaxLine) break;
  }
  shutdown(connection.fd, SHUT_RDWR);  // the client sees the end at once
  // Comes last, since Reap may close and erase the connection once this is set.
  connection.done = true;
}

}  // namespace boxsim
