// port/ext/mod_rules.cpp: the rule values mods lay over the game's tables.
#include "port/ext/mod_rules.h"

namespace qv::ext {
// For now: no mod sets rule values, so there is nothing to drop.
void rules_forget(std::string_view) {}
// For now: no mod sets rule values, so the game's own stay in place.
void rules_lay() {}
void rules_lay_originals() {}
}  // namespace qv::ext
