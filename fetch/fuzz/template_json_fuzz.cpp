// libFuzzer target over the shipped templates run on JSON answers: the first byte of an input
// chooses the template ('c' current conditions, 'h' history, anything else the forecast) and
// the rest is the answer its open_url receives. The templates walk the answer's arrays side by
// side, so the inputs that matter are answers that are cut, nested, mismatched or huge. A run
// is aborted after a bounded number of trace lines, as the language's loops are bounded by the
// page only.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fetch/template/TemplateEngine.h"
#include "fetch/template/TemplatePageFetcher.h"
#include "fetch/fuzz/fuzz_device.h"

namespace {

// The answer of the input being run, handed to every open_url.
class CInputPage : public ITemplatePageFetcher {
 public:
  CInputPage(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  bool DownloadPage(LPCWSTR, bool, const Deadline&, const CStopFlag*, WCHAR** data, DWORD* length,
                    DWORD* status, DWORD* elapsedMs) override {
    WCHAR* page = new WCHAR[m_Size + 1];
    for (size_t i = 0; i < m_Size; ++i) page[i] = m_Data[i];
    page[m_Size] = 0;
    *data = page;
    *length = static_cast<DWORD>(m_Size);
    *status = 200;
    *elapsedMs = 0;
    return true;
  }
  void RecordDownloadResult(DWORD, DWORD) override {}

 private:
  const uint8_t* m_Data;
  size_t m_Size;
};

struct RunState {
  CStopFlag abort;
  int traces = 0;
};

void OnTrace(LPCWSTR, void* context) {
  RunState* state = static_cast<RunState*>(context);
  if (++state->traces > 200000) state->abort.Set();
}
void OnAddDay(const CAddDayRecord*, void*) {}
void OnError(int, int, void*) {}

const char16_t kForecast[] = u"\\templates\\OpenMeteoForecast.cwf";
const char16_t kCurrent[] = u"\\templates\\OpenMeteoCurrent.cwf";
const char16_t kHistory[] = u"\\templates\\OpenMeteoHistory.cwf";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-template-json-fuzz");
  const std::filesystem::path folder = std::filesystem::path(nvfuzz::HostTemplateFile()).parent_path();
  for (const char* name : {"OpenMeteoForecast.cwf", "OpenMeteoCurrent.cwf", "OpenMeteoHistory.cwf"}) {
    std::filesystem::copy_file(std::filesystem::path(NV_SHIPPED_TEMPLATES) / name, folder / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char16_t* script = data[0] == 'c' ? kCurrent : data[0] == 'h' ? kHistory : kForecast;
  CInputPage page(data + 1, size - 1);
  RunState state;
  CTemplateEngine engine(Deadline::In(600000));
  engine.Run(script, u"latitude=51.5000&longitude=-0.1300", data[0] == 'c' ? 1 : 0, nullptr,
             &state, OnAddDay, OnError, OnTrace, &state.abort, &page);
  return 0;
}
