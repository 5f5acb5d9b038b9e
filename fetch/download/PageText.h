// Turning a fetched page into the plain text the readers of station reports and version files
// work on.
#pragma once

#include <string>

#include "platform/base/types.h"

// Turns the first length characters of an HTML page into plain text, in place: tags are
// dropped, "&nbsp;" becomes a blank, each character of blanks becomes a blank and each
// character of lineBreaks a line feed set apart by blanks. With a startMarker, everything
// before the first place outside a tag where the marker begins is dropped. A text that does not
// hold both "<" and ">" is left alone. The result is terminated when it is shorter than length.
void HtmlToText(WCHAR* text, int length, LPCWSTR blanks, LPCWSTR lineBreaks, LPCWSTR startMarker);

// The letters of a page received one character per byte, decoded by the charset its
// Content-Type names: UTF-8 when it says so, and by default for JSON (whose text is UTF-8) or
// when no type is given but the bytes are whole UTF-8; ISO-8859-1 and any other charset keep
// one letter per byte. Bytes that are not UTF-8 where UTF-8 is expected stay one letter each.
[[nodiscard]] std::u16string DecodePageText(const WCHAR* page, size_t length,
                                            const std::u16string& contentType);
