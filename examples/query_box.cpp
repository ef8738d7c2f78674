// Asks the encoder box on a COM port for its two counts, through the plug-in's serial code,
// and prints them. Usage: query_box [port], port 1 to 12, default 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "serial/COMM_tavinel.h"
#include "serial/exchanges.h"

int main(int argc, char** argv) {
  std::int32_t port = argc > 1 ? std::atoi(argv[1]) : 1;
  serial::SerialLink link;
  link.SetComPort(port);
  serial::WireText answer;
  {
    serial::PortReservation reservation(link, serial::PortWait::WithMessages);
    if (!reservation.PortOpened()) {
      std::printf("COM%d did not open\n", static_cast<int>(port));
      return 1;
    }
    serial::QueryEncoders(reservation.ComHandle(), answer);
  }
  if (answer.size() != serial::kEncoderAnswerLength) {
    std::printf("COM%d: no answer\n", static_cast<int>(port));
    return 1;
  }
  std::printf("right ascension count: %s\ndeclination count: %s\n", answer.substr(0, 6).c_str(),
              answer.substr(7, 6).c_str());
  return 0;
}
