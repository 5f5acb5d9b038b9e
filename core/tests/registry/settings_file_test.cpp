// The settings file and the routing of record values to a file or the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/registry/RegValue.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "platform/files/files.h"
#include "platform/testing/small_card.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

// Shared by most tests here. Each test that uses it first writes the file anew, with PutFile or a
// write-mode CSettingsFile, so what an earlier test left behind does not matter.
const WCHAR kFile[] = u"\\settings-test.nvs";

// Writes the bytes as they are: binary mode turns no line end into another, and the length comes
// from the string, so the zero bytes of UTF-16 text go out too. An ASSERT that fails here leaves
// only this function; the calling test goes on.
void PutFile(const std::string& bytes, LPCWSTR path = kFile) {
  std::FILE* stream = _wfopen(path, u"wb");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
  std::fclose(stream);
}

// Reads the raw bytes back, past CSettingsFile, so a test sees the exact text on disk. A file that
// cannot be opened gives "<missing>", an empty one gives "".
std::string GetFile(LPCWSTR path = kFile) {
  std::string bytes;
  std::FILE* stream = _wfopen(path, u"rb");
  if (!stream) return "<missing>";
  char buffer[1024];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, got);
  std::fclose(stream);
  return bytes;
}

// The value as read back, or "<none>".
std::string Lookup(const CSettingsFile& file, LPCWSTR key, LPCWSTR name) {
  std::u16string text;
  if (!file.GetString(key, name, &text)) return "<none>";
  return nvtext::ToUtf8(text);
}

}  // namespace

TEST(SettingsFile, ReadsWhatTheFileSays) {
  struct Case {
    const char* why;
    // A std::string because the UTF-16 rows hold zero bytes, which would end a plain literal
    // early; those rows pass their length, 18 bytes, or nine units with the mark. In the
    // big-endian row the 7 stands in a literal of its own, as \07 would be read as one octal
    // escape.
    std::string file;
    const char16_t* key;
    const char16_t* name;
    // In UTF-8 whatever the file's encoding: the little-endian row stores U+00FC as FC 00 and
    // expects C3 BC.
    std::string expected;
  } cases[] = {
      {"names ignore case", "[Software\\Quelmor\\Nimbova]\nname=1\n", u"software\\quelmor\\nimbova",
       u"Name", "1"},
      {"a first line that is no section ends the file", "; comment\n[A]\nX=1\n", u"A", u"X",
       "<none>"},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF[A]\nX=1\n", u"A", u"X", "1"},
      {"a UTF-16 little-endian file", std::string("\xFF\xFE[\0A\0]\0\n\0X\0=\0\xFC\0\n\0", 18), u"A", u"X",
       "\xC3\xBC"},
      {"a UTF-16 big-endian file", std::string("\xFE\xFF\0[\0A\0]\0\r\0\n\0X\0=\0" "7", 18), u"A", u"X", "7"},
      {"CR line ends", "[A]\rX=7\rY=8\r", u"A", u"Y", "8"},
      {"blanks around the section line and its name", "  [ A ] \t\nX=3\n", u"A", u"X", "3"},
      {"a blank line before the first section", "\n[A]\nX=4\n", u"A", u"X", "4"},
      {"a value keeps its blanks", "[A]\nX= 5 \n", u"A", u"X", " 5 "},
      {"the first of two equal sections is seen", "[A]\nX=1\n[A]\nX=2\nY=3\n", u"A", u"Y",
       "<none>"},
      {"a repeated name replaces the value", "[A]\nX=1\nX=2\n", u"A", u"X", "2"},
      {"a value may hold '='", "[A]\nQ=a=b\n", u"A", u"Q", "a=b"},
      {"an empty value", "[A]\nNAME=\n", u"A", u"NAME", ""},
      {"a line without '=' is ignored", "[A]\nnothing here\nX=5\n", u"A", u"X", "5"},
      {"CR LF line ends", "[A]\r\nX=7\r\n", u"A", u"X", "7"},
      {"a last line without line end is read whole", "[A]\nX=last", u"A", u"X", "last"},
      {"a last section line without line end keeps its name", "[A]\nX=1\n[ABC]", u"ABC", u"X",
       "<none>"},
      {"a long value is read whole", "[A]\nX=" + std::string(600, 'v') + "\nY=2\n", u"A", u"Y",
       "2"},
      {"UTF-8 text", "[A]\nX=Z\xC3\xBCrich\n", u"A", u"X", "Z\xC3\xBCrich"},
  };
  for (const Case& c : cases) {
    PutFile(c.file);
    // A new object for each row, made after PutFile, so nothing read from the row before can
    // answer for this one.
    CSettingsFile file(kFile, CSettingsFile::kRead);
    EXPECT_EQ(Lookup(file, c.key, c.name), c.expected) << c.why;
  }

  PutFile("[A]\nX=1\n[ABC]");
  CSettingsFile last(kFile, CSettingsFile::kRead);
  std::u16string text;
  EXPECT_FALSE(last.GetString(u"AB", u"X", &text)) << "the section is ABC, not AB";
}

