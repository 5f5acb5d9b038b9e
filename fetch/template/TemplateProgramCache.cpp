#include "fetch/template/TemplateProgramCache.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/signalling/Verify.h"
#include "platform/base/device_reset.h"
#include "platform/files/files.h"

namespace {

// A program keeps a handful of scripts; a bound keeps a test program that writes hundreds of
// them from holding them all.
const size_t kMostKept = 32;

struct CKeptProgram {
  std::string bytes;
  std::shared_ptr<CTemplateProgram> program;
};

std::mutex g_Lock;
std::unordered_map<std::u16string, CKeptProgram>& Kept() {
  static std::unordered_map<std::u16string, CKeptProgram> kept;
  return kept;
}

const bool kForgetsPrograms = nvbase::AddDeviceReset(&CTemplateProgramCache::Forget);

}  // namespace

bool CTemplateProgramCache::ReadScript(LPCWSTR path, std::string* bytes, size_t most,
                                       unsigned long long* size) {
  NV_VERIFY(path && bytes);
  std::FILE* file = _wfopen(path, u"rb");
  if (!file) return false;
  bytes->clear();
  // The size first: a file too large is not read into memory at all.
  unsigned long long found = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (end > 0) found = static_cast<unsigned long long>(end);
  }
  bool whole = std::fseek(file, 0, SEEK_SET) == 0;
  if (whole && found <= most) {
    char block[16384];
    size_t n = 0;
    // One that grew meanwhile is read only a byte beyond the bound, which tells it.
    while (bytes->size() <= most &&
           (n = std::fread(block, 1, std::min(sizeof block, most + 1 - bytes->size()), file)) > 0)
      bytes->append(block, n);
    whole = !std::ferror(file);
    found = std::max<unsigned long long>(found, bytes->size());
    if (found > most) bytes->clear();
  }
  std::fclose(file);
  if (size) *size = found;
  return whole;
}

std::shared_ptr<CTemplateProgram> CTemplateProgramCache::Find(const std::u16string& path,
                                                              const std::string& bytes) {
  std::lock_guard<std::mutex> hold(g_Lock);
  auto found = Kept().find(path);
  if (found == Kept().end() || found->second.bytes != bytes) return nullptr;
  return found->second.program;
}

void CTemplateProgramCache::Keep(const std::u16string& path, std::string bytes,
                                 std::shared_ptr<CTemplateProgram> program) {
  NV_VERIFY(program != nullptr);
  std::lock_guard<std::mutex> hold(g_Lock);
  auto& kept = Kept();
  if (kept.size() >= kMostKept && kept.find(path) == kept.end()) kept.erase(kept.begin());
  kept[path] = CKeptProgram{std::move(bytes), std::move(program)};
}

void CTemplateProgramCache::Forget() {
  std::lock_guard<std::mutex> hold(g_Lock);
  Kept().clear();
}
