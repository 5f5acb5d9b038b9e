// Both encodings a skin file may use, read through the platform's device-path streams.
#include "skin/layout/SkinLineReader.h"

#include <cstring>

#include "platform/files/files.h"
#include "platform/text/wtext.h"

// Turns either encoding into UTF-16 lines: ReadLine fetches one piece into a fixed buffer,
// converts it if it is 8-bit, and drops a byte-order mark only while m_AtStart holds. A failed
// open leaves the stream null, and reading then yields false and zero bytes. TakeBytesRead
// measures progress by the stream position.
CSkinLineReader::CSkinLineReader(const std::u16string& path, Encoding encoding)
    : m_Encoding(encoding) {
  m_File = _wfopen(path.c_str(), encoding == Encoding::Utf16 ? u"rb" : u"rt");
}

CSkinLineReader::~CSkinLineReader() {
  if (m_File)
    std::fclose(m_File);
}

bool CSkinLineReader::ReadLine(std::u16string& line) {
  if (!m_File)
    return false;
  line.clear();
  if (m_Encoding == Encoding::Utf16) {
    WCHAR buffer[LineBufferSize];
    if (!fgetws(buffer, LineBufferSize, m_File))
      return false;
    line = buffer;
    if (m_AtStart && !line.empty() && line[0] == u'\xFEFF')
      line.erase(0, 1);
  } else {
    char buffer[LineBufferSize];
    if (!std::fgets(buffer, LineBufferSize, m_File))
      return false;
    const char* text = buffer;
    if (m_AtStart && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0)
      text += 3;
    int length = static_cast<int>(std::strlen(text));
    if (length > 0) {
      line.resize(static_cast<size_t>(length));
      // UTF-16 needs no more units than the text has bytes, so length is capacity enough; a
      // double-byte character yields one unit, hence the second resize.
      int converted = MultiByteToWideChar(CP_ACP, 0, text, length, line.data(), length);
      line.resize(static_cast<size_t>(converted > 0 ? converted : 0));
    }
  }
  m_AtStart = false;
  return true;
}

long long CSkinLineReader::TakeBytesRead() {
  if (!m_File) return 0;
  const long long at = std::ftell(m_File);
  // Also covers ftell failing with -1, since m_Counted starts at 0 and never falls.
  if (at < m_Counted) return 0;
  const long long read = at - m_Counted;
  m_Counted = at;
  return read;
}
