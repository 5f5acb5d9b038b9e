// The updater's merge of an earthquake feed, as a run of the updater makes it in a new process:
// every quake read, the new ones named by their nearest place (from the place archive) and
// notified as the user asked, the list kept newest first, stored and announced. Reported, for
// feeds of 250 and 1000 quakes, each run in a new process: a fresh feed (no quake stored before),
// its processor time against the goal of one second at 1000; and the same feed merged again by
// the next run, which is what an update that finds no new quake costs: that run's time from its
// start (the platform, the options and the stored list loaded, the downloaded page taken, the
// merge), whose figure at 1000 is set against the one at 250 (goal: at most twice), with the
// merge's own share beside it and its time per quake.
//
// Runs in a temporary device of its own (removed afterwards), never in a user's device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_child_runs.h"
#include "bench/bench_device.h"
#include "core/base/ProgramEnvironment.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process_init.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "updater/engine/earthquakes/EarthquakeFeed.h"

namespace {

const char kFreshSwitch[] = "--nv-fresh-feed";
const char kAgainSwitch[] = "--nv-feed-again";

std::string ArchivePath() {
  return nvbench::DeviceRootPath() + "/fs/program files/quelmor/nimbova/citycodes/locations.spd";
}

// An Atom feed of count quakes, one every 80 seconds back from now, spread over the globe.
std::u16string Feed(int count, const SYSTEMTIME& now) {
  std::mt19937 random(4711);
  std::uniform_real_distribution<float> latitude(-60.0f, 70.0f), longitude(-180.0f, 180.0f);
  std::string page =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\" "
      "xmlns:georss=\"http://www.georss.org/georss\">\n<title>Earthquakes, past day</title>\n";
  for (int i = 0; i < count; ++i) {
    SYSTEMTIME t = now;
    AddToSystemTime(&t, 0, 0, 0, 0, 0, -80 * (i + 1));
    char entry[512];
    std::snprintf(entry, sizeof entry,
                  "<entry><id>urn:bench:%d</id><title>M %.1f - %d km N of Benchtown</title>"
                  "<updated>%04d-%02d-%02dT%02d:%02d:%02dZ</updated>\n<georss:point>%.3f %.3f"
                  "</georss:point><georss:elev>-%d</georss:elev></entry>\n",
                  i, 2.5 + (i % 30) * 0.1, 5 + i % 40, t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, (double)latitude(random), (double)longitude(random),
                  1000 + (i % 50) * 500);
    page += entry;
  }
  page += "</feed>\n";
  return nvtext::FromUtf8(page);
}

std::string FeedFile(int count) {
  return nvbench::DeviceRootPath() + "/feed-" + std::to_string(count) + ".atom";
}

// The feed of count quakes dated back from now, written once for every run that merges it: the
// fresh run and the next one must merge the very same page.
void WriteFeed(int count) {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  std::ofstream(FeedFile(count), std::ios::binary) << nvtext::ToUtf8(Feed(count, now));
}

// The page as the download hands it over: its UTF-8 bytes decoded.
std::u16string ReadFeed(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(std::filesystem::file_size(path), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return nvtext::FromUtf8(bytes);
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// In a new process, as a run of the updater: the stored list loaded and the page merged into
// it. Prints the run's time from main, the merge's time and its processor time (ms), and the
// quakes listed. A fresh run empties the store first; its merge stores the list the next run
// finds.
int MergeChild(char* self, int count, const char* feedPath, bool fresh) {
  const auto runStart = std::chrono::steady_clock::now();
  char* childArgv[] = {self, nullptr};
  nvk::InitProcess(1, childArgv);
  DataPaths().Load();
  NVUpdateOptions().Load(nullptr);
  if (fresh)
    EarthquakeList().ClearAndDeleteStored(true);
  else
    (void)EarthquakeList().LoadFromRegistry();
  const std::u16string page = ReadFeed(feedPath);
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  const std::clock_t cpuStart = std::clock();
  const auto mergeStart = std::chrono::steady_clock::now();
  MergeEarthquakeFeed(page.c_str(), now);
  const double mergeMs = MsSince(mergeStart);
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  std::printf("%.3f %.3f %.3f %d\n", MsSince(runStart), mergeMs, cpuMs,
              EarthquakeList().GetCount());
  return EarthquakeList().GetCount() == count ? 0 : 1;
}

struct Figures {
  std::vector<double> runMs, mergeMs, cpuMs, listed;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Ratio(const std::vector<double>& a, const std::vector<double>& b) {
  return Median(b) > 0 ? Median(a) / Median(b) : 0.0;
}

void Report(int rounds) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  nvbench::StayOnThisProcessor();
  const int counts[] = {250, 1000};
  for (int count : counts) WriteFeed(count);
  Figures fresh[2], again[2];
  bool failed = false;
  for (int round = 0; round < rounds; ++round) {
    for (int c = 0; c < 2; ++c) {
      // The fresh run first: its stored list is the one the next run merges the feed into.
      for (bool merge : {false, true}) {
        const std::string command = "'" + self + "' " + (merge ? kAgainSwitch : kFreshSwitch) +
                                    " " + std::to_string(counts[c]) + " '" + FeedFile(counts[c]) +
                                    "'";
        Figures& f = merge ? again[c] : fresh[c];
        if (!nvbench::RunChildFigures(command, nvbench::DeviceRootPath(),
                                      {&f.runMs, &f.mergeMs, &f.cpuMs, &f.listed}))
          failed = true;
      }
    }
  }
  if (failed) std::fprintf(stderr, "earthquake feed: some child processes failed\n");
  for (int c = 0; c < 2; ++c) {
    std::fprintf(stderr,
                 "fresh feed of %d quakes in a new process (%zu runs): %s ms, processor time %s "
                 "ms (goal at 1000: 1000 ms)\n",
                 counts[c], fresh[c].mergeMs.size(),
                 nvbench::MinAndMedian(fresh[c].mergeMs, 1).c_str(),
                 nvbench::MinAndMedian(fresh[c].cpuMs, 1).c_str());
  }
  for (int c = 0; c < 2; ++c) {
    std::fprintf(stderr,
                 "the same feed of %d quakes merged again by the next run (%zu runs): the run "
                 "%s ms, of which the merge %s ms (median %.2f us a quake)\n",
                 counts[c], again[c].runMs.size(), nvbench::MinAndMedian(again[c].runMs, 2).c_str(),
                 nvbench::MinAndMedian(again[c].mergeMs, 2).c_str(),
                 1000.0 * Median(again[c].mergeMs) / counts[c]);
  }
  std::fprintf(stderr,
               "merge again at 1000 against 250 (medians): the run %.2fx (goal: at most 2x), "
               "the merge alone %.2fx; fresh feed of 1000, processor time median "
               "%.1f ms against 1000 ms: %.2fx (goal: at most 1x)\n",
               Ratio(again[1].runMs, again[0].runMs), Ratio(again[1].mergeMs, again[0].mergeMs),
               Median(fresh[1].cpuMs), Median(fresh[1].cpuMs) / 1000.0);
}

// The nearest place of one quake, the archive's index read before (as every quake after a run's
// first one finds it).
void NearestPlaceOfOneQuake(benchmark::State& state) {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  const std::u16string page = Feed(1, now);
  for (auto _ : state) {
    EarthquakeList().Clear();
    MergeEarthquakeFeed(page.c_str(), now);
  }
}

BENCHMARK(NearestPlaceOfOneQuake)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

namespace {

// A count handed on a child's command line.
int CountOf(const char* text) {
  int count = 0;
  (void)ScanWholeNumber(text, 0, INT_MAX, &count);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], kFreshSwitch) == 0)
    return MergeChild(argv[0], CountOf(argv[2]), argv[3], true);
  if (argc >= 4 && std::strcmp(argv[1], kAgainSwitch) == 0)
    return MergeChild(argv[0], CountOf(argv[2]), argv[3], false);
  char* childArgv[] = {argv[0], nullptr};
  nvbench::MakeTemporaryDevice(1, childArgv);
  std::filesystem::create_directories(std::filesystem::path(ArchivePath()).parent_path());
  std::filesystem::copy_file(std::string(NV_BUILD_DIR) + "/data/citycodes/locations.spd",
                             ArchivePath(), std::filesystem::copy_options::overwrite_existing);
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update",
                               u"ExpireEarthquakes", 2);
  Report(9);
  DataPaths().Load();
  NVUpdateOptions().Load(nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
