#include "core/registry/SettingsFile.h"

#include <cstdio>

#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

// Files are read whole: a settings file is at most a few megabytes.
bool ReadAllBytes(LPCWSTR path, std::string* bytes) {
  std::FILE* stream = _wfopen(path, u"rb");
  if (!stream) return false;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes->append(buffer, got);
  // A read that failed halfway would pass for a file that ends there.
  const bool whole = !std::ferror(stream);
  std::fclose(stream);
  return whole;
}

// The text into a new file beside the path, checked at each write, the flush and the close, which
// then takes the path's name over the old file: a card that fills meanwhile, or a rename that
// fails, leaves the old file (or none) and no part of the new one. False with the reason in
// *error.
bool WriteWholeFile(const std::u16string& path, const std::string& text, DWORD* error) {
  const std::u16string part = path + u".part";
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  bool ok = true;
  auto fail = [&](DWORD why) {
    ok = false;
    *error = why;
  };
  DWORD written = 0;
  if (!WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr)) fail(GetLastError());
  // A short write without an error is a card that took what it had room for.
  if (ok && written != text.size()) fail(ERROR_DISK_FULL);
  if (ok && !FlushFileBuffers(file)) fail(GetLastError());
  if (!CloseHandle(file) && ok) fail(GetLastError());
  // The whole new file takes the name over the old one in one step: a rename that fails leaves
  // the old file as it was. A read-only one stays and refuses the write.
  if (ok && !MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
    fail(GetLastError());
  if (!ok) (void)DeleteFileW(part.c_str());
  return ok;
}

// A file saved by an editor may carry a byte-order mark, and a UTF-16 one is UTF-16 throughout;
// either reads as the same text.
std::u16string DecodeText(const std::string& bytes) {
  auto starts = [&](const char* mark, size_t n) { return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0; };
  const bool little = starts("\xFF\xFE", 2);
  if (little || starts("\xFE\xFF", 2)) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto lo = (unsigned char)bytes[little ? i : i + 1];
      const auto hi = (unsigned char)bytes[little ? i + 1 : i];
      text += (char16_t)(lo | (hi << 8));
    }
    return text;
  }
  return nvtext::FromUtf8(starts("\xEF\xBB\xBF", 3) ? std::string_view(bytes).substr(3) : std::string_view(bytes));
}

// A value holding a control character (a line break above all) is written on a line whose name
// ends in this mark, with those characters and the backslash escaped; values without one are
// written as they are, so files of earlier versions, whose paths hold backslashes, read the same.
constexpr char16_t kEscapedMark = u'*';

bool NeedsEscape(const std::u16string& value) {
  for (char16_t c : value)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::u16string Escape(const std::u16string& value) {
  std::u16string text;
  for (char16_t c : value) {
    if (c == u'\\') {
      text += u"\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      static const char16_t kHex[] = u"0123456789ABCDEF";
      text += u"\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    } else {
      text += c;
    }
  }
  return text;
}

// The reverse of Escape; a backslash that starts no escape stands for itself.
std::u16string Unescape(std::u16string_view text) {
  std::u16string value;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') {
      value += u'\\';
      ++i;
    } else if (text[i] == u'\\' && i + 3 < text.size() && text[i + 1] == u'x' && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      value += (char16_t)(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      value += text[i];
    }
  }
  return value;
}

}  // namespace

CSettingsFile::CSettingsFile(LPCWSTR path, Mode mode)
    : m_Path(path ? path : u""), m_Mode(mode), m_Closed(false) {
  if (m_Mode == kRead) Parse();
}

CSettingsFile::~CSettingsFile() { (void)Close(); }

bool CSettingsFile::Close() {
  if (m_Closed) return m_Mode != kWrite || m_Written;
  m_Closed = true;
  if (m_Mode == kWrite && m_Path.empty()) m_WriteError = ERROR_INVALID_NAME;
  if (m_Mode == kWrite && !m_Path.empty()) m_Written = Write();
  m_Path.clear();
  m_Index.clear();
  m_Sections.clear();
  m_Collected.clear();
  return m_Mode != kWrite || m_Written;
}

