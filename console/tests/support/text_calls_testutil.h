// The texts a painter wrote on a recording memory DC (platform/draw/recording.h), each with its
// box and format, measuring calls left out: what the row painters' tests read back.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "core/text/TextHelpers.h"
#include "platform/draw/gdi.h"

namespace consoletest {

// One DrawText of a row: its text, box and format.
struct TextCall {
  std::string text;
  RECT box;
  std::string format;
};

inline std::vector<TextCall> TextCalls(const std::vector<std::string>& recording) {
  static const std::regex call(R"re(^DrawTextW\("(.*)", \{(-?\d+),(-?\d+),(-?\d+),(-?\d+)\}, ([A-Z_|0-9x]*)\))re");
  std::vector<TextCall> out;
  for (const std::string& line : recording) {
    std::smatch m;
    if (!std::regex_search(line, m, call)) continue;
    if (m[6].str().find("DT_CALCRECT") != std::string::npos) continue;
    int edges[4] = {};
    for (int i = 0; i < 4; ++i) (void)ScanWholeNumber(m[i + 2].str().c_str(), INT_MIN, INT_MAX, &edges[i]);
    out.push_back({m[1].str(), RECT{edges[0], edges[1], edges[2], edges[3]}, m[6].str()});
  }
  return out;
}

}  // namespace consoletest
