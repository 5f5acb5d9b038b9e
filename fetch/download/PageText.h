// Turning a fetched page into the plain text the readers of station reports and version files
// work on.
#pragma once

#include "platform/base/types.h"

// Turns the first length characters of an HTML page into plain text, in place: tags are
// dropped, "&nbsp;" becomes a blank, each character of blanks becomes a blank and each
// character of lineBreaks a line feed set apart by blanks. With a startMarker, everything
// before the first place outside a tag where the marker begins is dropped. A text that does not
// hold both "<" and ">" is left alone. The result is terminated when it is shorter than length.
void HtmlToText(WCHAR* text, int length, LPCWSTR blanks, LPCWSTR lineBreaks, LPCWSTR startMarker);
