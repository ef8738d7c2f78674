// Timing of whole operations on the port, shared by the native and the Windows benchmarks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/COMM_tavinel.h"

namespace bench {

// Wire time of one exchange: the query and the 13-byte answer, 14 bytes of 10 bits at 9600 baud.
inline constexpr double kWireMs = 14.0 * 10.0 / 9600.0 * 1000.0;

// Milliseconds of `runs` whole operations (reserve, open, configure, query, close, release),
// sorted; exits the program if one gets no 13-byte answer.
std::vector<double> TimeOperations(serial::SerialLink& link, int runs);

// The value below which the fraction `p` of the sorted times lie.
double Percentile(const std::vector<double>& sorted, double p);

// Times unpaced and paced runs on COM1 and prints the figures under `build`; `setPaced` turns
// the box's 9600-baud pacing on or off.
void RunAndPrint(const std::string& build, const std::function<void(bool)>& setPaced);

}  // namespace bench
