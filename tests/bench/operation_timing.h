// Timing of whole operations on the port, shared by the native and the Windows benchmarks.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

// How the simulated box answers while operations are timed.
enum class BoxTiming {
  kUnpaced,      // at once
  kPaced,        // at 9600 baud, the 13 bytes alone
  kPacedWithCr,  // at 9600 baud, each answer ended with a CR, as real boxes send
};

// Milliseconds of `bytes` bytes of 10 bits at 9600 baud.
constexpr double WireMs(int bytes) { return bytes * 10.0 / 9600.0 * 1000.0; }
// Wire time of one exchange: the query and the 13-byte answer; with a box that ends its answers
// with a CR, polled back to back, the CR of the answer before goes out first.
inline constexpr double kWireMs = WireMs(14);
inline constexpr double kWireWithCrMs = WireMs(15);

// One whole operation on COM1; false when it did not get its answer.
using Operation = std::function<bool()>;

// Milliseconds of `runs` operations, sorted; exits the program if one fails.
std::vector<double> TimeOperations(const Operation& operation, int runs);

// The value below which the fraction `p` of the sorted times lie.
double Percentile(const std::vector<double>& sorted, double p);

// Prints the head of the table of figures that RunAndPrint fills.
void PrintTableHeader();

// Times two operations on COM1, a position query through the serial link and a position check
// through the encoder device (each reserve, open, configure, query, close, release), back to back
// with the box unpaced, paced, and paced with a CR after each answer, and prints their rows of
// the table under `build`; `setBox` makes the box answer so. Then prints the time of the
// reduction alone.
void RunAndPrint(const std::string& build, const std::function<void(BoxTiming)>& setBox);

}  // namespace bench
