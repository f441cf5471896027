// port/ext/online.h: the online room the player asked to join at start.
#pragma once
#include <string_view>

namespace qv::ext {
void online_join_at_start(std::string_view room);
}  // namespace qv::ext