TEST(SettingsFile, DwordsAreSignedDecimal) {
  PutFile("[A]\nM=-1\nE=\nT=12abc\nN=abc\n");
  CSettingsFile file(kFile, CSettingsFile::kRead);
  // 77 is in none of the lines above, so finding it after a failed read shows that the target was
  // not written, not even with 0.
  DWORD value = 77;
  EXPECT_TRUE(file.GetDword(u"A", u"M", &value));
  // The text is read as a signed number and its 32 bits are kept, so -1 becomes 0xFFFFFFFF.
  EXPECT_EQ(value, 0xFFFFFFFFu);
  value = 77;
  // E is present but empty. As a string that would be a good value; as a number it fails just like
  // the letters of N.
  EXPECT_FALSE(file.GetDword(u"A", u"E", &value));
  EXPECT_FALSE(file.GetDword(u"A", u"N", &value));
  EXPECT_EQ(value, 77u) << "a failed read leaves the target alone";
  // A value that only begins with a number is none: a file's "12abc" is not taken for 12.
  EXPECT_FALSE(file.GetDword(u"A", u"T", &value));
  EXPECT_EQ(value, 77u);
}

TEST(SettingsFile, WritesSortedSectionsAndNames) {
  {
    // Close is not called here: the end of the block destroys the object, and that writes the
    // file. GetFile must therefore come after the block.
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    // Given out of order on purpose: section B before A, Beta before ALPHA. The expected text has
    // both sorted, with section and value names in capitals.
    EXPECT_TRUE(file.SetString(u"Software\\B", u"Beta", u"b"));
    EXPECT_TRUE(file.SetString(u"Software\\B", u"ALPHA", u"a"));
    EXPECT_TRUE(file.SetString(u"Software\\B", u"gamma", u"g"));
    EXPECT_TRUE(file.SetDword(u"software\\a", u"Big", 0xFFFFFFFFu));
    // Same section and name as the line above but for case, so it replaces that value instead of
    // adding a second one. 0x80000000 has the top bit set and is written as the signed number
    // -2147483648.
    EXPECT_TRUE(file.SetDword(u"SOFTWARE\\A", u"big", 0x80000000u));
    std::u16string text;
    EXPECT_FALSE(file.GetString(u"Software\\B", u"Beta", &text)) << "a write-mode file reads nothing";
  }
  EXPECT_EQ(GetFile(),
            "[SOFTWARE\\A]\nBIG=-2147483648\n[SOFTWARE\\B]\nALPHA=a\nBETA=b\nGAMMA=g\n");

  CSettingsFile file(kFile, CSettingsFile::kRead);
  EXPECT_FALSE(file.SetString(u"X", u"Y", u"z")) << "a read-mode file takes no writes";
  DWORD value = 0;
  // The way back: -2147483648 gives 0x80000000 again, so a DWORD above the signed range survives
  // the file.
  EXPECT_TRUE(file.GetDword(u"Software\\A", u"Big", &value));
  EXPECT_EQ(value, 0x80000000u);
}

