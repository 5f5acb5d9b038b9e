/*
 * Converts between .reg text and registry values in both directions, and holds the limits on names
 * that both the import and the set command apply. Parse turns the input into UTF-8, joins
 * continued lines, then sends key lines through ParseKeyPath and CheckKeyPath and value lines
 * through ParseValue and CheckValueName. FormatValue is the opposite path and writes lines that
 * ParseValue reads back to the same type and bytes. No registry call is made here: the result is
 * plain data for the caller to apply. A change to escaping, line breaking or the hex form has to
 * be made on both sides.
 */
#include "tools/nvdevice/regfile.h"

#include <cstdio>
#include <cstring>

#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace nvreg {

namespace {

// Folds ASCII letters only and so does not depend on the locale; other bytes must match exactly.
bool SameAscii(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void SkipSpace(const std::string& s, size_t* i) {
  while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t')) ++*i;
}

// A quoted text starting at s[*i] == '"'; only \\ and \" are escapes.
bool ParseQuoted(const std::string& s, size_t* i, std::string* out, std::string* why) {
  // On success *i stands just past the closing quote, so the caller can check what follows.
  out->clear();
  ++*i;
  while (*i < s.size()) {
    char c = s[*i];
    if (c == '"') {
      ++*i;
      return true;
    }
    if (c == '\\') {
      // A backslash before any other character is an error rather than being kept: "C:\\dir" reads
      // as C:\dir, but "C:\dir" is refused. The size test keeps a backslash at the very end from
      // being read past.
      if (*i + 1 >= s.size() || (s[*i + 1] != '\\' && s[*i + 1] != '"')) {
        *why = "only \\\\ and \\\" may follow a backslash in a text";
        return false;
      }
      out->push_back(s[*i + 1]);
      *i += 2;
      continue;
    }
    out->push_back(c);
    ++*i;
  }
  *why = "text without its closing quote";
  return false;
}

// Reads from position i to the end of the line: "01,ff" gives the bytes 1 and 255.
bool ParseHexBytes(const std::string& s, size_t i, std::vector<BYTE>* out, std::string* why) {
  out->clear();
  SkipSpace(s, &i);
  // Nothing after the colon is a valid value of zero length.
  if (i >= s.size()) return true;
  for (;;) {
    SkipSpace(s, &i);
    if (i + 1 >= s.size() || HexDigit(s[i]) < 0 || HexDigit(s[i + 1]) < 0) {
      *why = "hex bytes are two hexadecimal digits separated by commas";
      return false;
    }
    out->push_back(static_cast<BYTE>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])));
    i += 2;
    SkipSpace(s, &i);
    if (i >= s.size()) return true;
    if (s[i] != ',') {
      *why = "hex bytes are two hexadecimal digits separated by commas";
      return false;
    }
    // After a comma the loop demands another byte, so a trailing comma is an error.
    ++i;
  }
}

