// port/ext/presence/update_notice.h: the notice of a newer release, checked at launch at most once an hour.
#pragma once
#include <string>

namespace qv::ext {
// Starts the background check, when QV_UPDATE_CHECK or the stored update_check allows it.
void update_notice_start();
void update_notice_poll();  // per event pump: takes the check's result, tells the player once
bool update_notice_open();  // the notice window is shown
void update_notice_draw();
float update_notice_badge_width_px();  // the title's "Update available!" badge; 0 when none
void update_notice_draw_badge();
// "Quenlor1 <version> is available." while a newer release is known and not hidden; else empty.
std::string update_notice_setting_note();
}  // namespace qv::ext
