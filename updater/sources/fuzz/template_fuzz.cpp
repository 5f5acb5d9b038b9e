// libFuzzer target over the template loader and parser: every input is written as a template
// file into a temporary device and loaded and parsed by a fresh engine. Scripts are written and
// shared by users, so any file must load and parse (or fail with an error code) without a
// crash, a hang or a read or write outside a buffer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/kernel/process_init.h"
#include "updater/sources/TemplateEngine.h"

namespace {

std::string g_hostFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::random_device random;
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               ("nv-template-fuzz-" + std::to_string(random()));
  std::filesystem::create_directories(root / "fs" / "templates");
  setenv("NIMBOVA_DEVICE", root.c_str(), 1);
  nvk::InitProcess(*argc, *argv);
  g_hostFile = (root / "fs" / "templates" / "fuzz.cwf").string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(g_hostFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CTemplateEngine engine;
  engine.SetTemplatePath(u"\\templates\\fuzz.cwf");
  if (engine.LoadFile()) {
    int code = engine.ParseProgram();
    if (code < 0 || code > 15) std::abort();
    engine.CloseFile();
  }
  return 0;
}
