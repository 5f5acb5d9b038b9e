#include "core/base/LogSink.h"

#include <atomic>
#include <cstdarg>
#include <vector>

#include "core/text/SharedString.h"
#include "platform/text/wtext.h"

namespace {

const int kMessageBuffer = 2048;

std::atomic<CLogSink*> s_sink{nullptr};

CLogSink* SinkIfOn() {
  CLogSink* sink = s_sink.load();
  return sink && sink->IsOn() ? sink : nullptr;
}

}  // namespace

void SetLogSink(CLogSink* sink) { s_sink.store(sink); }

void RemoveLogSink(CLogSink* sink) {
  CLogSink* expected = sink;
  s_sink.compare_exchange_strong(expected, nullptr);
}

void LogMessage(LPCWSTR format, ...) {
  CLogSink* sink = SinkIfOn();
  if (!sink || !format) return;
  // A long format (a whole page quoted) gets room for its arguments beyond the usual line.
  const int formatLength = static_cast<int>(wcslen(format));
  const int size = formatLength + 256 > kMessageBuffer ? formatLength + 1024 : kMessageBuffer;
  std::vector<WCHAR> buffer(static_cast<size_t>(size));
  va_list args;
  va_start(args, format);
  FormatTextV(buffer.data(), size, format, args);
  va_end(args);
  sink->AddLine(buffer.data());
}

void WriteLogText(LPCWSTR text) {
  if (CLogSink* sink = SinkIfOn()) sink->AddLine(text);
}
