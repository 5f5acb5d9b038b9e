// The few fields the updater reads from the JSON answers of outside services (a position by
// network address, a place by name): a value found by its key, without building the document.
// The answers are small and their keys unique where they are read, so the first key of that
// name from a given point is the one meant.
#pragma once

#include <string>
#include <string_view>

// True when the text, after white space, opens a JSON object or array.
[[nodiscard]] bool LooksLikeJson(std::u16string_view text);
// The number after the first "key": from *at on; *at moves past it. False when the key is
// missing or its value is no number (null included).
[[nodiscard]] bool ReadJsonNumber(std::u16string_view text, std::u16string_view key, double* value,
                                  size_t* at);
// The text of the first "key": (escapes \" and \\ resolved, others kept); false when the key is
// missing or its value is no text.
[[nodiscard]] bool ReadJsonText(std::u16string_view text, std::u16string_view key, std::u16string* value);
// The literal true or false of the first "key":; false when the key is missing or holds neither.
[[nodiscard]] bool ReadJsonFlag(std::u16string_view text, std::u16string_view key, bool* value);
