// The sky text of a weather icon: which language string names the sky of an icon number, for a
// template day that gave an icon but no condition text.
#pragma once

// The language string number (32001 to 32998) for a weather icon number; 32001 for any number
// without a text of its own.
int GetSkyTextIdForIcon(int icon);