// The line must not be empty and must begin with @ or a quote, which Parse checks before calling.
// The part after '=' decides the type by its prefix.
bool ParseValue(const std::string& line, Value* v, std::string* why) {
  size_t i = 0;
  // The name stays empty for @, which is how the registry addresses the default value.
  if (line[0] == '@') {
    i = 1;
  } else {
    std::string name8;
    if (!ParseQuoted(line, &i, &name8, why)) return false;
    if (!nvtext::FromUtf8Strict(name8, &v->name)) {
      *why = "a name that is not UTF-8";
      return false;
    }
    if (v->name.empty()) {
      *why = "an empty name; the default value is written @";
      return false;
    }
  }
  SkipSpace(line, &i);
  if (i >= line.size() || line[i] != '=') {
    *why = "'=' expected after the name";
    return false;
  }
  ++i;
  SkipSpace(line, &i);
  std::string rest = line.substr(i);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  // An unquoted minus deletes the value; the text "-" keeps its quotes in rest and so does not
  // match.
  if (rest == "-") {
    v->remove = true;
    return true;
  }
  if (!rest.empty() && rest[0] == '"') {
    size_t k = 0;
    std::string text8;
    if (!ParseQuoted(rest, &k, &text8, why)) return false;
    // ParseQuoted stops at the closing quote, so anything left over would otherwise be dropped
    // unnoticed.
    if (k != rest.size()) {
      *why = "nothing may follow a text";
      return false;
    }
    std::u16string text;
    if (!nvtext::FromUtf8Strict(text8, &text)) {
      *why = "a text that is not UTF-8";
      return false;
    }
    v->type = REG_SZ;
    // Room for one more unit, the terminating zero: "Hi" becomes 48 00 69 00 00 00.
    v->data.resize((text.size() + 1) * 2);
    for (size_t n = 0; n < text.size(); ++n) {
      v->data[2 * n] = static_cast<BYTE>(text[n] & 0xFF);
      v->data[2 * n + 1] = static_cast<BYTE>(text[n] >> 8);
    }
    v->data[text.size() * 2] = v->data[text.size() * 2 + 1] = 0;
    return true;
  }
  if (rest.compare(0, 6, "dword:") == 0) {
    std::string digits = rest.substr(6);
    // Eight hexadecimal digits are exactly 32 bits, so the sum below cannot overflow. Shorter
    // forms are padded on the left: dword:1f is 31.
    if (digits.empty() || digits.size() > 8) {
      *why = "dword: takes one to eight hexadecimal digits";
      return false;
    }
    uint32_t d = 0;
    for (char c : digits) {
      int h = HexDigit(c);
      if (h < 0) {
        *why = "dword: takes one to eight hexadecimal digits";
        return false;
      }
      d = d * 16 + static_cast<uint32_t>(h);
    }
    v->type = REG_DWORD;
    v->data = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16),
               static_cast<BYTE>(d >> 24)};
    return true;
  }
  if (rest.compare(0, 4, "hex:") == 0) {
    v->type = REG_BINARY;
    return ParseHexBytes(rest, 4, &v->data, why);
  }
  if (rest.compare(0, 4, "hex(") == 0) {
    size_t close = rest.find("):", 4);
    // The type's digits begin at index 4, so close == 4 means there are none and close > 12 means
    // more than eight, which would not fit 32 bits.
    if (close == std::string::npos || close == 4 || close > 12) {
      *why = "hex(type): expected";
      return false;
    }
    uint32_t t = 0;
    for (size_t k = 4; k < close; ++k) {
      int h = HexDigit(rest[k]);
      if (h < 0) {
        *why = "hex(type): takes a hexadecimal type";
        return false;
      }
      t = t * 16 + static_cast<uint32_t>(h);
    }
    v->type = t;
    if (!ParseHexBytes(rest, close + 2, &v->data, why)) return false;
    // Other types take any number of bytes, but a REG_DWORD given as hex must have its four.
    if (t == REG_DWORD && v->data.size() != 4) {
      *why = "a dword has four bytes";
      return false;
    }
    return true;
  }
  *why = "a value is \"text\", dword:, hex:, hex(type): or -";
  return false;
}

// Escapes exactly the two characters ParseQuoted unescapes.
void AppendEscaped(const std::string& text, std::string* out) {
  out->push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

}  // namespace

