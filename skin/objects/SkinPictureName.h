// The picture a skin line names, read one way by the image and command objects: "name" (a file
// of the skin's folder, or a "#n" resource number as it stands), or "low,high" with one name per
// screen resolution.
#pragma once

#include <string>

#include "skin/layout/SkinObjectContext.h"

// The picture's path (or "#n"); empty when the line names none for this screen. *singleName
// tells whether the line had the one-name form.
std::u16string SkinPictureName(std::u16string line, const SkinParseContext& context, bool* singleName);
