// port/ext/core/slider.h: the slider with a typed-in number box that the overlay's windows and the
// mods' drawing share.
#pragma once

namespace qv::ext {
// A slider over min..max with a number box beside it; `edit_done` (may be null) receives whether
// either finished an edit this frame. The float form rounds to `step` when step is above 0.
bool slider_input(const char* label, float* value, float min, float max, const char* format,
                  float step, bool* edit_done);
bool slider_input(const char* label, int* value, int min, int max, const char* format,
                  bool* edit_done);
float slider_step_round(float value, float step);  // halves away from zero, in double precision
}  // namespace qv::ext
