// Reads a skin layout file line by line, either as UTF-16LE text or as 8-bit text in the ANSI
// code page, so that the parser sees one kind of line whatever the file was saved as.
#pragma once

#include <cstdio>
#include <string>

#include "platform/base/types.h"

class CSkinLineReader {
 public:
  enum class Encoding { Utf16, EightBit };

  // Opens a device path; IsOpen tells whether that worked.
  CSkinLineReader(const std::u16string& path, Encoding encoding);
  ~CSkinLineReader();
  CSkinLineReader(const CSkinLineReader&) = delete;
  CSkinLineReader& operator=(const CSkinLineReader&) = delete;

  [[nodiscard]] bool IsOpen() const { return m_File != nullptr; }

  // The next physical line with its line end, in pieces of at most 1023 characters; false at
  // the end of the file. A byte-order mark at the start of the file is not part of the line.
  [[nodiscard]] bool ReadLine(std::u16string& line);
  // The bytes of the file read since the last call (or since it was opened).
  [[nodiscard]] long long TakeBytesRead();

 private:
  static constexpr int LineBufferSize = 1024;

  std::FILE* m_File = nullptr;
  Encoding m_Encoding;
  bool m_AtStart = true;
  long long m_Counted = 0;
};
