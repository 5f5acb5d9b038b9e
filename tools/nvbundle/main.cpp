// nvbundle: builds a resource bundle (the suite's language, graphics and icon libraries) from a
// list of numbered texts and a list of numbered images. The bundle format is described in
// platform/resource/resource.h.
//
//   nvbundle --output FILE [--strings LIST] [--images LIST] [--menus LIST] [--depfile FILE]
//   nvbundle --strings LIST --names HEADER
//
// The strings list is UTF-8 text, one "NUMBER<TAB>text" or "NUMBER NAME<TAB>text" per line. The
// text runs to the end of the line (a raw tab is part of it, which is why a name sits beside the
// number rather than in a column of its own); \n, \t and \\ stand for a line feed, a tab and a
// backslash (any other backslash is an error). Blank lines and lines whose first non-blank
// character is '#' are skipped. Numbers are 0..65535 and may appear once; a text may not be
// empty. A name (a capital letter, then letters and digits) is what code calls the text by: it
// may appear once and changes nothing in the bundle.
//
// With --names, the names are written as a C++ header of "constexpr int kText<NAME> = NUMBER;"
// lines, and the file is left untouched when it already says the same, so that a changed text
// rebuilds no code.
//
// The images list has one "NUMBER<TAB>KIND<TAB>PATH" per line, KIND being bitmap, png or tga
// and PATH relative to the list's own folder; comments and blank lines as above. A bitmap is
// stored as a packed DIB (the .bmp file without its file header), png and tga files unchanged
// as binary items. A number may appear once among the bitmaps and once among png and tga.
//
// The menus list (UTF-8) describes menus such as the menu-bar definitions: "menu<TAB>NUMBER"
// starts a menu; each following line indented by one more tab than its parent is one of its
// items: "item<TAB>ID<TAB>text", "popup<TAB>text" (its items follow, one tab deeper) or
// "separator". Comments and blank lines as above; a menu number may appear once.
//
// Errors name the file and line and exit with status 1; nothing is written then. With
// --depfile, a make-style dependency file naming every input is written next to the bundle.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/resource/bundle_format.h"

namespace fs = std::filesystem;

namespace {

struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string& file, size_t line, const std::string& text) {
  std::string m = file;
  if (line) m += ":" + std::to_string(line);
  throw Failure{m + ": " + text};
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  *out = ss.str();
  return true;
}

// Splits into lines (LF or CR LF), skipping a leading UTF-8 byte-order mark.
std::vector<std::string> Lines(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    i = j + 1;
  }
  return lines;
}

bool Skipped(const std::string& line) {
  size_t k = line.find_first_not_of(" \t");
  return k == std::string::npos || line[k] == '#';
}

uint32_t ParseNumber(const std::string& s, const std::string& file, size_t line) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) {
    Fail(file, line, "expected a number from 0 to 65535 at the start of the line, found \"" + s + "\"");
  }
  unsigned long v = std::stoul(s);
  if (v > nvres::kMaxId) Fail(file, line, "number " + s + " is above 65535");
  return (uint32_t)v;
}

// Strict UTF-8 to UTF-16 (no overlong forms, surrogates or values above U+10FFFF).
bool Utf8To16(const std::string& in, std::u16string* out) {
  out->clear();
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = (unsigned char)in[i];
    uint32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      n = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      n = 4;
    } else {
      return false;
    }
    if (i + n > in.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = (unsigned char)in[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back((char16_t)(0xD800 + (cp >> 10)));
      out->push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back((char16_t)cp);
    }
    i += n;
  }
  return true;
}

