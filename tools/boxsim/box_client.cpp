/*
 * Talks to a control port over TCP, one request line out and one reply line back. Command does the
 * whole exchange; the other calls build a line for it and read the text that follows "ok".
 * pending_ keeps what arrived beyond a reply's newline for the next call, and a socket_ of -1
 * means there is no connection. Nothing here locks, so calls on one Client must not overlap.
 */
#include "box_client.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "hex.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace boxsim {

namespace {

#ifdef _WIN32
using NativeSocket = SOCKET;
const NativeSocket kNoSocket = INVALID_SOCKET;

// Starts Winsock for one client and stops it with the client.
struct WinsockUse {
  WinsockUse() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("boxsim: no Winsock");
  }
  ~WinsockUse() { WSACleanup(); }
};

// Closes a socket.
void CloseSocket(NativeSocket s) {
  closesocket(s);
}

// Sends up to `size` bytes.
long SendSome(NativeSocket s, const char* data, std::size_t size) {
  return send(s, data, static_cast<int>(size), 0);
}

// Receives up to `size` bytes.
long ReceiveSome(NativeSocket s, char* data, std::size_t size) {
  return recv(s, data, static_cast<int>(size), 0);
}
#else
using NativeSocket = int;
const NativeSocket kNoSocket = -1;

// Nothing to start on POSIX systems.
struct WinsockUse {};

// Closes a socket.
void CloseSocket(NativeSocket s) {
  close(s);
}

// Sends up to `size` bytes, with no SIGPIPE on a closed connection.
long SendSome(NativeSocket s, const char* data, std::size_t size) {
  return static_cast<long>(send(s, data, size, MSG_NOSIGNAL));
}

// Receives up to `size` bytes.
long ReceiveSome(NativeSocket s, char* data, std::size_t size) {
  return static_cast<long>(recv(s, data, size, 0));
}
#endif

// The native socket a client holds.
NativeSocket Native(std::intptr_t s) {
  // The class stores the socket as an integer of pointer size, which holds either platform's type
  // and keeps socket headers out of box_client.h.
  return static_cast<NativeSocket>(s);
}

// Opens a TCP connection to host:port; kNoSocket when none can be made.
NativeSocket Connect(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  // Only IPv4 addresses are looked up.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return kNoSocket;
  }
  NativeSocket s = kNoSocket;
  for (addrinfo* a = found; a != nullptr && s == kNoSocket; a = a->ai_next) {
    s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == kNoSocket) continue;
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      CloseSocket(s);
      // Putting kNoSocket back lets the loop try the next address; the first successful connection
      // ends it.
      s = kNoSocket;
    }
  }
  freeaddrinfo(found);
  return s;
}

// The unsigned number after "key=" in a stats reply.
std::uint64_t Field(const std::string& reply, const std::string& key) {
  const std::size_t at = reply.find(key + "=");
  if (at == std::string::npos) throw std::runtime_error("boxsim: no " + key + " in " + reply);
  // The parse starts just after the equals sign and stops at the first character that is not a
  // digit, so "queries=12 " gives 12.
  return std::strtoull(reply.c_str() + at + key.size() + 1, nullptr, 10);
}

}  // namespace

Client::Client(const std::string& host, std::uint16_t port) {
  // Being static, this starts Winsock with the first Client and keeps it up until the program
  // exits, whichever clients come and go. If the start fails and throws, the next Client tries
  // again.
  [[maybe_unused]] static WinsockUse winsock;
  const NativeSocket s = Connect(host, port);
  if (s == kNoSocket) {
    throw std::runtime_error("boxsim: cannot connect to " + host + ":" + std::to_string(port));
  }
  socket_ = static_cast<std::intptr_t>(s);
}

