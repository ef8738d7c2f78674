// Timing of whole operations on the port, shared by the native and the Windows benchmarks.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Wire time of one exchange: the query and the 13-byte answer, 14 bytes of 10 bits at 9600 baud.
inline constexpr double kWireMs = 14.0 * 10.0 / 9600.0 * 1000.0;

// One whole operation on COM1; false when it did not get its answer.
using Operation = std::function<bool()>;

// Milliseconds of `runs` operations, sorted; exits the program if one fails.
std::vector<double> TimeOperations(const Operation& operation, int runs);

// The value below which the fraction `p` of the sorted times lie.
double Percentile(const std::vector<double>& sorted, double p);

// Prints the head of the table of figures that RunAndPrint fills.
void PrintTableHeader();

// Times two operations on COM1, a position query through the serial link and a position check
// through the encoder device (each reserve, open, configure, query, close, release), unpaced and
// paced, and prints their rows of the table under `build`; `setPaced` turns the box's pacing on or off.
// Then prints the time of the reduction alone.
void RunAndPrint(const std::string& build, const std::function<void(bool)>& setPaced);

}  // namespace bench
