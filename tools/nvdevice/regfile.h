// The registry text format of nvdevice's export and import, after the REGEDIT4 ".reg" files:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\SOFTWARE\Quelmor\Nimbova]
//   "Debug"=dword:0000000a
//   "DebugFolder"="\\Storage Card\\"
//   "Shape"=hex:01,02,ff
//   "List"=hex(7):6f,00,00,00,00,00
//   @="the key's default value"
//
// Texts escape '\' and '"' with a backslash. REG_SZ values that are not a plain one-line text
// with its terminator, and every other type, are written as hex(type) bytes so that an import
// gives back exactly what was exported. "[-KEY]" deletes a key with its sub-keys and
// "Name"=- deletes a value. A line ending in '\' continues on the next line. Files are UTF-8
// (UTF-16LE with its byte-order mark is read too); lines starting with ';' are comments.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace nvreg {

// What the registry refuses, checked for a whole file before its first write: a key name over
// 255 characters or a value name over 16,383, and names with NUL or other control characters,
// which would cut the name or could not be written back by export. Keys deeper than
// kMaxKeyDepth levels below their root are refused too: export and the registry handle this
// many comfortably, and a text line per key stays short enough to read.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
constexpr size_t kMaxKeyDepth = 512;

// A key path below its root ("a\b\c"); false with the reason in *why.
bool CheckKeyPath(const std::u16string& subKey, std::string* why);
// A value name (empty: the default value); false with the reason in *why.
bool CheckValueName(const std::u16string& name, std::string* why);
// Whether a name holds a character that export could not write back (a control character).
bool HasControl(const std::u16string& s);

// A value's bytes as the registry stores them: the UTF-16 code units of a text (an odd last byte
// is dropped), and the number of a REG_DWORD (little-endian; the data holds 4 bytes).
std::u16string Utf16Units(const std::vector<BYTE>& data);
uint32_t DwordOf(const std::vector<BYTE>& data);

// "HKCU\a\b", "HKEY_CURRENT_USER\a\b", "HKLM", ... (root names without regard to case).
// *rootName receives the long root name.
bool ParseKeyPath(const std::string& text, HKEY* root, std::u16string* subKey,
                  std::string* rootName);

struct Value {
  std::u16string name;  // empty: the key's default value
  bool remove = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct Section {
  int line = 0;
  HKEY root = nullptr;
  std::string rootName;
  std::u16string subKey;
  bool remove = false;
  std::vector<Value> values;
};

// Parses a whole file; false with "line N: reason" in *error and nothing in *out.
bool Parse(const std::string& bytes, std::vector<Section>* out, std::string* error);

// The line of one value ("Name"=...), without line end; false when the name cannot be written.
bool FormatValue(const std::u16string& name, DWORD type, const std::vector<BYTE>& data,
                 std::string* line);

}  // namespace nvreg
