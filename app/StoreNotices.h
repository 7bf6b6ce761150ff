#pragma once

#include <string>
#include <string_view>

#include "data/LocalStore.h"

namespace quillmere::app {

// The standing line while nothing can be stored: `why` says why.
std::string CannotStoreNotice(std::string_view why);

// The line that tells where a damaged database file is kept, how many of its rows the new database
// took over and how many it refused (those are only in the kept file), and when the settings were not
// among the rows taken over, that they are empty now; `started` is false when no new database could be started in its place.
std::string DamageRecoveryNotice(const data::DamageRecovery& recovery, bool started);

// Tells the user what became of the store on its own: a damaged database file that it kept aside
// since the last call, once (the page notice, beside what the user's action did), and, when it could not be
// set up or a damaged file not be replaced, why nothing can be stored (the standing notice).
void TellStoreChanges();

// Has TellStoreChanges run after every event handler, so that damage met on any page is told on the
// page the user is on.
void TellStoreChangesAfterEachEvent();

}  // namespace quillmere::app
