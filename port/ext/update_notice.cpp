// port/ext/update_notice.cpp: the notice of a newer release, checked at launch at most once an
// hour.
#include "port/ext/update_notice.h"

namespace qv::ext {
// For now: no release check runs, so no newer release is ever known or shown.
void update_notice_start() {}
void update_notice_poll() {}
bool update_notice_open() { return false; }
void update_notice_draw() {}
float update_notice_badge_width_px() { return 0.0f; }
void update_notice_draw_badge() {}
std::string update_notice_setting_note() { return {}; }
}  // namespace qv::ext