// Covers 0 to 0x1F and 0x7F. A line break inside a name would split its line in a .reg file, and
// the quoted form has no escape for one.
bool HasControl(const std::u16string& s) {
  for (char16_t c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Joins bytes low first; an odd last byte is dropped, so three bytes give one unit.
std::u16string Utf16Units(const std::vector<BYTE>& data) {
  std::u16string units;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return units;
}

// The data must hold at least four bytes, which callers check first. 78 56 34 12 gives 0x12345678.
// Each byte is widened before its shift so that the top one does not run into the sign bit of an
// int.
uint32_t DwordOf(const std::vector<BYTE>& data) {
  return static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
         (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

// Checks each name between backslashes for length and counts the levels. An empty path, meaning
// the root, passes.
bool CheckKeyPath(const std::u16string& subKey, std::string* why) {
  size_t depth = 0;
  size_t start = 0;
  while (start <= subKey.size()) {
    size_t end = subKey.find(u'\\', start);
    if (end == std::u16string::npos) end = subKey.size();
    size_t length = end - start;
    if (length > kMaxKeyNameChars) {
      *why = "a key name longer than " + std::to_string(kMaxKeyNameChars) + " characters";
      return false;
    }
    // Empty names from doubled backslashes add no level, so a\\b counts as two, just as a\b does.
    if (length > 0 && ++depth > kMaxKeyDepth) {
      *why = "a key deeper than " + std::to_string(kMaxKeyDepth) + " levels";
      return false;
    }
    start = end + 1;
  }
  if (HasControl(subKey)) {
    *why = "a key name with a control character";
    return false;
  }
  return true;
}

bool CheckValueName(const std::u16string& name, std::string* why) {
  if (name.size() > kMaxValueNameChars) {
    *why = "a value name longer than " + std::to_string(kMaxValueNameChars) + " characters";
    return false;
  }
  if (HasControl(name)) {
    *why = "a value name with a control character";
    return false;
  }
  return true;
}

// Splits at the first backslash and gives the root its long name however it was written:
// "hkcu\Software\" yields HKEY_CURRENT_USER and the sub-key "Software". A root alone leaves the
// sub-key empty.
bool ParseKeyPath(const std::string& text, HKEY* root, std::u16string* subKey,
                  std::string* rootName) {
  size_t slash = text.find('\\');
  std::string head = text.substr(0, slash);
  std::string tail = slash == std::string::npos ? std::string() : text.substr(slash + 1);
  if (SameAscii(head, "HKCU") || SameAscii(head, "HKEY_CURRENT_USER")) {
    *root = HKEY_CURRENT_USER;
    *rootName = "HKEY_CURRENT_USER";
  } else if (SameAscii(head, "HKLM") || SameAscii(head, "HKEY_LOCAL_MACHINE")) {
    *root = HKEY_LOCAL_MACHINE;
    *rootName = "HKEY_LOCAL_MACHINE";
  } else {
    return false;
  }
  while (!tail.empty() && tail.back() == '\\') tail.pop_back();
  return nvtext::FromUtf8Strict(tail, subKey);
}

// On failure *out is left empty and *error names the line, unless the encoding itself was at
// fault. The sections are built in a local list and handed over at the end, so a caller never gets
// half a file.
bool Parse(const std::string& input, std::vector<Section>* out, std::string* error) {
  out->clear();
  std::string bytes = input;
  // The bytes FF FE mark UTF-16 with the low byte first. It is converted to UTF-8 so that one
  // parser serves both encodings.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    if (!nvtext::ToUtf8Strict(wide, &bytes)) {
      *error = "the file is not valid UTF-16";
      return false;
    }
  } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bytes.erase(0, 3);
  }

  // Logical lines: a line ending in '\' continues on the next one.
  struct Line {
    // Where the logical line starts, so an error inside continued hex data is reported at the
    // value's first line.
    int number;
    std::string text;
  };
  std::vector<Line> lines;
  int number = 0;
  bool continuing = false;
  size_t pos = 0;
  while (pos <= bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string l = bytes.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    size_t b = 0;
    while (b < l.size() && (l[b] == ' ' || l[b] == '\t')) ++b;
    l.erase(0, b);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
    // Key lines are exempt: one that ends in a backslash must fail for its missing ']' rather than
    // swallow the next line. Spaces were trimmed first, so a backslash followed by blanks still
    // continues.
    bool more = !l.empty() && l.back() == '\\' && l[0] != '[';
    if (more) l.pop_back();
    if (continuing) {
      // Indentation was already removed above: "hex:01,\" followed by "  02" joins to "hex:01,02".
      lines.back().text += l;
    } else {
      lines.push_back({number, l});
    }
    continuing = more;
    if (end == bytes.size()) break;
  }

  std::vector<Section> sections;
  // The header is optional, but it is accepted once and only before the first line that is neither
  // blank nor a comment.
  bool headerAllowed = true;
  for (const Line& line : lines) {
    const std::string& t = line.text;
    if (t.empty() || t[0] == ';') continue;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(line.number) + ": " + why;
      return false;
    };
    if (headerAllowed && (t == "REGEDIT4" || t == "Windows Registry Editor Version 5.00")) {
      headerAllowed = false;
      continue;
    }
    headerAllowed = false;
    if (t[0] == '[') {
      if (t.back() != ']') return fail("a key line ends with ']'");
      Section s;
      s.line = line.number;
      // A lone "[" failed the test for ']' above, so the line has at least two characters and the
      // length cannot wrap around.
      std::string inner = t.substr(1, t.size() - 2);
      // "[-HKEY_CURRENT_USER\Old]" asks for the key to be deleted; the minus is removed before the
      // path is read.
      if (!inner.empty() && inner[0] == '-') {
        s.remove = true;
        inner.erase(0, 1);
      }
      if (!ParseKeyPath(inner, &s.root, &s.subKey, &s.rootName)) {
        return fail("unknown key \"" + inner + "\" (HKEY_CURRENT_USER\\... or HKEY_LOCAL_MACHINE\\...)");
      }
      if (s.remove && s.subKey.empty()) return fail("a root key cannot be deleted");
      std::string why;
      if (!CheckKeyPath(s.subKey, &why)) return fail(why);
      sections.push_back(std::move(s));
      continue;
    }
    if (t[0] == '"' || t[0] == '@') {
      if (sections.empty()) return fail("a value before the first [key] line");
      if (sections.back().remove) return fail("values under a deleted key");
      Value v;
      std::string why;
      if (!ParseValue(t, &v, &why) || !CheckValueName(v.name, &why)) return fail(why);
      sections.back().values.push_back(std::move(v));
      continue;
    }
    return fail("not a [key], a value or a comment");
  }
  *out = std::move(sections);
  return true;
}

