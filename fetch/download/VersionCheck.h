// The version check: a small text page on the maker's download server names the current version
// of the suite, a forum address and install-package addresses. When it names a newer version the
// user is offered the package or the forum page. "/checkversions" runs it on request; a download
// run runs it automatically at most once a week.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

// The suite's own version as a number (major x 10000 + minor x 100 + build); a page version at
// or above the next one counts as newer.
#define NV_NEWER_VERSION_NUMBER 20302
// The same version as a text, and the User-Agent the suite's requests carry (the services ask
// a client to name itself; an old browser's name invites a block as a disguised robot).
#define NV_SUITE_VERSION_TEXT u"2.3.1"
#define NV_SUITE_USER_AGENT u"Nimbova/" NV_SUITE_VERSION_TEXT

// Fetches the page and reads its version; true when it was fetched and began with three numbers.
// An automatic check within 7 days of the last successful fetch fetches nothing (false). The
// forum and package addresses (when asked for) are empty when the page lacks them. The page
// ends by its time-out and by the deadline of the run the check is a step of.
bool CheckWebsiteForUpdates(bool automatic, int* major, int* minor, int* build, SharedString* forum,
                            SharedString* package, const Deadline& runDeadline);
// Reads a fetched page; the same result and texts as above.
bool ReadVersionPage(LPCWSTR page, int* major, int* minor, int* build, SharedString* forum, SharedString* package);
// Runs the check and asks the user what to open when a newer version exists.
void ShowVersionCheckResult(bool automatic, const Deadline& runDeadline);
// Whether an address from the page may be opened: an https address on the maker's host.
bool IsMakerAddress(LPCWSTR address);
// The address of the version page (setting "VersionCheckPage" of the product key).
SharedString GetVersionCheckPage();
