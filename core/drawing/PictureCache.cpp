/*
 * Draws picture files from decoded copies held in a map. DrawAnchored asks Find for the entry,
 * which decodes the file on first use and counts its pixels against the limit, then draws the
 * upright picture or a turned copy made on demand. A file that fails to decode keeps an entry too,
 * so later calls answer without reading it.
 */
#include "core/drawing/PictureCache.h"

#include <algorithm>

#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/text/TextBasics.h"

struct CPictureCache::Entry {
  bool loaded = false;
  CAlphaImage picture;
  // The picture turned by `steps` (0: none made yet).
  int steps = 0;
  CAlphaImage turned;
};

namespace {

// Device paths ignore case and take either slash.
std::u16string FileKey(LPCWSTR path) {
  std::u16string key = UpperCase(std::u16string(path));
  for (char16_t& c : key)
    if (c == u'/') c = u'\\';
  return key;
}

// Brings a turn into 0 to 59, where 60 steps are a full circle. C++ keeps the sign of a remainder,
// hence the added 60: -15 gives 45, 75 gives 15 and 60 gives 0.
int Turn(int steps) { return ((steps % 60) + 60) % 60; }

void CopyPicture(const CAlphaImage& from, CAlphaImage& to) {
  to.Clear();
  const size_t count = (size_t)from.m_Width * (size_t)from.m_Height;
  to.m_Red = new BYTE[count];
  to.m_Green = new BYTE[count];
  to.m_Blue = new BYTE[count];
  to.m_Alpha = new BYTE[count];
  std::copy(from.m_Red, from.m_Red + count, to.m_Red);
  std::copy(from.m_Green, from.m_Green + count, to.m_Green);
  std::copy(from.m_Blue, from.m_Blue + count, to.m_Blue);
  std::copy(from.m_Alpha, from.m_Alpha + count, to.m_Alpha);
  to.m_Width = from.m_Width;
  to.m_Height = from.m_Height;
  to.m_Source = from.m_Source;
}

}  // namespace

CPictureCache::CPictureCache(long long mostPixels) : m_MostPixels(mostPixels) {}

CPictureCache::~CPictureCache() = default;

void CPictureCache::Clear() {
  // This drops the failed files as well, so they are tried again at their next use.
  m_Pictures.clear();
  m_Pixels = 0;
}

CPictureCache::Entry* CPictureCache::Find(LPCWSTR path, Result* result) {
  const Key key{FileKey(path), 0, 0};
  auto found = m_Pictures.find(key);
  if (found == m_Pictures.end()) {
    auto entry = std::make_unique<Entry>();
    entry->loaded = SUCCEEDED(entry->picture.LoadFile(path));
    const long long pixels =
        entry->loaded ? (long long)entry->picture.m_Width * entry->picture.m_Height : 0;
    // The size is known only after decoding. A picture that does not fit leaves no entry, so the
    // next call decodes it again; a failed file counts 0 pixels.
    if (pixels > m_MostPixels - m_Pixels) {
      *result = Result::BeyondTotal;
      return nullptr;
    }
    m_Pixels += pixels;
    found = m_Pictures.emplace(key, std::move(entry)).first;
  }
  *result = found->second->loaded ? Result::Drawn : Result::NotLoaded;
  return found->second->loaded ? found->second.get() : nullptr;
}

CPictureCache::Result CPictureCache::DrawAnchored(LPCWSTR path, HDC dc, RECT* box, int flags,
                                                  int steps) {
  if (!box || !path || !*path) return Result::NotLoaded;
  Result result = Result::NotLoaded;
  Entry* entry = Find(path, &result);
  if (!entry) return result;
  const int w = entry->picture.m_Width;
  const int h = entry->picture.m_Height;
  CAlphaImage* drawn = &entry->picture;
  if (Turn(steps) != 0) {
    // Each turn starts from a copy of the upright picture, so turns do not add up. Drawing one
    // file with changing steps remakes the copy each time.
    if (entry->steps != Turn(steps)) {
      CopyPicture(entry->picture, entry->turned);
      (void)entry->turned.Rotate(steps);
      entry->steps = Turn(steps);
    }
    drawn = &entry->turned;
  }
  const POINT centre = AnchorInBox(box->left, box->top, box->right, box->bottom, w, h, flags, nullptr);
  const bool ok = drawn->Draw(dc, centre.x - w / 2, centre.y - h / 2, -1, -1);
  // Done after the placement, which uses the box as it came in. A box from 10 to 10 with a picture
  // 32 wide ends at 42.
  if (box->right == box->left) box->right = box->left + w;
  if (box->bottom == box->top) box->bottom = box->top + h;
  return ok ? Result::Drawn : Result::NotLoaded;
}
