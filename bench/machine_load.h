#pragma once
// The machine's load average (/proc/loadavg: the last 1, 5 and 15 minutes), printed beside a worst-stall figure: on
// a shared machine the worst stall depends on what else runs meanwhile.

#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

inline std::string MachineLoadText() {
  std::ifstream file("/proc/loadavg");
  double one = 0;
  double five = 0;
  double fifteen = 0;
  if (!(file >> one >> five >> fifteen)) return "machine load average unknown";
  char text[96];
  std::snprintf(text, sizeof text, "machine load average %.2f (1 min), %.2f (5 min), %.2f (15 min)", one, five,
                fifteen);
  return text;
}

}  // namespace bench
