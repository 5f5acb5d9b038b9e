// Streaming the place archive's entries line by line (see PlaceArchive.h).
#include "core/places/PlaceArchive.h"

#include <cstring>
#include <memory>

#include "core/base/ProgramEnvironment.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Verify.h"
#include "core/text/TextBasics.h"
#include "platform/files/files.h"
#include "platform/text/wtext.h"

namespace {

const unsigned kChunkSize = 40960;
const size_t kLineLimit = 255;
// The largest shipped entry (the country list) holds about 48 KB; four times that is room for
// growth. An entry that claims more is refused before it is read, and the reader stops any entry
// at its claimed size, so no archive can make a question read without end.
const unsigned long kEntryMaxBytes = 4ul * 50 * 1024;

std::string ReadPassword() {
  std::u16string text;
  if (!RegReadUserString(nullptr, NV_REGISTRY_KEY, PLACE_ARCHIVE_PASSWORD_SETTING, &text) ||
      text.empty())
    text = PLACE_ARCHIVE_PASSWORD_DEFAULT;
  return ToArchiveText(text.c_str());
}

// Splits the bytes into lines: a line ends at LF (a CR before it is dropped), a tab ends the
// line's text. What follows the last LF waits for the next chunk.
class CLineSplitter {
 public:
  bool Feed(const char* bytes, size_t size, const CPlaceArchive::LineVisitor& visit) {
    for (size_t i = 0; i < size; ++i) {
      const char c = bytes[i];
      if (c == '\n') {
        if (!Emit(visit)) return false;
        continue;
      }
      if (c == '\t') m_Cut = true;
      if (!m_Cut && m_Line.size() < kLineLimit) m_Line.push_back(c);
    }
    return true;
  }
  // A last line without a line end is still a line.
  bool Finish(const CPlaceArchive::LineVisitor& visit) {
    if (m_Line.empty()) return true;
    return Emit(visit);
  }

 private:
  bool Emit(const CPlaceArchive::LineVisitor& visit) {
    std::string line;
    line.swap(m_Line);
    m_Cut = false;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return visit(line);
  }

  std::string m_Line;
  bool m_Cut = false;
};

}  // namespace

SharedString PlaceArchivePath() {
  SharedString path;
  path.Set(DataPaths().m_DataPath.IsEmpty() ? u"" : DataPaths().m_DataPath.GetText());
  path.Append(u"\\locations.spd");
  return path;
}

std::string ToArchiveText(LPCWSTR text) {
  if (!text || !*text) return std::string();
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

SharedString FromArchiveText(const std::string& text) {
  SharedString out;
  if (text.empty()) return out;
  const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return out;
  std::u16string wide(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), size);
  out.Set(wide.c_str());
  return out;
}

CPlaceArchive::~CPlaceArchive() {
  if (m_File) nvzip::unzClose(m_File);
}

bool CPlaceArchive::Open() {
  const SharedString path = PlaceArchivePath();
  if (GetFileAttributesW(path.GetText()) == INVALID_FILE_ATTRIBUTES) {
    LogMessage(u"Missing data file %s", path.GetText());
    return false;
  }
  m_File = nvzip::unzOpen(path.GetText());
  if (!m_File) return false;
  m_Password = ReadPassword();
  return true;
}

bool CPlaceArchive::ReadCountryList(const LineVisitor& visit) {
  if (!m_File) return false;
  if (nvzip::unzLocateFile(m_File, "CountryPositions.txt", nvzip::UNZ_CASE_INSENSITIVE) !=
      nvzip::UNZ_OK)
    return false;
  bool stopped = false;
  return ReadCurrentEntry(visit, &stopped);
}

bool CPlaceArchive::ReadCountryEntries(const std::string& country, const EntryLineVisitor& visit) {
  if (!m_File) return true;
  const std::string wanted = UpperCaseAscii(country);
  if (nvzip::unzGoToFirstFile(m_File) != nvzip::UNZ_OK) return true;
  do {
    char name[257] = {};
    if (nvzip::unzGetCurrentFileInfo(m_File, name, sizeof(name)) != nvzip::UNZ_OK) continue;
    const std::string upper = UpperCaseAscii(name);
    if (upper == "COUNTRYPOSITIONS.TXT") continue;
    const size_t dot = upper.rfind('.');
    if (dot == std::string::npos) continue;
    if (!wanted.empty() && (upper.compare(0, dot, wanted) != 0 || dot != wanted.size())) continue;
    const std::string entryCountry(name, dot);
    bool stopped = false;
    // An entry that cannot be read is passed over.
    (void)ReadCurrentEntry([&](const std::string& line) { return visit(entryCountry, line); },
                           &stopped);
    if (stopped) return false;
  } while (nvzip::unzGoToNextFile(m_File) == nvzip::UNZ_OK);
  return true;
}

bool CPlaceArchive::ListCountries(std::vector<std::string>* names) {
  NV_VERIFY(names != nullptr);
  if (!m_File) return false;
  if (nvzip::unzGoToFirstFile(m_File) != nvzip::UNZ_OK) return true;
  do {
    char name[257] = {};
    if (nvzip::unzGetCurrentFileInfo(m_File, name, sizeof(name)) != nvzip::UNZ_OK) continue;
    const std::string entry(name);
    if (UpperCaseAscii(entry) == "COUNTRYPOSITIONS.TXT") continue;
    const size_t dot = entry.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    names->push_back(entry.substr(0, dot));
  } while (nvzip::unzGoToNextFile(m_File) == nvzip::UNZ_OK);
  return true;
}

bool CPlaceArchive::ReadCurrentEntry(const LineVisitor& visit, bool* stopped) {
  bool readFailed = false;
  if (ReadCurrentEntryOnce(visit, true, stopped, &readFailed)) return true;
  // An entry stored without the password reads once more from its start without it.
  if (!readFailed || *stopped) return false;
  readFailed = false;
  return ReadCurrentEntryOnce(visit, false, stopped, &readFailed);
}

bool CPlaceArchive::ReadCurrentEntryOnce(const LineVisitor& visit, bool withPassword, bool* stopped,
                                         bool* readFailed) {
  char name[257] = {};
  unsigned long size = 0;
  if (nvzip::unzGetCurrentFileInfo(m_File, name, sizeof(name), &size) != nvzip::UNZ_OK)
    return false;
  if (size > kEntryMaxBytes) {
    LogMessage(u"Place archive entry %S of %lu bytes refused", name, size);
    return false;
  }
  const int opened = withPassword ? nvzip::unzOpenCurrentFilePassword(m_File, m_Password.c_str())
                                  : nvzip::unzOpenCurrentFile(m_File);
  if (opened != nvzip::UNZ_OK) return false;
  std::unique_ptr<char[]> chunk(new char[kChunkSize]);
  CLineSplitter splitter;
  for (;;) {
    const int read = nvzip::unzReadCurrentFile(m_File, chunk.get(), kChunkSize);
    if (read < 0) {
      *readFailed = true;
      nvzip::unzCloseCurrentFile(m_File);
      return false;
    }
    if (read == 0) break;
    if (!splitter.Feed(chunk.get(), static_cast<size_t>(read), visit)) {
      *stopped = true;
      break;
    }
  }
  if (!*stopped && !splitter.Finish(visit)) *stopped = true;
  nvzip::unzCloseCurrentFile(m_File);
  return true;
}