std::vector<uint8_t> Utf16Item(const std::u16string& text) {
  std::vector<uint8_t> data;
  for (char16_t c : text) {
    data.push_back((uint8_t)(c & 0xFF));
    data.push_back((uint8_t)(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

struct TextName {
  std::string name;
  uint32_t id;
};

bool IsTextName(const std::string& s) {
  if (s.empty() || s[0] < 'A' || s[0] > 'Z') return false;
  for (char c : s) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The number of "NUMBER" or "NUMBER NAME", recording the name once.
uint32_t ParseHead(const std::string& head, const std::string& file, size_t lineNo,
                   std::map<std::string, size_t>* namesSeen, std::vector<TextName>* names) {
  size_t blank = head.find(' ');
  uint32_t id = ParseNumber(head.substr(0, blank), file, lineNo);
  if (blank == std::string::npos) return id;
  size_t start = head.find_first_not_of(' ', blank);
  std::string name = start == std::string::npos ? "" : head.substr(start);
  if (!IsTextName(name)) {
    Fail(file, lineNo,
         "expected a name (a capital letter, then letters and digits) after the number, found \"" +
             name + "\"");
  }
  auto dup = namesSeen->find(name);
  if (dup != namesSeen->end()) {
    Fail(file, lineNo,
         "duplicate text name " + name + " (first on line " + std::to_string(dup->second) + ")");
  }
  (*namesSeen)[name] = lineNo;
  names->push_back({name, id});
  return id;
}

void ReadStrings(const std::string& file, std::vector<nvres::BundleItem>* items,
                 std::vector<TextName>* names) {
  std::string text;
  if (!ReadFile(file, &text)) Fail(file, 0, "cannot read the file");
  std::vector<std::string> lines = Lines(text);
  std::map<uint32_t, size_t> seen;
  std::map<std::string, size_t> namesSeen;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    size_t lineNo = n + 1;
    if (Skipped(line)) continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) Fail(file, lineNo, "expected NUMBER<TAB>text");
    uint32_t id = ParseHead(line.substr(0, tab), file, lineNo, &namesSeen, names);
    auto dup = seen.find(id);
    if (dup != seen.end()) {
      Fail(file, lineNo, "duplicate string number " + std::to_string(id) + " (first on line " +
                             std::to_string(dup->second) + ")");
    }
    seen[id] = lineNo;
    std::string raw = line.substr(tab + 1), value;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        value += raw[i];
        continue;
      }
      if (i + 1 >= raw.size()) Fail(file, lineNo, "a backslash ends the line");
      char e = raw[++i];
      if (e == 'n') value += '\n';
      else if (e == 't') value += '\t';
      else if (e == '\\') value += '\\';
      else Fail(file, lineNo, std::string("unknown escape \\") + e);
    }
    std::u16string wide;
    if (!Utf8To16(value, &wide)) Fail(file, lineNo, "the text is not valid UTF-8");
    if (wide.empty()) Fail(file, lineNo, "string " + std::to_string(id) + " is empty");
    if (wide.find(u'\0') != std::u16string::npos) Fail(file, lineNo, "the text holds a zero character");
    items->push_back({nvres::kTypeString, id, Utf16Item(wide)});
  }
}

bool LooksLikeTga(const std::string& d) {
  if (d.size() < 18) return false;
  unsigned char colorMapType = (unsigned char)d[1], imageType = (unsigned char)d[2];
  unsigned width = (unsigned char)d[12] | ((unsigned char)d[13] << 8);
  unsigned height = (unsigned char)d[14] | ((unsigned char)d[15] << 8);
  bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                   imageType == 10 || imageType == 11;
  return colorMapType <= 1 && knownType && width > 0 && height > 0;
}

void ReadImages(const std::string& file, std::vector<nvres::BundleItem>* items,
                std::vector<std::string>* inputs) {
  std::string text;
  if (!ReadFile(file, &text)) Fail(file, 0, "cannot read the file");
  fs::path folder = fs::absolute(fs::path(file)).parent_path();
  std::vector<std::string> lines = Lines(text);
  std::map<uint32_t, size_t> bitmaps, binaries;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    size_t lineNo = n + 1;
    if (Skipped(line)) continue;
    size_t t1 = line.find('\t');
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos) Fail(file, lineNo, "expected NUMBER<TAB>bitmap|png|tga<TAB>path");
    uint32_t id = ParseNumber(line.substr(0, t1), file, lineNo);
    std::string kind = line.substr(t1 + 1, t2 - t1 - 1);
    std::string rel = line.substr(t2 + 1);
    if (kind != "bitmap" && kind != "png" && kind != "tga") {
      Fail(file, lineNo, "unknown image kind \"" + kind + "\" (bitmap, png or tga)");
    }
    if (rel.empty()) Fail(file, lineNo, "no image path");
    auto& seen = kind == "bitmap" ? bitmaps : binaries;
    auto dup = seen.find(id);
    if (dup != seen.end()) {
      Fail(file, lineNo, "duplicate image number " + std::to_string(id) + " (first on line " +
                             std::to_string(dup->second) + ")");
    }
    seen[id] = lineNo;
    std::string path = (folder / rel).lexically_normal().string();
    inputs->push_back(path);
    std::string data;
    if (!ReadFile(path, &data)) Fail(file, lineNo, "cannot read " + path);
    nvres::BundleItem item;
    item.id = id;
    if (kind == "bitmap") {
      // A .bmp file: "BM", the file's size, two reserved words and the offset of the bits; the
      // item keeps what follows, as the handheld's bitmap resources do.
      if (data.size() < 14 + 12 || data[0] != 'B' || data[1] != 'M') {
        Fail(file, lineNo, path + " is not a BMP file");
      }
      item.type = nvres::kTypeBitmap;
      item.data.assign(data.begin() + 14, data.end());
    } else if (kind == "png") {
      if (data.size() < 8 || memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) != 0) {
        Fail(file, lineNo, path + " is not a PNG file");
      }
      item.type = nvres::kTypeRcData;
      item.data.assign(data.begin(), data.end());
    } else {
      if (!LooksLikeTga(data)) Fail(file, lineNo, path + " is not a TGA file");
      item.type = nvres::kTypeRcData;
      item.data.assign(data.begin(), data.end());
    }
    std::string why;
    if (!nvres::CheckItem(item.type, item.data.data(), item.data.size(), &why)) {
      Fail(file, lineNo, path + ": " + why);
    }
    items->push_back(std::move(item));
  }
}

