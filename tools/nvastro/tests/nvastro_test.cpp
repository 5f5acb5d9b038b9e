// nvastro as a user runs it: lines in, the CSV header and one line per good input out, times as
// UTC stamps or "none", bad lines named on standard error with exit code 1 and the rest kept.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/testing.h"

namespace {

struct AstroRun {
  int status;
  std::vector<std::string> lines;
  std::string errors;
};

AstroRun RunWith(const std::string& input) {
  const std::string dir = nvtest::DeviceRoot();
  {
    std::ofstream in(dir + "/astro-input.txt", std::ios::trunc);
    in << input;
  }
  AstroRun r;
  std::string output;
  r.status = nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvastro' < '" + dir +
                                    "/astro-input.txt' 2> '" + dir + "/astro-errors.txt'",
                                &output);
  std::stringstream out(output);
  std::string line;
  while (std::getline(out, line)) r.lines.push_back(line);
  std::ifstream errors(dir + "/astro-errors.txt");
  r.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
  return r;
}

}  // namespace

TEST(Nvastro, WritesOneLinePerPlaceAndDate) {
  const AstroRun r = RunWith("51.48,0.0,2024-06-21\n# a comment\n\n69.65,-18.96,2024-06-21\n");
  EXPECT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0],
            "latitude,longitude,date,sunrise,sunset,civil_begin,civil_end,nautical_begin,"
            "nautical_end,astro_begin,astro_end,solar_noon,moon_age_days,moon_illumination_pct,"
            "moon_icon_index,moon_phase_id");
  // Greenwich at midsummer: no astronomical night; the full moon of 22 June is near.
  EXPECT_EQ(r.lines[1].rfind("51.48,0.0,2024-06-21,2024-06-21T03:4", 0), 0u) << r.lines[1];
  EXPECT_NE(r.lines[1].find(",none,none,2024-06-21T12:01"), std::string::npos) << r.lines[1];
  EXPECT_NE(r.lines[1].find(",6,46104"), std::string::npos) << r.lines[1];
  // Tromso's midnight sun: no event of any kind.
  EXPECT_NE(r.lines[2].find("2024-06-21,none,none,none,none,none,none,none,none,2024-06-21T10:4"),
            std::string::npos)
      << r.lines[2];
}

TEST(Nvastro, NamesBadLinesAndKeepsTheGoodOnes) {
  const AstroRun r = RunWith("91,0,2024-01-01\n10,abc,2024-01-01\n10,10,2023-02-29\n10,10\n"
                        "0,0,2024-02-29\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1].rfind("0,0,2024-02-29,2024-02-29T06:", 0), 0u) << r.lines[1];
  for (const char* named : {"line 1: latitude", "line 2: longitude", "line 3: date", "line 4: expected"}) {
    EXPECT_NE(r.errors.find(named), std::string::npos) << named << " in " << r.errors;
  }
}