Client Client::FromEnvironment() {
  const char* value = std::getenv("TAVINEL_BOX_CONTROL");
  if (value == nullptr) throw std::runtime_error("boxsim: TAVINEL_BOX_CONTROL is not set");
  const std::string text = value;
  const std::size_t colon = text.rfind(':');
  char* end = nullptr;
  const unsigned long port =
      colon == std::string::npos ? 0 : std::strtoul(text.c_str() + colon + 1, &end, 10);
  // The order of the tests matters: without a colon, end is still null, but port is 0 and the
  // check stops before reading it. The last test rejects trailing text such as "7000x".
  if (port == 0 || port > 65535 || *end != '\0') {
    throw std::runtime_error("boxsim: TAVINEL_BOX_CONTROL is not HOST:PORT: " + text);
  }
  return Client(text.substr(0, colon), static_cast<std::uint16_t>(port));
}

Client::~Client() {
  Close();
}

// The source is left with -1, so its destructor closes nothing and the socket has one owner.
Client::Client(Client&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), pending_(std::move(other.pending_)) {}

Client& Client::operator=(Client&& other) noexcept {
  // Without this test, assigning a client to itself would close its own connection.
  if (this != &other) {
    Close();
    socket_ = std::exchange(other.socket_, -1);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

void Client::Close() {
  if (socket_ != -1) CloseSocket(Native(socket_));
  // Marking the socket as gone makes a second Close do nothing.
  socket_ = -1;
}

std::string Client::Command(const std::string& line) {
  if (socket_ == -1) throw std::runtime_error("boxsim: not connected");
  const std::string request = line + "\n";
  std::size_t sent = 0;
  // One send may take only part of the request, so the rest is sent until none is left.
  while (sent < request.size()) {
    const long n = SendSome(Native(socket_), request.data() + sent, request.size() - sent);
    if (n <= 0) throw std::runtime_error("boxsim: connection broken sending " + line);
    sent += static_cast<std::size_t>(n);
  }
  std::size_t end;
  // pending_ is searched before anything is received, since an earlier read may already have
  // brought this reply.
  while ((end = pending_.find('\n')) == std::string::npos) {
    char buffer[4096];
    const long n = ReceiveSome(Native(socket_), buffer, sizeof buffer);
    if (n <= 0) throw std::runtime_error("boxsim: connection broken waiting for " + line);
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  std::string reply = pending_.substr(0, end);
  // The newline is removed along with the reply: "ok 5\nok" yields "ok 5" and leaves "ok" for the
  // next call. This comes before the check below, so an error reply is used up and the connection
  // stays in step.
  pending_.erase(0, end + 1);
  if (reply.rfind("ok", 0) != 0) throw std::runtime_error("boxsim: " + line + ": " + reply);
  return reply;
}

std::string Client::Value(const std::string& line) {
  const std::string reply = Command(line);
  // The value starts after the three characters "ok ". A bare "ok" has only two, and substr(3)
  // would throw on it, so it gives an empty string.
  return reply.size() > 3 ? reply.substr(3) : std::string();
}

std::string Client::Received() {
  // Received bytes may include newlines, which would break a reply line, so they travel as hex.
  const auto bytes = hex::Decode(Value("received"));
  if (!bytes) throw std::runtime_error("boxsim: bad hex in the received reply");
  return *bytes;
}

void Client::Clear() {
  Command("clear");
}

void Client::Reset() {
  Command("reset");
}

Stats Client::GetStats() {
  const std::string reply = Command("stats");
  Stats stats;
  stats.queries = Field(reply, "queries");
  stats.inits = Field(reply, "inits");
  stats.interleaved = Field(reply, "interleaved") != 0;
  return stats;
}

std::string Client::DevicePath() {
  return Value("path");
}

void Client::SetCounts(std::int64_t ra, std::int64_t dec) {
  Command("counts " + std::to_string(ra) + " " + std::to_string(dec));
}

void Client::QueueRaw(const std::string& bytes) {
  // Hex also keeps newlines and spaces in the bytes from splitting the command.
  Command("raw " + hex::Encode(bytes));
}

}  // namespace boxsim
