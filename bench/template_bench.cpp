// Template scripts: parsing a 200-line script and a generated one of 60,000 variables, and a whole
// run of it (the script as a program's runs find it, parsed by the first; then executed over a
// 500 KiB page: the current conditions, fifteen forecast days and an alert). The page is handed
// over from memory so that the figure is the interpreter's alone. BM_RunAgainstScan measures the
// run and its yardstick in turn in every iteration: the C library's block searches alone over the
// same page for the texts the script looks for, the least any run must spend on that page.
// Runs in a temporary device of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/bench_device.h"
#include "fetch/template/TemplateEngine.h"
#include "fetch/template/TemplatePageFetcher.h"
#include "platform/kernel/process_init.h"
#include "platform/text/wtext.h"

namespace {

const size_t kPageSize = 500 * 1024;

std::string g_root;

// Serves one page from memory.
class CMemoryFetcher : public ITemplatePageFetcher {
 public:
  explicit CMemoryFetcher(const std::u16string& page) : m_Page(page) {}
  bool DownloadPage(LPCWSTR, bool, const Deadline&, const CStopFlag*, WCHAR** data, DWORD* length, DWORD* status,
                    DWORD* elapsedMs) override {
    WCHAR* copy = new WCHAR[m_Page.size() + 1];
    std::char_traits<char16_t>::copy(copy, m_Page.data(), m_Page.size());
    copy[m_Page.size()] = 0;
    *data = copy;
    *length = static_cast<DWORD>(m_Page.size());
    *status = 200;
    *elapsedMs = 0;
    return true;
  }
  void RecordDownloadResult(DWORD, DWORD) override {}

 private:
  std::u16string m_Page;
};

const char* const kConditions[] = {"Sunny", "Clear", "Cloudy", "Overcast", "Rain",  "Showers",
                                   "Snow",  "Sleet", "Fog",    "Thunder",  "Windy", "Drizzle"};

// A forecast page as weather sites serve them: mostly scripts, menus and advertising, the
// current conditions halfway down, fifteen forecast days near the end, then an alert.
std::u16string MakePage() {
  std::string page = "<html><head><title>Forecast</title></head><body>\n";
  const char* words[] = {"cloud", "rain", "sun", "wind", "fog", "snow", "storm", "hail"};
  int i = 0;
  auto filler = [&](size_t until) {
    while (page.size() < until) {
      page += "<div class=\"ad\"><span>" + std::string(words[i % 8]) + " news item " +
              std::to_string(i) + "</span> <a href=\"/n/" + std::to_string(i) +
              "\">more</a></div>\n";
      ++i;
    }
  };
  filler(kPageSize / 2);
  page +=
      "<div id=\"current\"><span class=\"temp\">21</span><span class=\"feels\">19</span>"
      "<span class=\"hum\">64</span><span class=\"wind\">12</span><span class=\"dir\">NNE</span>"
      "<span class=\"pres\">1013</span><span class=\"vis\">10</span><span "
      "class=\"cond\">Cloudy</span>"
      "</div>\n";
  filler(kPageSize - 4000);
  page += "<table id=\"days\">\n";
  const char* days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                        "Thursday", "Friday", "Saturday"};
  for (int row = 0; row < 15; ++row) {
    page += "<tr><td class=\"d\">" + std::string(days[row % 7]) + "</td><td>" +
            std::to_string(10 + row % 15) + "</td><td>" + std::to_string(row % 10) + "</td><td>" +
            kConditions[row % 12] + "</td><td>" + std::to_string(row * 7 % 100) +
            "</td><td> S W </td></tr>\n";
  }
  page += "</table>\n<p class=\"alert\"><b>Gale</b> warning</p></body></html>\n";
  page.resize(kPageSize, ' ');
  return nvtext::FromUtf8(page);
}