// Turns the indented menu lines into menu items, one per "menu" line.
class MenuListReader {
 public:
  MenuListReader(const std::string& file, std::vector<nvres::BundleItem>* items)
      : file_(file), items_(items) {}

  void Read() {
    std::string text;
    if (!ReadFile(file_, &text)) Fail(file_, 0, "cannot read the file");
    std::vector<std::string> lines = Lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
      if (Skipped(lines[n])) continue;
      Line(lines[n], n + 1);
    }
    Finish();
  }

 private:
  void Line(const std::string& line, size_t lineNo) {
    size_t depth = line.find_first_not_of('\t');
    std::vector<std::string> f = Fields(line.substr(depth));
    if (depth == 0) {
      if (f.size() != 2 || f[0] != "menu") Fail(file_, lineNo, "expected menu<TAB>NUMBER");
      Finish();
      id_ = ParseNumber(f[1], file_, lineNo);
      if (!seen_.insert(id_).second) Fail(file_, lineNo, "duplicate menu number " + f[1]);
      open_ = true;
      path_.assign(1, &top_);
      return;
    }
    if (!open_) Fail(file_, lineNo, "a menu item before the first menu line");
    if (depth > path_.size()) Fail(file_, lineNo, "an item indented deeper than a popup below it");
    path_.resize(depth);
    nvres::MenuNode node;
    if (f[0] == "item" && f.size() == 3) {
      node.id = (uint16_t)ParseNumber(f[1], file_, lineNo);
      node.text = Text(f[2], lineNo);
    } else if (f[0] == "popup" && f.size() == 2) {
      node.kind = nvres::MenuNode::kPopup;
      node.text = Text(f[1], lineNo);
    } else if (f[0] == "separator" && f.size() == 1) {
      node.kind = nvres::MenuNode::kSeparator;
    } else {
      Fail(file_, lineNo, "expected item<TAB>ID<TAB>text, popup<TAB>text or separator");
    }
    std::vector<nvres::MenuNode>* into = path_.back();
    into->push_back(std::move(node));
    if (into->back().kind == nvres::MenuNode::kPopup) path_.push_back(&into->back().children);
  }

  void Finish() {
    if (!open_) return;
    nvres::BundleItem item;
    item.type = nvres::kTypeMenu;
    item.id = id_;
    std::string why;
    if (!nvres::EncodeMenu(top_, &item.data, &why)) Fail(file_, 0, "menu " + std::to_string(id_) + ": " + why);
    items_->push_back(std::move(item));
    top_.clear();
    open_ = false;
  }

  static std::vector<std::string> Fields(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
      size_t t = s.find('\t', i);
      out.push_back(s.substr(i, t == std::string::npos ? std::string::npos : t - i));
      if (t == std::string::npos) return out;
      i = t + 1;
    }
  }

  std::u16string Text(const std::string& s, size_t lineNo) {
    std::u16string wide;
    if (!Utf8To16(s, &wide)) Fail(file_, lineNo, "the text is not valid UTF-8");
    if (wide.empty()) Fail(file_, lineNo, "a menu text may not be empty");
    if (wide.find(u'\0') != std::u16string::npos) Fail(file_, lineNo, "the text holds a zero character");
    return wide;
  }

  std::string file_;
  std::vector<nvres::BundleItem>* items_;
  std::set<uint32_t> seen_;
  std::vector<nvres::MenuNode> top_;
  // The item lists that the next line's depth may add to: path_[d - 1] for depth d.
  std::vector<std::vector<nvres::MenuNode>*> path_;
  uint32_t id_ = 0;
  bool open_ = false;
};

