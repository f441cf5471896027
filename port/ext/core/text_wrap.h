// port/ext/core/text_wrap.h: overlay text broken into lines at spaces only, so that a file name such
// as "main.lua" is never split at its dot.
#pragma once
#include <functional>
#include <string_view>
#include <vector>

namespace qv::ext {
// The lines of `text`, each no wider than `width` as `measure` finds it, broken at spaces and at the
// text's own line breaks; the spaces at a break or a line's start are dropped. A word wider than a line of its own is
// cut between whole UTF-8 characters, at least one to a line.
std::vector<std::string_view> wrap_at_spaces(std::string_view text, float width,
                                             const std::function<float(std::string_view)>& measure);
// Draws `text` in the current Dear ImGui window, wrapped at spaces to the room left on the line.
void text_wrapped_at_spaces(std::string_view text);
}  // namespace qv::ext