// A 200-line template in the style of the shared ones: maps of day names and condition words,
// the current conditions, the forecast days in a loop, the alert.
std::string MakeScript() {
  std::string s = "// Benchmark forecast template\nmain {\n";
  s += "  map days {\n";
  const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                         "Thursday", "Friday", "Saturday"};
  for (int d = 0; d < 7; ++d) {
    s += "    key_value(\"" + std::string(names[d]) + "\", \"" + std::to_string(d) + "\");\n";
  }
  s += "  };\n";
  s += "  map icons {\n";
  for (int k = 0; k < 96; ++k) {
    std::string word = std::string(kConditions[k % 12]) + (k < 12 ? "" : " " + std::to_string(k));
    s += "    key_value(\"" + word + "\", \"" + std::to_string(k % 48) + "\");\n";
  }
  s += "  };\n";
  s += "  pointer tableStart { go_start; skip_to_text(\"<table id=\\\"days\\\">\", true); };\n";
  s += "  pointer tableEnd { skip_to_text(\"</table>\", true); };\n";
  s += "  string tmprUnits = \"C\";\n";
  s += "  string windSpeedUnits = \"km/h\";\n";
  s += "  string pressureUnits = \"mb\";\n";
  s += "  string visibilityUnits = \"km\";\n";
  s += "  open_url(\"http://\" + CityCode + \"/forecast.html\", \"forecast\");\n";
  s += "  skip_to_text(\"<div id=\\\"current\\\">\", true);\n";
  s += "  {\n";
  const char* current[][2] = {{"temp", "tmpr"},      {"feels", "feels"},       {"hum", "humidity"},
                              {"wind", "windSpeed"}, {"dir", "windDirection"}, {"pres", "pressure"},
                              {"vis", "visibility"}, {"cond", "cond"}};
  for (const auto& c : current) {
    s += "    skip_to_text(\"class=\\\"" + std::string(c[0]) + "\\\">\", true);\n";
    s += "    begin_var;\n";
    s += "    skip_to_chars(\"<\");\n";
    s += "    string " + std::string(c[1]) + " = end_var;\n";
  }
  s += "    string sky = icons[cond];\n";
  s += "    add_day;\n";
  s += "  }\n";
  s += "  select_area(tableStart, tableEnd);\n";
  s += "  string more = \".\";\n";
  s += "  while (more) {\n";
  s += "    skip_to_text(\"<td class=\\\"d\\\">\", true);\n";
  s += "    begin_var;\n";
  s += "    skip_to_chars(\"<\");\n";
  s += "    {\n";
  s += "      string name = end_var;\n";
  s += "      more = name;\n";
  s += "      if (name) {\n";
  s += "        string dayOfWeek = days[name];\n";
  const char* fields[] = {"tmprHi", "tmprLo", "cond", "precipitation", "windDirection"};
  for (const char* f : fields) {
    s += "        skip_to_text(\"<td>\", true);\n";
    s += "        begin_var;\n";
    s += "        skip_to_chars(\"<\");\n";
    s += "        string " + std::string(f) + " = end_var;\n";
  }
  s += "        string sky = icons[cond];\n";
  s += "        add_day;\n";
  s += "      }\n";
  s += "    }\n";
  s += "  }\n";
  s += "  select_area(tableEnd, tableEnd);\n";
  s += "  skip_to_text(\"<p class=\\\"alert\\\">\", true);\n";
  s += "  begin_var;\n";
  s += "  skip_to_text(\"</p>\", true);\n";
  s += "  {\n";
  s += "    string alertText0 = end_var;\n";
  s += "    if (IsAlertsEnabled(\"\")) add_day;\n";
  s += "  }\n";
  s += "}\n";
  return s;
}

void WriteScript(const std::string& script) {
  std::ofstream out(g_root + "/fs/templates/bench.cwf", std::ios::binary | std::ios::trunc);
  out << script;
}

int g_days = 0;
void CountDay(const CAddDayRecord*, void*) { ++g_days; }

// Parses the written script once per iteration.
void ParseWrittenScript(benchmark::State& state) {
  for (auto _ : state) {
    CTemplateEngine engine(Deadline::In(600000));
    engine.SetTemplatePath(u"\\templates\\bench.cwf");
    engine.LoadFile();
    int code = engine.ParseProgram();
    if (code != 0) state.SkipWithError("the script does not parse");
    engine.CloseFile();
  }
}

