// Whole exchanges with the box for the tests of the serial link, each in a reservation of its
// own as an operation of the plug-in makes it: the native tests run them against the simulated
// box on a pseudo-terminal, the Windows test program under Wine on a COM port of the prefix.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "serial/COMM_tavinel.h"
#include "serial/exchanges.h"

namespace testing_support {

// One whole position query; gives whether the port opened.
inline bool Query(serial::SerialLink& link, serial::WireText& answer) {
  serial::PortReservation reservation(link, serial::PortWait::WithMessages);
  if (reservation.PortOpened()) serial::QueryEncoders(reservation.ComHandle(), answer);
  return reservation.PortOpened();
}

// One whole resolution command; gives the reply.
inline serial::WireText SendInit(serial::SerialLink& link, const serial::WireText& command) {
  serial::WireText reply = "untouched";
  serial::PortReservation reservation(link, serial::PortWait::WithMessages);
  EXPECT_TRUE(reservation.PortOpened());
  if (reservation.PortOpened()) serial::SendInitString(reservation.ComHandle(), command, reply);
  return reply;
}

// A query whose answer must be short: the answer keeps its value, and `expectShown` checks that
// the observer was shown one message, the text it is given: "NbOfBytesRead = " and `count`.
template <typename ExpectShown>
void ExpectShortAnswer(serial::SerialLink& link, int count, ExpectShown expectShown) {
  serial::WireText answer = "earlier value";
  EXPECT_TRUE(Query(link, answer));
  EXPECT_EQ(answer, "earlier value");
  expectShown("NbOfBytesRead = " + std::to_string(count));
}

}  // namespace testing_support
