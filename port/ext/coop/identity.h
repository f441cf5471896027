// port/ext/coop/identity.h: this install's player id ("coop.id") and its own profile
// ("coop.profile") in the user folder.
#pragma once
#include <cstdint>

#include "port/ext/coop/wire/values.h"

namespace qv::ext {
// The player id, never 0: read from "coop.id" once a run, or drawn and kept there.
std::uint64_t coop_own_id();
// The own profile: "coop.profile" read over the default profile of the id.
CoopProfile coop_own_profile();
void coop_set_own_profile(const CoopProfile& profile);  // ignores an invalid or unchanged one
void coop_set_up_own_profile(
    const CoopProfile& profile);    // the first set-up: the file is written in any case
bool coop_own_profile_is_set_up();  // whether "coop.profile" exists
// Forgets the id and profile known in this run, so they are read again.
void coop_identity_reset_module_state();
}  // namespace qv::ext