void BM_ParseScript(benchmark::State& state) {
  WriteScript(MakeScript());
  ParseWrittenScript(state);
}

// A generated script of about 1.8 MB: 60,000 global variables, each initialised from the one
// declared before it, so that every declaration also looks a name up.
std::string MakeManyVariablesScript(int count) {
  std::string s = "main {\n  string v0 = \"x\";\n";
  for (int i = 1; i < count; ++i) {
    s += "  string v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + \"x\";\n";
  }
  s += "  add_day;\n}\n";
  return s;
}

void BM_ParseManyVariables(benchmark::State& state) {
  WriteScript(MakeManyVariablesScript(static_cast<int>(state.range(0))));
  ParseWrittenScript(state);
}

void BM_RunScriptOver500KiB(benchmark::State& state) {
  WriteScript(MakeScript());
  CMemoryFetcher fetcher(MakePage());
  int context = 0;
  for (auto _ : state) {
    g_days = 0;
    CTemplateEngine engine(Deadline::In(600000));
    bool ok = engine.Run(u"\\templates\\bench.cwf", u"127.0.0.1", 0, nullptr, &context, CountDay,
                         nullptr, nullptr, nullptr, &fetcher);
    if (!ok) state.SkipWithError("the run failed");
  }
  state.counters["days"] = g_days;
}

// The texts the script searches the page for, each from where its search starts: the current
// conditions and the table of days from the page's start (the pointer that finds the table goes
// to the start first), the table's end from its start, and the rest of the page behind it.
// Returns where the searches ended, so that none is left out.
size_t ScanLikeTheScript(const std::u16string& page) {
  const char* bytes = reinterpret_cast<const char*>(page.data());
  const size_t size = page.size() * sizeof(char16_t);
  auto find = [&](size_t from, const std::u16string& text) -> size_t {
    const size_t n = text.size() * sizeof(char16_t);
    const void* hit = from < size ? memmem(bytes + from, size - from, text.data(), n) : nullptr;
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - bytes) + n : size;
  };
  size_t current = find(0, u"<div id=\"current\">");
  size_t table = find(0, u"<table id=\"days\">");
  size_t tableEnd = find(table, u"</table>");
  size_t rest = find(tableEnd, u"</table>");
  return current + table + tableEnd + rest;
}

void BM_RunAgainstScan(benchmark::State& state) {
  WriteScript(MakeScript());
  const std::u16string page = MakePage();
  CMemoryFetcher fetcher(page);
  int context = 0;
  double runSeconds = 0;
  double scanSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      CTemplateEngine engine(Deadline::In(600000));
      bool ok = engine.Run(u"\\templates\\bench.cwf", u"127.0.0.1", 0, nullptr, &context, CountDay,
                           nullptr, nullptr, nullptr, &fetcher);
      if (!ok) state.SkipWithError("the run failed");
    }
    auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ScanLikeTheScript(page));
    auto end = std::chrono::steady_clock::now();
    runSeconds += std::chrono::duration<double>(middle - start).count();
    scanSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["run_ms"] = runSeconds * 1000 / n;
  state.counters["scan_ms"] = scanSeconds * 1000 / n;
  state.counters["run_per_scan"] = scanSeconds > 0 ? runSeconds / scanSeconds : 0;
}

}  // namespace

BENCHMARK(BM_ParseScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseManyVariables)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunScriptOver500KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunAgainstScan)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Removed after the platform's own exit handlers, which write the device's records last.
  nvbench::MakeTemporaryDevice(argc, argv);
  g_root = nvbench::DeviceRootPath();
  std::filesystem::create_directories(std::filesystem::path(g_root) / "fs" / "templates");
  std::string script = MakeScript();
  std::printf("script: %ld lines, page: %zu characters\n",
              static_cast<long>(std::count(script.begin(), script.end(), '\n')), kPageSize);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
