// libFuzzer target over the template loader and parser: every input is written as a template
// file into a temporary device and loaded and parsed by a fresh engine. Scripts are written and
// shared by users, so any file must load and parse (or fail with an error code) without a
// crash, a hang or a read or write outside a buffer.
#include <cstdint>
#include <cstdlib>

#include "fetch/fuzz/fuzz_device.h"
#include "fetch/template/TemplateEngine.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-template-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nvfuzz::WriteTemplateInput(data, size);
  CTemplateEngine engine(Deadline::In(600000));
  engine.SetTemplatePath(nvfuzz::kTemplatePath);
  if (engine.LoadFile()) {
    int code = engine.ParseProgram();
    if (code < 0 || code > 15) std::abort();
    engine.CloseFile();
  }
  return 0;
}
