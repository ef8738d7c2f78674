#include "operation_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "serial/exchanges.h"

namespace bench {

std::vector<double> TimeOperations(serial::SerialLink& link, int runs) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    serial::WireText answer;
    auto start = Clock::now();
    {
      serial::PortReservation reservation(link, serial::PortWait::WithMessages);
      if (reservation.PortOpened()) serial::QueryEncoders(reservation.ComHandle(), answer);
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (answer.size() != serial::EncoderAnswerLength) {
      std::fprintf(stderr, "operation %d got no answer\n", i);
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return times;
}

double Percentile(const std::vector<double>& sorted, double p) {
  return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

void RunAndPrint(const std::string& build, const std::function<void(bool)>& setPaced) {
  serial::SerialLink link;
  link.SetComPort(1);
  setPaced(false);
  TimeOperations(link, 20);  // warm-up
  auto unpaced = TimeOperations(link, 1000);
  std::printf("%s, unpaced, 1000 operations: median %.3f ms, p90 %.3f ms\n", build.c_str(),
              Percentile(unpaced, 0.5), Percentile(unpaced, 0.9));
  setPaced(true);
  auto paced = TimeOperations(link, 200);
  double median = Percentile(paced, 0.5);
  std::printf("%s, paced at 9600 baud, 200 operations: median %.3f ms, p90 %.3f ms, "
              "ratio to the %.2f ms wire time %.3f\n",
              build.c_str(), median, Percentile(paced, 0.9), kWireMs, median / kWireMs);
  setPaced(false);
}

}  // namespace bench
