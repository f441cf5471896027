// port/ext/mod_rules.h: the rule values mods lay over the game's tables.
#pragma once
#include <string_view>

namespace qv::ext {
void rules_forget(std::string_view id);  // drops a mod's rule values
void rules_lay();            // lays the running mods' rule values over the game's tables
void rules_lay_originals();  // lays the game's own rule values back
}  // namespace qv::ext