std::string DepEscape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

void WriteAtomically(const std::string& path, const std::string& data) {
  fs::path target = fs::absolute(fs::path(path));
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  std::string tmp = target.string() + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), (std::streamsize)data.size());
    out.close();
    if (!out) {
      fs::remove(tmp, ec);
      Fail(path, 0, "cannot write the file");
    }
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    Fail(path, 0, "cannot write the file");
  }
}

std::string NamesHeader(const std::string& strings, const std::vector<TextName>& names) {
  std::string h = "// Written by nvbundle from " + fs::path(strings).filename().string() +
                  ": the names code calls the texts by. Change a name in\n"
                  "// the language file, not here.\n#pragma once\n\n";
  for (const TextName& n : names) {
    h += "constexpr int kText" + n.name + " = " + std::to_string(n.id) + ";\n";
  }
  return h;
}

// Leaves the header alone when it says the same, so that what includes it is not rebuilt.
void WriteNamesHeader(const std::string& path, const std::string& header) {
  std::string old;
  if (ReadFile(path, &old) && old == header) return;
  WriteAtomically(path, header);
}

int Usage() {
  fprintf(stderr,
          "usage: nvbundle --output FILE [--strings LIST] [--images LIST] [--menus LIST] "
          "[--depfile FILE]\n"
          "       nvbundle --strings LIST --names HEADER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, strings, images, menus, depfile, namesHeader;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--output" || a == "-o") output = v;
    else if (a == "--strings") strings = v;
    else if (a == "--images") images = v;
    else if (a == "--menus") menus = v;
    else if (a == "--depfile") depfile = v;
    else if (a == "--names")
      namesHeader = v;
    else return Usage();
  }
  if (!namesHeader.empty()) {
    if (strings.empty() || !output.empty() || !images.empty() || !menus.empty()) return Usage();
  } else if (output.empty() || (strings.empty() && images.empty() && menus.empty())) {
    return Usage();
  }
  try {
    std::vector<nvres::BundleItem> items;
    std::vector<std::string> inputs;
    std::vector<TextName> names;
    if (!strings.empty()) {
      inputs.push_back(fs::absolute(strings).string());
      ReadStrings(strings, &items, &names);
    }
    if (!namesHeader.empty()) {
      WriteNamesHeader(namesHeader, NamesHeader(strings, names));
      return 0;
    }
    if (!images.empty()) {
      inputs.push_back(fs::absolute(images).string());
      ReadImages(images, &items, &inputs);
    }
    if (!menus.empty()) {
      inputs.push_back(fs::absolute(menus).string());
      MenuListReader(menus, &items).Read();
    }
    std::vector<uint8_t> bundle;
    std::string error;
    if (!nvres::WriteBundle(std::move(items), &bundle, &error)) Fail(output, 0, error);
    WriteAtomically(output, std::string(bundle.begin(), bundle.end()));
    if (!depfile.empty()) {
      std::string dep = DepEscape(fs::absolute(output).string()) + ":";
      for (const std::string& in : inputs) dep += " \\\n  " + DepEscape(in);
      WriteAtomically(depfile, dep + "\n");
    }
  } catch (const Failure& f) {
    fprintf(stderr, "nvbundle: %s\n", f.message.c_str());
    return 1;
  } catch (const std::exception& e) {
    fprintf(stderr, "nvbundle: %s\n", e.what());
    return 1;
  }
  return 0;
}
