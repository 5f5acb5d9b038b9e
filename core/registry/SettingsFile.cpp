#include "core/registry/SettingsFile.h"

#include <cstdio>

#include "core/text/TextBasics.h"
#include "platform/files/files.h"
#include "platform/text/wtext.h"

namespace {

// Files are read whole: a settings file is at most a few megabytes.
bool ReadAllBytes(LPCWSTR path, std::string* bytes) {
  std::FILE* stream = _wfopen(path, u"rb");
  if (!stream) return false;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes->append(buffer, got);
  std::fclose(stream);
  return true;
}

}  // namespace

CSettingsFile::CSettingsFile(LPCWSTR path, Mode mode)
    : m_Path(path ? path : u""), m_Mode(mode), m_Closed(false) {
  if (m_Mode == kRead) Parse();
}

CSettingsFile::~CSettingsFile() { Close(); }

void CSettingsFile::Close() {
  if (m_Closed) return;
  m_Closed = true;
  if (m_Mode == kWrite && !m_Path.empty()) Write();
  m_Path.clear();
  m_Index.clear();
  m_Sections.clear();
}

void CSettingsFile::Parse() {
  std::string bytes;
  if (m_Path.empty() || !ReadAllBytes(m_Path.c_str(), &bytes)) return;
  Section* current = nullptr;
  bool stop = false;
  size_t start = 0;
  while (start < bytes.size() && !stop) {
    size_t end = bytes.find('\n', start);
    // The last line may lack its line end; it is read whole all the same.
    size_t stopAt = end == std::string::npos ? bytes.size() : end;
    std::string_view line(bytes.data() + start, stopAt - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ParseLine(nvtext::FromUtf8(line), &current, &stop);
    start = stopAt + 1;
  }
}

void CSettingsFile::ParseLine(const std::u16string& line, Section** current, bool* stop) {
  if (!line.empty() && line[0] == u'[') {
    std::u16string name = line.substr(1);
    if (!name.empty() && name.back() == u']') name.pop_back();
    *current = AddSection(UpperCase(name));
    return;
  }
  // Anything before the first section (a byte-order mark, a comment) means this is no settings
  // file: nothing more is read.
  if (!*current) {
    *stop = true;
    return;
  }
  size_t equals = line.find(u'=');
  if (equals == std::u16string::npos) return;
  std::u16string value = line.substr(equals + 1);
  size_t nul = value.find(u'\0');
  if (nul != std::u16string::npos) value.resize(nul);
  SetEntry(*current, UpperCase(line.substr(0, equals)), value);
}

void CSettingsFile::Write() const {
  std::string text;
  for (const auto& [name, section] : m_Index) {
    text += "[" + nvtext::ToUtf8(name) + "]\n";
    for (const auto& [entry, value] : section->entries)
      text += nvtext::ToUtf8(entry) + "=" + nvtext::ToUtf8(value) + "\n";
  }
  std::FILE* stream = _wfopen(m_Path.c_str(), u"wb");
  if (!stream) return;
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  std::fclose(stream);
}

CSettingsFile::Section* CSettingsFile::AddSection(const std::u16string& upperName) {
  Section* section = &m_Sections.emplace_back(Section{upperName, {}});
  // A name already there gets the new section after its others.
  m_Index.emplace(upperName, section);
  return section;
}

const CSettingsFile::Section* CSettingsFile::FindSection(const std::u16string& upperName) const {
  auto it = m_Index.lower_bound(upperName);
  return it != m_Index.end() && it->first == upperName ? it->second : nullptr;
}

void CSettingsFile::SetEntry(Section* section, const std::u16string& upperName,
                             const std::u16string& value) {
  section->entries.insert_or_assign(upperName, value);
}

const std::u16string* CSettingsFile::FindValue(LPCWSTR keyPath, LPCWSTR name) const {
  if (m_Mode != kRead || !keyPath || !name) return nullptr;
  const Section* section = FindSection(UpperCase(keyPath));
  if (!section) return nullptr;
  auto it = section->entries.find(UpperCase(name));
  return it == section->entries.end() ? nullptr : &it->second;
}

bool CSettingsFile::GetString(LPCWSTR keyPath, LPCWSTR name, std::u16string* out) const {
  const std::u16string* value = FindValue(keyPath, name);
  if (!value || !out) return false;
  *out = *value;
  return true;
}

bool CSettingsFile::GetDword(LPCWSTR keyPath, LPCWSTR name, DWORD* out) const {
  const std::u16string* value = FindValue(keyPath, name);
  if (!value || !out) return false;
  long number = 0;
  if (swscanf(value->c_str(), u"%ld", &number) != 1) return false;
  *out = (DWORD)number;
  return true;
}

bool CSettingsFile::SetString(LPCWSTR keyPath, LPCWSTR name, LPCWSTR text) {
  if (m_Mode != kWrite || m_Closed || !keyPath || !name || !text) return false;
  const std::u16string upperKey = UpperCase(keyPath);
  Section* section = const_cast<Section*>(FindSection(upperKey));
  if (!section) section = AddSection(upperKey);
  SetEntry(section, UpperCase(name), text);
  return true;
}

bool CSettingsFile::SetDword(LPCWSTR keyPath, LPCWSTR name, DWORD value) {
  WCHAR text[32];
  swprintf(text, 32, u"%ld", (long)(int32_t)value);
  return SetString(keyPath, name, text);
}
