// The simulated device behind platform/comm.h (see comm_standin.h). Reads follow the Win32
// time-outs: bytes already received come at once; then the read waits for the rest until the
// total time-out (multiplier × size + constant, none when both are 0) has passed since the call,
// or the interval time-out has passed since the last byte once one has come.
#include "tests/fuzz/comm_standin.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>

namespace fuzz::comm_standin {
namespace {

namespace comm = platform::comm;

struct Arrival {
  std::uint64_t at;
  char byte;
};

struct Device {
  comm::CommTimeouts timeouts{};
};

struct State {
  std::uint64_t now = 0;
  std::deque<Response> responses;
  std::deque<Arrival> line;  // bytes sent by the box, in order of arrival
  std::map<comm::Handle, Device> handles;
  comm::Handle nextHandle = 100;
  Faults faults;
  Record record;
};

State state;

void Misuse(const char* what, comm::Handle handle) {
  state.record.misuse += std::string(what) + " on handle " + std::to_string(handle) + "; ";
}

Device* Open(comm::Handle handle, const char* what) {
  auto it = state.handles.find(handle);
  if (it == state.handles.end()) {
    Misuse(what, handle);
    return nullptr;
  }
  return &it->second;
}

// The next command's response goes on the line, timed from now.
void Answer() {
  if (state.responses.empty()) return;
  std::uint64_t at = state.now;
  for (const Chunk& chunk : state.responses.front()) {
    at += chunk.gapMs;
    for (char c : chunk.bytes) state.line.push_back({at, c});
  }
  state.responses.pop_front();
}

}  // namespace

void Reset(std::vector<Response> responses) {
  state = State{};
  state.responses.assign(responses.begin(), responses.end());
}

void SetFaults(const Faults& faults) {
  state.faults = faults;
}
const Record& Recorded() {
  state.record.openHandles = state.handles.size();
  return state.record;
}
std::uint64_t NowMs() {
  return state.now;
}
void Advance(std::uint64_t ms) {
  state.now += ms;
}

}  // namespace fuzz::comm_standin

namespace platform::comm {

using fuzz::comm_standin::state;

Handle OpenDevice(const std::u16string& name) {
  state.record.opened.push_back(name);
  // Exclusive: a second open of the box fails as a Win32 sharing violation does.
  if (state.faults.openFails || !state.handles.empty()) return kInvalidHandle;
  Handle handle = state.nextHandle++;
  state.handles[handle] = {};
  return handle;
}

bool GetState(Handle handle, Dcb& dcb) {
  // Asking for the settings of a failed open is how a caller learns that it failed.
  if (state.handles.count(handle) == 0 || state.faults.getStateFails) return false;
  dcb.BaudRate = 1200;
  dcb.Flags = dcb_flags::kBinary | dcb_flags::kDtrControlEnable | dcb_flags::kRtsControlEnable;
  dcb.ByteSize = 7;
  dcb.Parity = kEvenParity;
  dcb.StopBits = kTwoStopBits;
  return true;
}

bool SetState(Handle handle, const Dcb& dcb) {
  if (fuzz::comm_standin::Open(handle, "SetState") == nullptr) return false;
  state.record.states.push_back(dcb);
  return !state.faults.setStateFails;
}

bool SetMask(Handle handle, std::uint32_t) {
  return fuzz::comm_standin::Open(handle, "SetMask") != nullptr;
}

bool SetTimeouts(Handle handle, const CommTimeouts& timeouts) {
  auto* device = fuzz::comm_standin::Open(handle, "SetTimeouts");
  if (device == nullptr) return false;
  device->timeouts = timeouts;
  state.record.timeouts.push_back(timeouts);
  return true;
}

bool PurgeReceive(Handle handle) {
  if (fuzz::comm_standin::Open(handle, "PurgeReceive") == nullptr) return false;
  while (!state.line.empty() && state.line.front().at <= state.now) state.line.pop_front();
  return true;
}

bool Flush(Handle handle) {
  if (fuzz::comm_standin::Open(handle, "Flush") == nullptr) return false;
  return !state.faults.flushFails;
}

bool Write(Handle handle, const void* data, std::uint32_t size, std::uint32_t& written) {
  written = 0;
  state.record.writes.emplace_back(static_cast<const char*>(data), size);
  if (fuzz::comm_standin::Open(handle, "Write") == nullptr) return false;
  if (state.faults.writeFails) return false;
  written = size;
  fuzz::comm_standin::Answer();
  return true;
}

bool Read(Handle handle, void* data, std::uint32_t size, std::uint32_t& read) {
  read = 0;
  auto* device = fuzz::comm_standin::Open(handle, "Read");
  state.record.reads.push_back({size, 0, {}});
  if (device == nullptr) return false;
  if (state.faults.readFails) return false;
  auto& call = state.record.reads.back();
  auto* bytes = static_cast<char*>(data);
  const CommTimeouts& t = device->timeouts;
  constexpr std::uint32_t kMax = 0xFFFFFFFFu;
  const std::uint64_t total =
      std::uint64_t{t.ReadTotalTimeoutMultiplier} * size + t.ReadTotalTimeoutConstant;
  const bool interval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != kMax;
  const bool immediate = t.ReadIntervalTimeout == kMax && total == 0;
  const std::uint64_t start = state.now;
  std::uint64_t lastByte = 0;
  while (read < size) {
    if (!state.line.empty() && state.line.front().at <= state.now) {
      bytes[read++] = state.line.front().byte;
      call.bytes.push_back(state.line.front().byte);
      state.line.pop_front();
      lastByte = state.now;
      continue;
    }
    if (immediate) break;
    std::optional<std::uint64_t> deadline;
    if (total != 0) deadline = start + total;
    if (interval && read > 0) {
      std::uint64_t next = lastByte + t.ReadIntervalTimeout;
      if (!deadline || next < *deadline) deadline = next;
    }
    if (state.line.empty()) {
      if (!deadline) {
        state.record.misuse += "a read without time-outs waits for ever; ";
        break;
      }
      state.now = std::max(state.now, *deadline);
      break;
    }
    std::uint64_t next = state.line.front().at;
    if (deadline && next >= *deadline) {
      state.now = std::max(state.now, *deadline);
      break;
    }
    state.now = next;
  }
  call.delivered = read;
  return true;
}

bool Close(Handle handle) {
  if (handle == kInvalidHandle) return false;
  if (state.handles.erase(handle) == 0) {
    fuzz::comm_standin::Misuse("Close", handle);
    return false;
  }
  return true;
}

}  // namespace platform::comm
