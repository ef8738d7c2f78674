/*
 * Times serial port operations one call at a time and prints the figures as rows of a Markdown
 * table. Each operation passes through the same sequence of box timings, set by a callback from
 * the caller, and its sorted times are then read at two percentiles. Both operations share one
 * serial link, and the reduction is timed last, without the port.
 */
#include "operation_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/fpu.h"
#include "plugin/encoder_device.h"
#include "serial/COMM_tavinel.h"
#include "serial/exchanges.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// `runs` must not be negative, since the cast would turn it into a huge size to reserve; zero
// gives an empty vector, which Percentile cannot take.
std::vector<double> TimeOperations(const Operation& operation, int runs) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    bool ok = operation();
    // The clock is read before the result is tested or the time stored, so neither is counted.
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!ok) {
      std::fprintf(stderr, "operation %d got no answer\n", i);
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return times;
}

double Percentile(const std::vector<double>& sorted, double p) {
  // The cast drops the fraction and nothing is interpolated: for 200 times, p = 0.9 gives 0.9 ×
  // 199 = 179.1, so index 179. Needs a non-empty vector and p from 0 to 1.
  return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

namespace {

// Prints the unpaced and the two paced rows of one operation.
void TimeEveryWay(const std::string& build, const std::string& operationName,
                  const Operation& operation, const std::function<void(BoxTiming)>& setBox) {
  setBox(BoxTiming::kUnpaced);
  // These times are thrown away, but a failure here still ends the program.
  TimeOperations(operation, 20);  // warm-up
  auto unpaced = TimeOperations(operation, 1000);
  std::printf("| %s | %s | unpaced, 1000 runs | %.3f ms | %.3f ms | |\n", build.c_str(),
              operationName.c_str(), Percentile(unpaced, 0.5), Percentile(unpaced, 0.9));
  const struct {
    BoxTiming timing;
    const char* name;
    double wireMs;
  } paced[] = {
      {BoxTiming::kPaced, "9600 baud, 200 runs", kWireMs},
      {BoxTiming::kPacedWithCr, "9600 baud, CR after each answer, 200 runs", kWireWithCrMs},
  };
  for (const auto& p : paced) {
    setBox(p.timing);
    auto times = TimeOperations(operation, 200);
    const double median = Percentile(times, 0.5);
    // The last figure divides the median by the wire time: against 14 bytes, 14.58 ms, a median of
    // 29.17 ms prints as about 2.000.
    std::printf("| %s | %s | %s | %.3f ms | %.3f ms | %.3f (of %.2f ms) |\n", build.c_str(),
                operationName.c_str(), p.name, median, Percentile(times, 0.9), median / p.wireMs,
                p.wireMs);
  }
  setBox(BoxTiming::kUnpaced);
}

// Nanoseconds of one reduction of two counts, the pole fold included, over many runs.
double ReductionNanoseconds() {
  plugin::LiveSettings settings{8192, 8192, false, false, true};
  auto reference = plugin::CalibrationFrom(1.0, 1.5, plugin::Counts{0, 0}, settings, 0.0L);
  constexpr int kRuns = 2'000'000;
  double sink = 0;
  auto start = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    // Dereferencing without a test relies on non-zero resolutions and a finite correction, for
    // which Reduce gives a position.
    auto position = plugin::Reduce(plugin::Counts{static_cast<double>(i % 8192), -256.0},
                                   *reference, settings, 0.25);
    sink += position->CurrentAlpha;
  }
  double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kRuns;
  if (sink == 42.0) std::puts("");  // keeps the loop from being optimised away
  return ns;
}

}  // namespace

// Kept apart from RunAndPrint so that a caller can print rows alone; its six columns must match
// those rows.
void PrintTableHeader() {
  std::printf("| build | operation | box | median | p90 | paced / wire time |\n");
  std::printf("|---|---|---|---|---|---|\n");
}

void RunAndPrint(const std::string& build, const std::function<void(BoxTiming)>& setBox) {
  platform::fpu::ExportFpuGuard guard;
  serial::SerialLink link;
  link.SetComPort(1);
  TimeEveryWay(build, "position query", [&link] {
    serial::WireText answer;
    // Built inside the lambda, so that every timed run includes taking and releasing the port.
    serial::PortReservation reservation(link, serial::PortWait::WithMessages);
    if (reservation.PortOpened()) serial::QueryEncoders(reservation.ComHandle(), answer);
    // An unopened port leaves the answer empty, so this gives false and TimeOperations exits.
    return answer.size() == serial::kEncoderAnswerLength;
  }, setBox);

  plugin::EncoderDevice device(link);
  device.SetSettings(plugin::LiveSettings{8192, 8192, false, false, true});
  TimeEveryWay(build, "position check", [&device] { return device.Check(); }, setBox);

  std::printf("| %s | reduction alone | | %.1f ns | | |\n", build.c_str(), ReductionNanoseconds());
  std::fflush(stdout);
}

}  // namespace bench