void CSettingsFile::Parse() {
  std::string bytes;
  if (m_Path.empty() || !ReadAllBytes(m_Path.c_str(), &bytes)) return;
  m_WasRead = true;
  const std::u16string text = DecodeText(bytes);
  Section* current = nullptr;
  bool stop = false;
  size_t start = 0;
  // Lines end with a line feed, a carriage return or both, as the editor that saved it chose;
  // the last line may lack its line end.
  while (start < text.size() && !stop) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    ParseLine(std::u16string_view(text).substr(start, end - start), &current, &stop);
    start = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
  }
}

void CSettingsFile::ParseLine(std::u16string_view line, Section** current, bool* stop) {
  // A line holds no line end here, so the blanks trimmed are blanks and tabs.
  const std::u16string trimmed = TrimmedBlanks(line);
  if (trimmed.empty()) return;
  if (trimmed[0] == u'[') {
    std::u16string_view name = std::u16string_view(trimmed).substr(1);
    if (!name.empty() && name.back() == u']') name.remove_suffix(1);
    *current = AddSection(UpperCase(TrimmedBlanks(name)));
    return;
  }
  // Anything else before the first section (a comment, other text) means this is no settings
  // file: nothing more is read.
  if (!*current) {
    *stop = true;
    return;
  }
  size_t equals = line.find(u'=');
  if (equals == std::u16string::npos) return;
  std::u16string_view name = line.substr(0, equals);
  std::u16string value(line.substr(equals + 1));
  if (!name.empty() && name.back() == kEscapedMark) {
    name.remove_suffix(1);
    value = Unescape(value);
  } else {
    size_t nul = value.find(u'\0');
    if (nul != std::u16string::npos) value.resize(nul);
  }
  SetEntry(*current, UpperCase(std::u16string(name)), value);
}

bool CSettingsFile::Write() {
  std::string text;
  for (const auto& [name, section] : m_Index) {
    text += "[" + nvtext::ToUtf8(name) + "]\n";
    for (const auto& [entry, value] : section->entries) {
      if (NeedsEscape(value))
        text += nvtext::ToUtf8(entry) + (char)kEscapedMark + "=" + nvtext::ToUtf8(Escape(value)) + "\n";
      else
        text += nvtext::ToUtf8(entry) + "=" + nvtext::ToUtf8(value) + "\n";
    }
  }
  return WriteWholeFile(m_Path, text, &m_WriteError);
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

bool CSettingsFile::HasSection(LPCWSTR keyPath) const {
  return keyPath && FindSection(UpperCase(keyPath)) != nullptr;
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
  // A number beyond 32 bits would wrap into some other setting's value.
  return ParseDword(value->c_str(), out);
}

bool CSettingsFile::SetString(LPCWSTR keyPath, LPCWSTR name, LPCWSTR text) {
  if (m_Mode == kCollect && !m_Closed && keyPath && name && text) {
    m_Collected.push_back({keyPath, name, false, 0, text});
    return true;
  }
  if (m_Mode != kWrite || m_Closed || !keyPath || !name || !text) return false;
  const std::u16string upperKey = UpperCase(keyPath);
  Section* section = const_cast<Section*>(FindSection(upperKey));
  if (!section) section = AddSection(upperKey);
  SetEntry(section, UpperCase(name), text);
  return true;
}

bool CSettingsFile::SetDword(LPCWSTR keyPath, LPCWSTR name, DWORD value) {
  if (m_Mode == kCollect && !m_Closed && keyPath && name) {
    m_Collected.push_back({keyPath, name, true, value, u""});
    return true;
  }
  WCHAR text[32];
  swprintf(text, 32, u"%ld", (long)(int32_t)value);
  return SetString(keyPath, name, text);
}
