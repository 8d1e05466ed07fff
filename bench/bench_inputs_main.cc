// bench_inputs DIRECTORY COUNT: writes the benchmark database of COUNT
// records into DIRECTORY (see schedule_file.h).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/schedule_file.h"
#include "console/system.h"
#include "table/status.h"

// Checks the arguments before touching DIRECTORY, and the exit status tells a script the outcome:
// 2 for bad usage, 1 for a failed write, 0 for success.
int main(int argc, char** argv) {
  // atol gives 0 for text without a leading number, so a COUNT of "abc" is refused just like 0 or
  // -5.
  if (argc != 3 || std::atol(argv[2]) < 1) {
    std::fputs("usage: bench_inputs DIRECTORY COUNT\n", stderr);
    return 2;
  }
  std::unique_ptr<console::System> system = console::MakeOsSystem();
  const table::StatusCode status =
      bench::WriteScheduleFiles(*system, argv[1], static_cast<uint32_t>(std::atol(argv[2])));
  if (status != 0) {
    table::HostString text;
    table::StatusText(status, text);
    std::fprintf(stderr, "bench_inputs: %s: %s\n", argv[1], text.c_str());
    return 1;
  }
  return 0;
}
