// libFuzzer target over the suite's two archive readers: the station archive "ICAO.spd" (which
// the updater also downloads) and the place archive "locations.spd". Each is a password-protected
// ZIP file that may be damaged or made to harm, so any file must read without a crash, undefined
// behaviour, a read outside a buffer or an allocation beyond the readers' caps (the sanitizer's
// own allocation limit stops the run on one), and what is read must hold what the readers
// promise: stations in distance order within 3000 km, each writing a station text that reads
// back the same; place lines of at most 255 bytes.
//
// The first byte chooses the archive (even: stations, odd: places); the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/text/SharedString.h"
#include "core/weather/StationRecord.h"
#include "platform/fuzz/fuzz_device.h"
#include "fetch/locations/StationDatabase.h"
#include "core/places/PlaceArchive.h"

namespace {

constexpr int kStations = 5;

std::filesystem::path& DataFolder() {
  static std::filesystem::path folder;
  return folder;
}

void WriteArchive(const char* name, const uint8_t* data, size_t size) {
  std::ofstream out(DataFolder() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ReadStations(const uint8_t* data, size_t size) {
  WriteArchive("ICAO.spd", data, size);
  CStationRecord stations[kStations];
  for (CStationRecord& station : stations) station.Reset();
  if (!FindICAOFromLocation(nullptr, 51.5f, 0.1f, stations, kStations, Deadline::In(10000))) return;
  float last = 0.0f;
  for (const CStationRecord& station : stations) {
    if (!station.m_Code[0]) break;
    if (!(station.m_Distance >= last && station.m_Distance < 3000.0f)) std::abort();
    last = station.m_Distance;
    SharedString written;
    station.Format(written);
    CStationRecord back;
    if (!back.Parse(written.GetText())) std::abort();
    SharedString again;
    back.Format(again);
    if (std::u16string(again.GetText()) != std::u16string(written.GetText())) std::abort();
  }
}

void ReadPlaces(const uint8_t* data, size_t size) {
  WriteArchive("locations.spd", data, size);
  CPlaceArchive archive;
  if (!archive.Open()) return;
  (void)archive.ReadCountryList([](const std::string& line) {
    if (line.size() > 255) std::abort();
    return true;
  });
  archive.ReadCountryEntries("", [](const std::string& country, const std::string& line) {
    if (line.size() > 255 || country.size() > 255) std::abort();
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-archive-fuzz");
  DataFolder() = std::filesystem::path(std::getenv("NIMBOVA_DEVICE")) / "fs" / "program files" / "quelmor" /
                 "nimbova" / "citycodes";
  std::filesystem::create_directories(DataFolder());
  DataPaths().Load();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] % 2 == 0) ReadStations(data + 1, size - 1);
  else ReadPlaces(data + 1, size - 1);
  return 0;
}
