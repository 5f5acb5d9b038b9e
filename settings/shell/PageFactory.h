// The one place that knows which page class each page type of the settings program is: the
// category pages (types 0 to 7, their position in the category list) and the sub-pages that
// pages push (8 and above). The page stack creates and lays out what this makes.
#pragma once

#include <memory>

class COptionsPage;

// A new, not yet created page object of the type, or null for a type no page has.
[[nodiscard]] std::unique_ptr<COptionsPage> MakeOptionsPage(int pageType);
