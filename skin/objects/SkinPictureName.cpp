// Reading the picture name of an image or command object's line.
#include "skin/objects/SkinPictureName.h"

#include "core/drawing/ScreenDpi.h"

// Cuts the line at its first line break, then takes it whole or picks one side of the first comma
// by screen resolution, and puts the skin folder in front except for a single "#n".
std::u16string SkinPictureName(std::u16string line, const SkinParseContext& context, bool* singleName) {
  const size_t lineBreak = line.find_first_of(u"\r\n");
  if (lineBreak != std::u16string::npos) line.erase(lineBreak);
  const size_t comma = line.find(u',');
  *singleName = comma == std::u16string::npos;
  if (*singleName) return line.rfind(u"#", 0) == 0 ? line : context.skinFolder + line;
  // With "a.png," a high-resolution screen falls back to the low name; ",b.png" gives a
  // low-resolution screen an empty result.
  if (ScreenDpi().highRes && comma + 1 < line.size()) return context.skinFolder + line.substr(comma + 1);
  if (comma > 0) return context.skinFolder + line.substr(0, comma);
  return {};
}
