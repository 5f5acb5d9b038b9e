// Key and value names as the store keeps them: every name is found by its case fold, and a key
// path is split into its names before any of them is looked up.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace nvreg {

constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;

// ICU's simple case folding, which leaves a name's length in code points alone.
void FoldInto(const char16_t* s, size_t n, std::u16string* out);
[[nodiscard]] std::u16string Fold(const std::u16string& s);
// The same fold made in the string itself: a plain ASCII name, as nearly every one is, costs no
// copy.
void FoldWhereItLies(std::u16string* s);

// Folds a value name into a buffer kept for it (the registry's lock held): a read makes no
// allocation.
[[nodiscard]] const std::u16string& FoldedName(LPCWSTR name);

[[nodiscard]] std::u16string FromPtr(LPCWSTR s);

// Splits a key path at '\'; empty components are skipped. False when a component is too long.
[[nodiscard]] bool SplitKeyPath(LPCWSTR path, std::vector<std::u16string>* names);

}  // namespace nvreg