TEST(SettingsFile, WhatIsWrittenReadsBackIdentical) {
  // Each value could upset a line-based format: nothing at all, outer blanks, the separator, a
  // section look-alike, a length beyond small buffers, a character outside the 16-bit range (two
  // UTF-16 units), and line breaks.
  const std::u16string values[] = {u"", u"  padded  ", u"a=b=c", u"[not a section]",
                                   std::u16string(2000, u'x'), u"\u00e9\u4e2d\U0001F600",
                                   u"\\\\server\\share",
                                   // Line breaks and other control characters, beside backslashes
                                   // that look like their escapes.
                                   u"London\n[SOFTWARE\\QUELMOR\\NIMBOVA\\UPDATE]\r\nEXPIREIMAGES=1",
                                   u"tab\there\\x0A\\\\\x01\x7F"};
  {
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    int n = 0;
    // The names V0, V1 and so on come from the position in the array, so both loops must walk it
    // in the same order and count alike.
    for (const std::u16string& value : values) {
      WCHAR name[16];
      swprintf(name, 16, u"V%d", n++);
      ASSERT_TRUE(file.SetString(u"K", name, value.c_str()));
    }
  }
  CSettingsFile file(kFile, CSettingsFile::kRead);
  int n = 0;
  for (const std::u16string& value : values) {
    WCHAR name[16];
    swprintf(name, 16, u"V%d", n++);
    std::u16string text;
    // The count has already moved on here, so a failure for V0 is shown as 1.
    ASSERT_TRUE(file.GetString(u"K", name, &text)) << n;
    EXPECT_EQ(text, value) << n;
  }
}

// A value never makes lines of its own: the one with line breaks stays on its line, so the file
// has no section but its own; a value of an older file, whose backslashes look like escapes,
// reads as it stands.
TEST(SettingsFile, AValueWithLineBreaksStaysOneLine) {
  {
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    ASSERT_TRUE(file.SetString(u"K", u"CityName", u"London\n[SOFTWARE\\QUELMOR\\NIMBOVA\\UPDATE]\nEXPIREIMAGES=1"));
  }
  const std::string written = GetFile();
  // One line end for [K] and one for the entry. The value holds two line breaks of its own, so
  // written raw it would make the count four.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
  // After a raw line break the bracketed text would start a line, and EXPIREIMAGES=1 would be read
  // as a setting of that section.
  EXPECT_EQ(written.find("\n[SOFTWARE"), std::string::npos) << written;

  // The C++ literal doubles the backslashes; the file holds \x0A\\share after the equals sign, and
  // the lookup below expects those same characters.
  PutFile("[K]\nPATH=\\x0A\\\\share\n");
  CSettingsFile file(kFile, CSettingsFile::kRead);
  EXPECT_EQ(Lookup(file, u"K", u"PATH"), "\\x0A\\\\share");
}

