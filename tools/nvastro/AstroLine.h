// One line of nvastro: reading "latitude,longitude,YYYY-MM-DD" and writing the suite's sun and
// moon figures for it as one CSV line.
#pragma once

#include <string>

// The CSV header line (without a line end).
std::string AstroHeader();
// The CSV line for one input line (without a line end); false with a reason for a line that
// is not "latitude,longitude,YYYY-MM-DD" with a real date and a place on the globe.
bool AstroLine(const std::string& input, std::string* output, std::string* error);
