// boxsim: the simulated encoder box as a program, steered over a TCP control port.
//   boxsim [--link PATH] [--control-file FILE] [--pace] [--end none|cr|crlf] [--counts RA DEC]
//          [--step DRA DDEC]
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "boxsim.h"
#include "control.h"
#include "control_server.h"

namespace {

// The command line.
struct Options {
  std::string link;
  std::string controlFile;
  bool pace = false;
  std::string lineEnd = boxsim::kNoLineEnd;  // after each count answer
  std::int64_t ra = 0, dec = 0;    // the counts it starts with
  std::int64_t dRa = 0, dDec = 0;  // added after each query: a slew
};

// The server that a signal stops.
boxsim::ControlServer* g_server = nullptr;

// Stops the server on SIGTERM and SIGINT.
extern "C" void OnSignal(int) {
  if (g_server != nullptr) g_server->Stop();
}

// Prints how to call the program.
void Usage(std::FILE* to) {
  std::fputs(
      "usage: boxsim [--link PATH] [--control-file FILE] [--pace] [--end none|cr|crlf]"
      " [--counts RA DEC] [--step DRA DDEC]\n",
      to);
}

// Reads the command line; false when it is wrong.
bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pace") {
      options.pace = true;
    } else if (arg == "--end" && i + 1 < argc) {
      auto lineEnd = boxsim::LineEndNamed(argv[++i]);
      if (!lineEnd) return false;
      options.lineEnd = *lineEnd;
    } else if ((arg == "--link" || arg == "--control-file") && i + 1 < argc) {
      (arg == "--link" ? options.link : options.controlFile) = argv[++i];
    } else if ((arg == "--counts" || arg == "--step") && i + 2 < argc) {
      char* end1 = nullptr;
      char* end2 = nullptr;
      std::int64_t a = std::strtoll(argv[i + 1], &end1, 10);
      std::int64_t b = std::strtoll(argv[i + 2], &end2, 10);
      if (*end1 != '\0' || *end2 != '\0') return false;
      (arg == "--counts" ? options.ra : options.dRa) = a;
      (arg == "--counts" ? options.dec : options.dDec) = b;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Writes the port number to `path` through a temporary file, so readers never see half of it.
bool WriteControlFile(const std::string& path, std::uint16_t port) {
  const std::string temporary = path + ".tmp." + std::to_string(getpid());
  {
    std::ofstream file(temporary);
    file << port << '\n';
    if (!file.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    Usage(stderr);
    return 2;
  }
  try {
    boxsim::Box box(options.link);
    box.SetPaced(options.pace);
    box.SetLineEnd(options.lineEnd);
    box.SetCounts(options.ra, options.dec);
    box.SetStep(options.dRa, options.dDec);
    boxsim::Controller controller(box, options.pace);
    boxsim::ControlServer server(controller);

    g_server = &server;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (!options.controlFile.empty() && !WriteControlFile(options.controlFile, server.port())) {
      std::fprintf(stderr, "boxsim: cannot write %s\n", options.controlFile.c_str());
      return 1;
    }
    std::printf("boxsim: device %s, control port %u\n", box.devicePath().c_str(),
                static_cast<unsigned>(server.port()));
    std::fflush(stdout);

    server.Run();
    g_server = nullptr;
    if (!options.controlFile.empty()) std::remove(options.controlFile.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "boxsim: %s\n", error.what());
    return 1;
  }
  return 0;
}