TEST(SettingsFile, MissingFileAndUnwritableFile) {
  // A missing file is no error when the object is made. It behaves as a file without settings, and
  // WasRead tells the two apart.
  CSettingsFile missing(u"\\no such file.nvs", CSettingsFile::kRead);
  std::u16string text;
  EXPECT_FALSE(missing.GetString(u"A", u"X", &text));
  EXPECT_FALSE(missing.WasRead());
  CSettingsFile file(u"\\no such folder\\out.nvs", CSettingsFile::kWrite);
  // Accepted although the folder does not exist: the path matters only when the file is written,
  // so the failure shows at Close.
  EXPECT_TRUE(file.SetString(u"A", u"X", u"1"));
  EXPECT_FALSE(file.Close()) << "a file that is not written is told";
  EXPECT_EQ(file.WriteError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(_wfopen(u"\\no such folder\\out.nvs", u"rb"), nullptr);
}

// A card with too little room, or one that may not be written: the write is told as failed, with
// why, and leaves neither a file cut short nor a part of one; an older file of the name stays as
// it was.
TEST(SettingsFile, AFileIsWrittenWholeOrNotAtAll) {
  // The card's folder in the device, where the card is mounted.
  ASSERT_TRUE(CreateDirectoryW(u"\\card", nullptr));
  // Its own small file system, so that it can be filled and write-protected without touching the
  // rest of the device's files.
  nvtest::SmallCard card;
  std::string why;
  if (!card.Mount(nvtest::DeviceRoot() + "/fs/card", 1024 * 1024, &why))
    GTEST_SKIP() << "no small file system can be mounted here: " << why;
  const WCHAR path[] = u"\\card\\settings.nvs";
  // Put there before the card is filled, while there is still room for it. Both failing writes
  // below must leave exactly these bytes.
  PutFile("[OLD]\nA=1\n", path);
  auto write = [&](DWORD* error) {
    CSettingsFile file(path, CSettingsFile::kWrite);
    // Some 40 KB: more than the 4 KB the card has left.
    for (int i = 0; i < 400; ++i)
      EXPECT_TRUE(file.SetString(u"SOFTWARE\\QUELMOR\\NIMBOVA",
                                 (u"ICAOSTATION" + nvtext::FromUtf8(std::to_string(i))).c_str(),
                                 std::u16string(90, u'x').c_str()));
    // Closed by hand because a destructor cannot return a result. The error is read after it,
    // while the object still lives.
    const bool written = file.Close();
    *error = file.WriteError();
    return written;
  };
  DWORD error = 0;
  ASSERT_TRUE(card.Fill(4096));
  EXPECT_FALSE(write(&error));
  EXPECT_EQ(error, (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(GetFile(path), "[OLD]\nA=1\n");
  // A failed write must also clear away its partial file, which would otherwise go on taking up
  // room on a full card.
  EXPECT_EQ(GetFileAttributesW(u"\\card\\settings.nvs.part"), INVALID_FILE_ATTRIBUTES);

  // The room is given back first, so that the second failure can only come from the write
  // protection: the error must be access denied and no longer disk full.
  ASSERT_TRUE(card.Unfill());
  ASSERT_TRUE(card.MakeReadOnly());
  EXPECT_FALSE(write(&error));
  EXPECT_EQ(error, (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetFile(path), "[OLD]\nA=1\n");
}

TEST(SettingsFile, AWholeFileReplacesAnOlderOne) {
  PutFile("[OLD]\nA=1\n");
  CSettingsFile file(kFile, CSettingsFile::kWrite);
  ASSERT_TRUE(file.SetString(u"NEW", u"B", u"2"));
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(file.Close()) << "a second close tells the same";
  // The object is still alive here, so it is Close and not the destructor that put the text on
  // disk. The old section is gone: the new file replaces the old one and is not merged with it.
  EXPECT_EQ(GetFile(), "[NEW]\nB=2\n");
}

TEST(SettingsRouting, FileOrRegistry) {
  const WCHAR key[] = NV_REGISTRY_KEY u"\\RoutingTest";
  CRegDwordValue timeout;
  timeout.SetName(u"DownloadTimeout_ms");
  timeout.SetDefault(120000);

  // A null file means the registry. The 5 is stored first so that saving the default has something
  // to remove.
  ASSERT_TRUE(WriteSettingDword(nullptr, key, u"DownloadTimeout_ms", 5));
  EXPECT_TRUE(SaveDwordSetting(timeout, nullptr, key, 120000));
  DWORD value = 0;
  EXPECT_FALSE(ReadSettingDword(nullptr, key, u"DownloadTimeout_ms", &value))
      << "the default is removed from the registry";
  EXPECT_TRUE(SaveDwordSetting(timeout, nullptr, key, 120000)) << "and stays removed";
  // 30000 differs from the default of 120000, so it is stored and not removed.
  EXPECT_TRUE(SaveDwordSetting(timeout, nullptr, key, 30000));
  EXPECT_TRUE(ReadSettingDword(nullptr, key, u"DownloadTimeout_ms", &value));
  EXPECT_EQ(value, 30000u);
  EXPECT_FALSE(WriteSettingString(nullptr, key, u"Text", nullptr));

  {
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    EXPECT_TRUE(SaveDwordSetting(timeout, &file, key, 120000)) << "a file always gets it";
    EXPECT_TRUE(WriteSettingString(&file, key, u"Text", u"t"));
    // The routing does not fall back to the registry when a file is given: the registry holds
    // 30000 under this name, yet the read fails because the file is in write mode.
    EXPECT_FALSE(ReadSettingDword(&file, key, u"DownloadTimeout_ms", &value));
  }
  CSettingsFile file(kFile, CSettingsFile::kRead);
  // The default of 120000 is found here because a file stores it in full, where the registry would
  // drop the value.
  EXPECT_TRUE(ReadSettingDword(&file, key, u"DownloadTimeout_ms", &value));
  EXPECT_EQ(value, 120000u);
  std::u16string text;
  EXPECT_TRUE(ReadSettingString(&file, key, u"Text", &text));
  EXPECT_EQ(text, u"t");
  EXPECT_FALSE(WriteSettingDword(&file, key, u"Other", 1));
  EXPECT_TRUE(ReadSettingDword(nullptr, key, u"DownloadTimeout_ms", &value));
  EXPECT_EQ(value, 30000u) << "the file's value never reaches the registry";
}
