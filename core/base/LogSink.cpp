#include "core/base/LogSink.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "core/text/SharedString.h"
#include "platform/base/device_reset.h"
#include "platform/text/wtext.h"

namespace {

const int kMessageBuffer = 2048;

std::atomic<CLogSink*> s_sink{nullptr};

// Lines kept while no sink was on; bounded, for a program whose log stays off keeps them all.
constexpr size_t kMaxKeptLines = 64;
std::mutex s_keptLock;
std::vector<std::u16string> s_kept;
// Lines kept on one device are not another's.
const bool kForgetsKeptLines = nvbase::AddDeviceReset([] {
  std::lock_guard<std::mutex> hold(s_keptLock);
  s_kept.clear();
});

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

void LogMessageKept(LPCWSTR format, ...) {
  if (!format) return;
  std::vector<WCHAR> buffer(kMessageBuffer);
  va_list args;
  va_start(args, format);
  FormatTextV(buffer.data(), kMessageBuffer, format, args);
  va_end(args);
  if (CLogSink* sink = SinkIfOn()) {
    FlushKeptLogLines();
    sink->AddLine(buffer.data());
    return;
  }
  std::lock_guard<std::mutex> hold(s_keptLock);
  if (s_kept.size() < kMaxKeptLines) s_kept.emplace_back(buffer.data());
}

void FlushKeptLogLines() {
  CLogSink* sink = SinkIfOn();
  if (!sink) return;
  std::vector<std::u16string> lines;
  {
    std::lock_guard<std::mutex> hold(s_keptLock);
    lines.swap(s_kept);
  }
  for (const std::u16string& line : lines) sink->AddLine(line.c_str());
}
