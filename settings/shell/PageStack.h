// The pages of the settings program: a category's page at the bottom, and sub-pages pushed over
// it (at most five), each hiding the page below until it closes. The page factory makes a page
// of each page type.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "platform/window/window.h"

class COptionsPage;

#include "core/text/SharedString.h"

// The category list's entries, in order: their position is their page type.
constexpr int kCategoryCount = 8;
// The category's name in the list.
[[nodiscard]] SharedString CategoryText(int position);

// Opens a sub-page of the type over the current page; null at the depth limit or when the page
// could not be made (the current page stays).
COptionsPage* PushPage(HWND mainWindow, int parentTitle, int title, int pageType);
// Closes the current page when its Apply agrees and makes the page below current. False when
// the page stays.
bool PopPage(HWND mainWindow);
// The page below the current sub-page, or null.
[[nodiscard]] COptionsPage* GetParentPage();
// Closes every open page (each must agree) and opens the category's page at the bottom; nothing
// happens when a page refuses to close.
void OpenCategory(HWND mainWindow, int position);
// As a tap on the category; whether a page is current afterwards.
bool ActivateCategory(int position);
// Posts a command to the current page's window.
void PostCommandToPage(int command, LPARAM lParam);
// A new page of the type laid over the category list, or null for an unknown type.
std::unique_ptr<COptionsPage> CreateOptionsPage(HWND mainWindow, int pageType);
// "Nimbova Options Changed": what is stored now is read again. A category page of option values
// open alone first stores what the person changed on it so far (only those values, over what is
// stored now), then shows the values as stored; the locations page and sub-pages keep what they
// show until they close.
void FollowStoredOptions(HWND mainWindow);
// Lays every page over the category list again.
void ResizePages();
// Closes every page without asking (the program ends).
void DestroyAllPages();
