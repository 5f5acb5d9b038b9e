// Reading pictures into an image: from files, resource libraries and memory, and the format a
// file name or address names. The decoders of platform/draw do the reading; this file picks one
// and keeps what it gives.
#include <string>
#include <vector>

#include "platform/nvimg/cx_image.h"
#include "platform/nvimg/picture.h"
#include "platform/resource/resource.h"

namespace {

// Turns bytes from a file, a module's resources or the caller's memory into the image's picture.
// Load and LoadResource find the bytes and settle the type, then hand over to Decode; only bitmap
// resources are decoded in LoadResource itself. Each of the three calls Destroy before checking
// its input, so a failed call does not keep the earlier picture. The picture, frame count and type
// are set only once a decoder has succeeded.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c - u'A' + u'a') : c; }

struct Extension {
  const char16_t* text;
  DWORD type;
};

constexpr Extension kExtensions[] = {
    {u"bmp", CXIMAGE_FORMAT_BMP}, {u"gif", CXIMAGE_FORMAT_GIF},  {u"jpg", CXIMAGE_FORMAT_JPG},
    {u"jpeg", CXIMAGE_FORMAT_JPG}, {u"jpe", CXIMAGE_FORMAT_JPG}, {u"png", CXIMAGE_FORMAT_PNG},
    {u"tga", CXIMAGE_FORMAT_TGA},
};

}  // namespace

DWORD CxImage::DecodeImageFormatType(const WCHAR* name) {
  if (!name) return CXIMAGE_FORMAT_UNKNOWN;
  std::u16string text(name);
  // An address's query or fragment names no file.
  size_t end = text.find_first_of(u"?#");
  // Cutting comes before the search for the dot: "map.png?v=1.2" would otherwise end in "2"
  // instead of "png".
  if (end != std::u16string::npos) text.resize(end);
  size_t dot = text.rfind(u'.');
  size_t slash = text.find_last_of(u"/\\");
  // A dot before the last slash belongs to a folder: in "a.b/map" the dot is at 1 and the slash at
  // 3, so the name has no extension.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) {
    return CXIMAGE_FORMAT_UNKNOWN;
  }
  std::u16string ext;
  for (size_t i = dot + 1; i < text.size(); ++i) ext += Lower(text[i]);
  for (const Extension& e : kExtensions) {
    if (ext == e.text) return e.type;
  }
  return CXIMAGE_FORMAT_UNKNOWN;
}

bool CxImage::Decode(const BYTE* buffer, DWORD size, DWORD imageType) {
  Destroy();
  if (!buffer || size == 0) return Fail("no image data");
  // A given type is taken at its word; the bytes are sniffed only when the caller names none.
  nvimgdec::Format format = imageType == CXIMAGE_FORMAT_UNKNOWN
                                ? nvimgdec::Sniff(buffer, size)
                                : nvimg::FormatOfType(imageType);
  if (format == nvimgdec::Format::Unknown) {
    return Fail(imageType == CXIMAGE_FORMAT_UNKNOWN ? "unknown image format"
                                                    : "image format not supported");
  }
  // The frame number matters for GIF alone; other formats are decoded with frame 0, whatever
  // frame_ holds.
  bool gif = format == nvimgdec::Format::Gif;
  if (gif && frame_ < 0) return Fail("no such frame");
  nvimgdec::Image decoded;
  std::string why;
  int frames = 0;
  if (!nvimgdec::Decode(buffer, size, format, &decoded, &why, gif ? (int)frame_ : 0, &frames)) {
    error_ = why;
    return false;
  }
  auto pic = std::make_unique<Picture>();
  nvimg::FromDecoded(std::move(decoded), pic.get());
  pic_ = std::move(pic);
  frames_ = frames;
  // Taken from the format used, so a sniffed picture also ends up with a definite type.
  type_ = nvimg::TypeOfFormat(format);
  return Succeed();
}

bool CxImage::Load(const WCHAR* fileName, DWORD imageType) {
  Destroy();
  std::vector<uint8_t> bytes;
  if (!fileName) return Fail("no file name");
  if (!nvimgdec::ReadDeviceFile(fileName, &bytes)) {
    // The thread's last error is read at once, before another call can change it.
    return Fail(::GetLastError() == ERROR_INVALID_DATA ? "file too large or not a file"
                                                        : "cannot read the file");
  }
  if (bytes.empty()) return Fail("the file is empty");
  DWORD type = imageType;
  if (type == CXIMAGE_FORMAT_UNKNOWN &&
      nvimgdec::Sniff(bytes.data(), bytes.size()) == nvimgdec::Format::Unknown) {
    // TGA files carry no signature; their name tells.
    type = DecodeImageFormatType(fileName);
    if (type == CXIMAGE_FORMAT_UNKNOWN) return Fail("unknown image format");
  }
  // The type is still unknown here when the signature was recognised; Decode then sniffs the bytes
  // again.
  return Decode(bytes.data(), (DWORD)bytes.size(), type);
}

bool CxImage::LoadResource(HINSTANCE module, const WCHAR* name, DWORD imageType) {
  Destroy();
  struct Kind {
    const WCHAR* resourceType;
    DWORD type;
  };
  // The order decides when no type is asked for: the first kind that has a resource of this name
  // wins.
  const Kind kinds[] = {{u"PNG", CXIMAGE_FORMAT_PNG},
                        {u"TARGA", CXIMAGE_FORMAT_TGA},
                        {RT_BITMAP, CXIMAGE_FORMAT_BMP}};
  for (const Kind& kind : kinds) {
    // A type outside the table, such as JPG, skips every kind and ends in the last failure below.
    if (imageType != CXIMAGE_FORMAT_UNKNOWN && imageType != kind.type) continue;
    HRSRC res = FindResourceW(module, name, kind.resourceType);
    if (!res) continue;
    // The global scope is needed because the member function of the same name hides the system
    // call.
    HGLOBAL data = ::LoadResource(module, res);
    DWORD size = SizeofResource(module, res);
    const BYTE* bytes = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
    // A resource that is found but unreadable ends the search; later kinds are not tried.
    if (!bytes || size == 0) return Fail("cannot read the image resource");
    if (kind.type != CXIMAGE_FORMAT_BMP) return Decode(bytes, size, kind.type);
    // A bitmap item is a DIB without the file header.
    nvimgdec::Image decoded;
    std::string why;
    if (!nvimgdec::DecodeDib(bytes, size, &decoded, &why)) {
      error_ = why;
      return false;
    }
    auto pic = std::make_unique<Picture>();
    nvimg::FromDecoded(std::move(decoded), pic.get());
    pic_ = std::move(pic);
    frames_ = 1;
    type_ = CXIMAGE_FORMAT_BMP;
    return Succeed();
  }
  return Fail("no such image resource");
}
