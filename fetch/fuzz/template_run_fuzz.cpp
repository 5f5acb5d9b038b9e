// libFuzzer target over whole template runs: every input is a script that is parsed and, when
// it parses, run over a fixed page handed over from memory. The run is aborted after a bounded
// number of trace lines (every loop pass writes one), so an endless loop ends too.
#include <cstdint>

#include "fetch/fuzz/fuzz_device.h"
#include "fetch/template/TemplateEngine.h"
#include "fetch/template/TemplatePageFetcher.h"

namespace {

const char kPage[] =
    "<html><head><title>Fuzz</title></head><body>\n<p>  <b>Hello</b>  World</p>\n"
    "<div id=\"now\">Now: <span class=\"temp\">21</span> &deg;C <b>Sunny</b></div>\n"
    "<table id=\"days\"><tr><td>Monday</td><td>18</td><td>9</td></tr>\n"
    "<tr><td>Tuesday</td><td>20</td><td>11</td></tr></table>\n"
    "<p class=\"alert\"><b>Storm</b> warning&nbsp;for Caf\xc3\xa9</p><em>unclosed <i\n";

class CFixedPage : public ITemplatePageFetcher {
 public:
  bool DownloadPage(LPCWSTR, bool, const Deadline&, const CStopFlag*, WCHAR** data, DWORD* length, DWORD* status,
                    DWORD* elapsedMs) override {
    size_t n = sizeof(kPage) - 1;
    WCHAR* page = new WCHAR[n + 1];
    for (size_t i = 0; i < n; ++i) page[i] = static_cast<unsigned char>(kPage[i]);
    page[n] = 0;
    *data = page;
    *length = static_cast<DWORD>(n);
    *status = 200;
    *elapsedMs = 0;
    return true;
  }
  void RecordDownloadResult(DWORD, DWORD) override {}
};

struct RunState {
  CStopFlag abort;
  int traces = 0;
};

void OnTrace(LPCWSTR, void* context) {
  RunState* state = static_cast<RunState*>(context);
  if (++state->traces > 2000) state->abort.Set();
}
void OnAddDay(const CAddDayRecord*, void* context) { OnTrace(nullptr, context); }
void OnError(int, int, void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nvfuzz::MakeFuzzDevice(argc, argv, "nv-template-run-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nvfuzz::WriteTemplateInput(data, size);
  CFixedPage page;
  RunState state;
  CTemplateEngine engine(Deadline::In(600000));
  engine.Run(nvfuzz::kTemplatePath, u"127.0.0.1", 1, nullptr, &state, OnAddDay, OnError, OnTrace,
             &state.abort, &page);
  return 0;
}
