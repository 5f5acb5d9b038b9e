// The location editor opens the map properties page for one map of the location it edits, a new
// one or the one selected in its maps list; the properties page, pushed over the editor, asks the
// page below it for that map. The properties page only borrows it: a map of the list belongs to
// the location, a new one to the editor until the properties page reports back through the
// editor's OnRefreshPage, after which the properties page no longer touches it: the editor then
// hands a new map with an address to the location and frees one that got none.
#pragma once

class CMapImage;

class CMapBeingEditedSource {
 public:
  // The map the page above edits, borrowed; null when none was chosen.
  [[nodiscard]] virtual CMapImage* GetMapBeingEdited() = 0;

 protected:
  ~CMapBeingEditedSource() = default;
};
