// Reading the handheld's dialog template layout: WORD-aligned texts and ordinals after the
// fixed part, each control's part starting on the next DWORD boundary of the template.
#include "platform/dialog/dialog_template.h"

#include <cstring>

#include "platform/base/verify.h"

// The fixed parts are the handheld's: 18 bytes each, without padding.
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

namespace nvdlg {
namespace {

// Walks the template's words; the template may sit at any address a program gives, so every
// read is a copy.
class WordReader {
 public:
  explicit WordReader(const uint8_t* base) : base_(base) {}

  WORD Word() {
    WORD w;
    memcpy(&w, base_ + offset_, sizeof w);
    offset_ += sizeof w;
    return w;
  }
  std::u16string Text() {
    std::u16string text;
    for (WORD w = Word(); w != 0; w = Word()) text.push_back((char16_t)w);
    return text;
  }
  NameOrOrdinal Name() {
    NameOrOrdinal name;
    WORD first = Word();
    if (first == 0xFFFF) {
      name.isOrdinal = true;
      name.ordinal = Word();
    } else if (first != 0) {
      name.text.push_back((char16_t)first);
      name.text += Text();
    }
    return name;
  }
  template <typename T>
  T Fixed() {
    T value;
    memcpy(&value, base_ + offset_, sizeof value);
    offset_ += sizeof value;
    return value;
  }
  void AlignToDword() { offset_ = (offset_ + 3) & ~(size_t)3; }
  void Skip(size_t bytes) { offset_ += bytes; }
  [[nodiscard]] const uint8_t* Here() const { return base_ + offset_; }

 private:
  const uint8_t* base_;
  size_t offset_ = 0;
};

DialogItemTemplate ReadItem(WordReader* reader) {
  reader->AlignToDword();
  auto fixed = reader->Fixed<DLGITEMTEMPLATE>();
  DialogItemTemplate item;
  item.style = fixed.style;
  item.exStyle = fixed.dwExtendedStyle;
  item.x = fixed.x;
  item.y = fixed.y;
  item.cx = fixed.cx;
  item.cy = fixed.cy;
  item.id = fixed.id;
  item.className = reader->Name();
  item.title = reader->Name();
  const uint8_t* data = reader->Here();
  WORD count = reader->Word();
  if (count != 0) {
    item.creationData = data;
    // The count includes its own word.
    if (count > sizeof(WORD)) reader->Skip(count - sizeof(WORD));
  }
  return item;
}

}  // namespace

bool DialogTemplate::Parse(const DLGTEMPLATE* source) {
  if (!source) return false;
  NV_VERIFY(((uintptr_t)source & 3) == 0);
  WordReader reader(reinterpret_cast<const uint8_t*>(source));
  auto fixed = reader.Fixed<DLGTEMPLATE>();
  style = fixed.style;
  exStyle = fixed.dwExtendedStyle;
  x = fixed.x;
  y = fixed.y;
  cx = fixed.cx;
  cy = fixed.cy;
  menu = reader.Name();
  className = reader.Name();
  NameOrOrdinal titleName = reader.Name();
  title = titleName.isOrdinal ? std::u16string() : titleName.text;
  if (style & DS_SETFONT) {
    pointSize = reader.Word();
    faceName = reader.Text();
  }
  items.clear();
  items.reserve(fixed.cdit);
  for (WORD i = 0; i < fixed.cdit; ++i) items.push_back(ReadItem(&reader));
  return true;
}

std::u16string PredefinedClassName(WORD ordinal) {
  switch (ordinal) {
    case DLG_CLASS_BUTTON:
      return u"BUTTON";
    case DLG_CLASS_EDIT:
      return u"EDIT";
    case DLG_CLASS_STATIC:
      return u"STATIC";
    case DLG_CLASS_LISTBOX:
      return u"LISTBOX";
    case DLG_CLASS_SCROLLBAR:
      return u"SCROLLBAR";
    case DLG_CLASS_COMBOBOX:
      return u"COMBOBOX";
    default:
      return std::u16string();
  }
}

}  // namespace nvdlg
