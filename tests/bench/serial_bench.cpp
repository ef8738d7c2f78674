// Native benchmark of one whole operation on the port against the in-process simulated box.
#include <stdlib.h>

#include <filesystem>

#include "boxsim.h"
#include "operation_timing.h"

int main() {
  char tmpl[] = "/tmp/tavinel-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  setenv("TAVINEL_SERIAL_DIR", tmpl, 1);
  {
    boxsim::Box box(std::string(tmpl) + "/com1");
    box.SetCounts(1024, -2048);
    bench::PrintTableHeader();
    bench::RunAndPrint("native", [&box](bench::BoxTiming timing) {
      box.SetPaced(timing != bench::BoxTiming::kUnpaced);
      box.SetLineEnd(timing == bench::BoxTiming::kPacedWithCr ? boxsim::kCr : boxsim::kNoLineEnd);
    });
  }
  std::filesystem::remove_all(tmpl);
  return 0;
}
