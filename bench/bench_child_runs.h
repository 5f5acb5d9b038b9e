// What the benchmarks that time a first load in a new process share: reading the figures a child
// run prints, and the min and median that the report gives of each.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace nvbench {

// Keeps this process, and every child it starts from now on, on the processor it runs on: the
// processors of a virtual machine can differ by a third in speed, and a ratio of two figures
// taken on two of them measures the processors, not the programs.
inline void StayOnThisProcessor() {
  const int processor = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (processor >= 0) CPU_SET(processor, &set);
  if (processor < 0 || sched_setaffinity(0, sizeof set, &set) != 0)
    std::fprintf(stderr, "the runs could not be kept on one processor; their ratios may vary\n");
}

// Runs `command` in the device at `root` and reads as many numbers from its output as there are
// columns, each appended to its column; false (nothing appended) when the child did not print
// them all.
inline bool RunChildFigures(const std::string& command, const std::string& root,
                            std::initializer_list<std::vector<double>*> columns) {
  setenv("NIMBOVA_DEVICE", root.c_str(), 1);
  FILE* child = popen(command.c_str(), "r");
  std::vector<double> values(columns.size(), 0.0);
  bool read = child != nullptr;
  for (size_t i = 0; read && i < values.size(); ++i) read = std::fscanf(child, "%lf", &values[i]) == 1;
  if (child) pclose(child);
  if (!read) return false;
  size_t i = 0;
  for (std::vector<double>* column : columns) column->push_back(values[i++]);
  return true;
}

// "min X, median Y" with `decimals` places, or "none" for no runs.
inline std::string MinAndMedian(std::vector<double> v, int decimals) {
  if (v.empty()) return "none";
  std::sort(v.begin(), v.end());
  char text[64];
  std::snprintf(text, sizeof text, "min %.*f, median %.*f", decimals, v.front(), decimals,
                v[v.size() / 2]);
  return text;
}

}  // namespace nvbench
