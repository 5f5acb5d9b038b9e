// nvastro: reads "latitude,longitude,YYYY-MM-DD" lines (latitude North-positive, longitude
// West-positive as the suite stores it, the place's own date) from standard input and writes a
// CSV header and one line of the suite's sun events (UTC, "none" when there is none) and moon
// (at 12:00 UTC of the date) per input line. A line that does not read is named on standard
// error and left out; the exit code is then 1.
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/nvastro/AstroLine.h"

int main() {
  std::cout << AstroHeader() << "\n";
  std::string input;
  int number = 0;
  int failures = 0;
  while (std::getline(std::cin, input)) {
    ++number;
    if (!input.empty() && input.back() == '\r') input.pop_back();
    if (input.find_first_not_of(" \t") == std::string::npos || input[0] == '#') continue;
    std::string output, error;
    if (AstroLine(input, &output, &error)) {
      std::cout << output << "\n";
    } else {
      std::cerr << "nvastro: line " << number << ": " << error << "\n";
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
