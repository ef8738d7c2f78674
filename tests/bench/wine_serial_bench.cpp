// Windows benchmark of one whole operation on COM1 against the simulated box, run under Wine.
#include "box_client.h"
#include "operation_timing.h"

int main() {
  auto box = boxsim::Client::FromEnvironment();
  box.Reset();
  box.SetCounts(1024, -2048);
  bench::RunAndPrint("win32 under Wine", [&box](bench::BoxTiming timing) {
    box.Command(timing == bench::BoxTiming::kUnpaced ? "pace off" : "pace on");
    box.Command(timing == bench::BoxTiming::kPacedWithCr ? "end cr" : "end none");
  });
  return 0;
}