// Prefers the readable forms and falls back to hex whenever they would not give the same bytes
// back. False means that the name cannot be written; the data itself never causes a failure.
bool FormatValue(const std::u16string& name, DWORD type, const std::vector<BYTE>& data,
                 std::string* line) {
  line->clear();
  if (name.empty()) {
    *line = "@";
  } else {
    std::string name8;
    if (HasControl(name) || !nvtext::ToUtf8Strict(name, &name8)) return false;
    AppendEscaped(name8, line);
  }
  line->push_back('=');
  // A REG_DWORD of another size is written as hex(4): instead, since the short form always reads
  // back as four bytes.
  if (type == REG_DWORD && data.size() == 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", DwordOf(data));
    *line += buf;
    return true;
  }
  // The quoted form regains exactly one terminating zero when parsed, so it is used just for text
  // that ends in one and has no other. The bytes 41 00 00 00 print as "A", but 41 00 alone prints
  // as hex(1):41,00.
  if (type == REG_SZ && data.size() >= 2 && data.size() % 2 == 0) {
    std::u16string text = Utf16Units(data);
    std::string text8;
    if (text.back() == 0) {
      text.pop_back();
      if (text.find(u'\0') == std::u16string::npos && !HasControl(text) &&
          nvtext::ToUtf8Strict(text, &text8)) {
        AppendEscaped(text8, line);
        return true;
      }
    }
  }
  char head[24];
  if (type == REG_BINARY) {
    std::snprintf(head, sizeof head, "hex:");
  } else {
    std::snprintf(head, sizeof head, "hex(%x):", static_cast<unsigned>(type));
  }
  *line += head;
  for (size_t i = 0; i < data.size(); ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02x", data[i]);
    if (i > 0) {
      line->push_back(',');
      // Breaks the line after every 24 bytes. The comma goes before the backslash, so the joined
      // line is again an unbroken list for ParseHexBytes.
      if (i % 24 == 0) *line += "\\\n  ";
    }
    *line += b;
  }
  return true;
}

}  // namespace nvreg
