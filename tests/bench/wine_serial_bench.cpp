// Windows benchmark of one whole operation on COM1 against the simulated box, run under Wine.
#include "box_client.h"
#include "operation_timing.h"

int main() {
  auto box = boxsim::Client::FromEnvironment();
  box.Reset();
  box.SetCounts(1024, -2048);
  bench::RunAndPrint("win32 under Wine",
                     [&box](bool paced) { box.Command(paced ? "pace on" : "pace off"); });
  return 0;
}
