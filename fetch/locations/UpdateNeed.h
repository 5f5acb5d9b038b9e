// Whether a location's data of one kind is due, from the level its update state gives: the
// location's download threads ask it for each kind, and the download run over all locations
// asks the same.
#pragma once

// Whether data of the given level (the download request's levels) is due, honouring the update
// options; automatic runs obey the home-only restriction and the disabled state.
[[nodiscard]] bool IsUpdateNeeded(int level, bool automatic);
