// port/ext/overlay/overlay_windows.cpp: the overlay's windows (Settings, Mods, Online, Console, About) and
// the slider with a typed-in number box that the mods' drawing shares.
#include "port/ext/overlay/overlay_windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "libquenlor/src/options/option_table.h"
#include "port/ext/core/build_revision.h"
#include "port/ext/mods/mods.h"
#include "port/ext/online/online.h"
#include "port/ext/settings/options_table.h"
#include "port/ext/overlay/overlay.h"
#include "port/ext/settings/settings.h"

namespace qv::ext {
namespace {
using quenlor::OptionKind;
using quenlor::OptionRowView;
using quenlor::OptionValue;

// Draws the overlay's windows once per frame from shared switches, which the close boxes clear.
// Settings rebuilds its view of the option table each frame, draws a widget per row and writes
// edits straight back by row id, so the widgets hold no values of their own except a slider that
// waits for its edit to end. The console keeps its own list of lines and tops it up from the
// console store by serial. Every window is first fitted into the viewport, a step that has to come
// just before its Begin.
OverlayWindowSwitches s_show;
std::string s_settings_page = "Display";
// Id of the settle row being edited, empty when there is none. With the value below it stands in
// for the stored option until the edit ends; one pair is enough because Dear ImGui has a single
// active item.
std::string s_settling_id;
float s_settling_value = 0.0f;
std::vector<ConsoleLine> s_console_lines;
// Last serial taken from the store; console_copy appends only lines after it, so the list above
// gets no line twice.
unsigned long long s_console_serial = 0;
bool s_console_autoscroll = true;
char s_console_filter[128] = "";

// Outside texts (labels, notes, help, console lines) are drawn as they are, never as a format.
void text_greyed(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  // The end pointer bounds the text, since a string_view need not end in a zero byte.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void text_wrapped_greyed(std::string_view text) {
  ImGui::PushTextWrapPos(0.0f);
  text_greyed(text);
  ImGui::PopTextWrapPos();
}

// A format that is not one double's printf format is not handed on.
const char* number_format(const std::string& format) {
  // The result may point into format, so that string has to outlive the widget call.
  return !format.empty() && quenlor::option_format_valid(format) ? format.c_str() : "%.2f";
}

// The part of a Dear ImGui label that is meant to be seen: "Volume##music" gives "Volume", and
// "##music" gives an empty string.
std::string visible_label(const char* label) {
  const char* end = std::strstr(label, "##");
  return end == nullptr ? std::string(label) : std::string(label, end);
}

void draw_choice(const OptionRowView& view) {
  const quenlor::OptionRow& row = *view.row;
  // Stays when the stored value equals none of the choices, for example one written into the
  // settings by hand.
  const char* preview = "Custom";
  for (const quenlor::OptionChoice& choice : row.choices) {
    if (choice.value == view.value) {
      preview = choice.label.c_str();
      break;
    }
  }
  if (!ImGui::BeginCombo(row.label.c_str(), preview)) return;
  for (const quenlor::OptionChoice& choice : row.choices) {
    const bool equal = choice.value == view.value;
    if (ImGui::Selectable(choice.label.c_str(), equal)) options().set(row.id, choice.value);
    if (equal) ImGui::SetItemDefaultFocus();
  }
  ImGui::EndCombo();
}

void draw_number(const OptionRowView& view) {
  const quenlor::OptionRow& row = *view.row;
  const double* current = std::get_if<double>(&view.value);
  // While a settle row is being edited the widget continues from the held value, not the stored
  // one. Dragging from 1.0 to 1.5 leaves 1.0 stored until release; without the held value the
  // release frame would read 1.0 and write that back.
  float value =
      s_settling_id == row.id ? s_settling_value : float(current != nullptr ? *current : 0.0);
  bool done = false;
  const bool changed = slider_input(row.label.c_str(), &value, float(row.min), float(row.max),
                                    number_format(row.format), float(row.step), &done);
  if (!row.settle) {
    if (changed) options().set(row.id, OptionValue(double(value)));
    return;
  }
  if (changed) {
    s_settling_id = row.id;
    s_settling_value = value;
  }
  // Comes after the change above, so a last change in the same frame is stored before the row is
  // let go.
  if (done) {
    options().set(row.id, OptionValue(double(value)));
    s_settling_id.clear();
  }
}

void draw_status(const OptionRowView& view) {
  const std::string text = quenlor::option_value_label(*view.row, view.value);
  if (view.row->label.empty()) {
    text_wrapped_greyed(text);
    return;
  }
  const float start = ImGui::GetCursorPosX();
  ImGui::TextUnformatted(view.row->label.c_str());
  // The value column starts at a fixed scaled distance from the row's start, 270 pixels at scale
  // 1.5, so the values of successive rows line up.
  ImGui::SameLine(start + overlay_applied_scale() * 180.0f);
  text_greyed(text);
}

void draw_row(const OptionRowView& view) {
  const quenlor::OptionRow& row = *view.row;
  // Widget identity comes from the row id, so rows with equal labels do not share state.
  ImGui::PushID(row.id.c_str());
  ImGui::BeginDisabled(!view.state.enabled);
  switch (row.kind) {
    case OptionKind::toggle: {
      const bool* current = std::get_if<bool>(&view.value);
      bool on = current != nullptr && *current;
      if (ImGui::Checkbox(row.label.c_str(), &on)) options().set(row.id, OptionValue(on));
      break;
    }
    case OptionKind::choice:
      draw_choice(view);
      break;
    case OptionKind::number:
      draw_number(view);
      break;
    case OptionKind::action:
      if (ImGui::Button(row.label.c_str())) options().run(row.id);
      break;
    case OptionKind::status:
      draw_status(view);
      break;
  }
  ImGui::EndDisabled();
  // Asked after EndDisabled, so the help text is not greyed, and with the flag that lets a
  // disabled row still explain itself. It refers to the last item drawn, which for a number row is
  // the whole slider group.
  if (!row.help.empty() &&
      ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled) &&
      ImGui::BeginTooltip()) {
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    ImGui::TextUnformatted(row.help.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  if (!view.state.note.empty()) {
    ImGui::Indent();
    text_wrapped_greyed(view.state.note);
    ImGui::Unindent();
  }
  ImGui::PopID();
}

// The windows' places in the cascade, in drawing order.
enum WindowOrder : int { SETTINGS_PLACE, MODS_PLACE, ONLINE_PLACE, CONSOLE_PLACE, ABOUT_PLACE };

// Keeps a window inside the viewport below the menu bar; called before its Begin. The windows first
// open in a cascade from the top left, one title bar and a half apart, so every title bar and close
// box shows; each may grow up to the viewport's far edges less its own step of the cascade, so the
// cascade survives a viewport that shrinks, and a window that lies outside is moved back in.
// Returns the largest size the window may take.
ImVec2 keep_inside_viewport(const char* title, WindowOrder order, ImVec2 first_size) {
  // The work area as this frame's menu bar leaves it (the public one is the last frame's).
  const ImRect area = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport())->GetBuildWorkRect();
  const float gap = ImGui::GetStyle().WindowPadding.x;
  // With a padding of 8 and a frame height of 20, the console (place 3) starts 8 + 1.5 * 20 * 3 =
  // 98 pixels in; in an area 1280 wide it may then grow to 1280 - 98 - 8 = 1174.
  const float offset = gap + 1.5f * ImGui::GetFrameHeight() * float(order);
  const ImVec2 most(std::max(area.GetWidth() - offset - gap, 1.0f),
                    std::max(area.GetHeight() - offset - gap, 1.0f));
  ImGui::SetNextWindowPos(ImVec2(area.Min.x + offset, area.Min.y + offset), ImGuiCond_FirstUseEver);
  // A zero width leaves the size to the window itself, as About does with its automatic resize.
  if (first_size.x > 0.0f) {
    ImGui::SetNextWindowSize(ImMin(first_size, most), ImGuiCond_FirstUseEver);
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), most);
  // Null until the window has been created by its first Begin; the title has to be the one given
  // to Begin.
  if (const ImGuiWindow* window = ImGui::FindWindowByName(title)) {
    const ImVec2 size = ImMin(window->Size, most);
    // Never less than the area's own corner, so the clamp below gets an ordered range and a window
    // larger than the area stays at the top left.
    const ImVec2 far(std::max(area.Max.x - size.x, area.Min.x),
                     std::max(area.Max.y - size.y, area.Min.y));
    const ImVec2 place = ImClamp(window->Pos, area.Min, far);
    if (place.x != window->Pos.x || place.y != window->Pos.y) ImGui::SetNextWindowPos(place);
  }
  return most;
}

void draw_settings() {
  keep_inside_viewport("Settings", SETTINGS_PLACE, ImVec2(560, 420));
  // False when the window is collapsed or hidden; End is still due, because Dear ImGui pairs it
  // with every Begin.
  if (!ImGui::Begin("Settings", &s_show.settings)) {
    ImGui::End();
    return;
  }
  const std::vector<quenlor::OptionPageView> pages = options().view(platform_features());
  // The first page stands in when no title matches the remembered one. The pointer refers into
  // this frame's pages, so only the title is kept between frames.
  const quenlor::OptionPageView* shown = pages.empty() ? nullptr : &pages.front();
  for (const quenlor::OptionPageView& page : pages) {
    if (page.title == s_settings_page) shown = &page;
  }
  ImGui::BeginChild("pages", ImVec2(overlay_applied_scale() * 130.0f, 0), ImGuiChildFlags_Borders);
  for (const quenlor::OptionPageView& page : pages) {
    const std::string title(page.title);
    if (ImGui::Selectable(title.c_str(), &page == shown)) s_settings_page = title;
  }
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("page");
  if (shown != nullptr) {
    for (const quenlor::OptionSectionView& section : shown->sections) {
      if (!section.title.empty()) {
        const std::string title(section.title);
        ImGui::SeparatorText(title.c_str());
      }
      for (const OptionRowView& row : section.rows) draw_row(row);
    }
  }
  ImGui::EndChild();
  ImGui::End();
}

void draw_panel_window(const char* title, WindowOrder order, bool* shown, ImVec2 size,
                       void (*panel)()) {
  keep_inside_viewport(title, order, size);
  if (ImGui::Begin(title, shown)) panel();
  ImGui::End();
}

void draw_console() {
  keep_inside_viewport("Console", CONSOLE_PLACE, ImVec2(760, 360));
  if (!ImGui::Begin("Console", &s_show.console)) {
    ImGui::End();
    return;
  }
  // Skipped while the window is closed or collapsed; the next visible frame catches up with
  // whatever the store still holds.
  s_console_serial = console_copy(s_console_serial, s_console_lines);
  console_keep_newest(s_console_lines);
  if (ImGui::Button("Clear")) {
    // The serial is left alone: the store goes on counting after a clear, so new lines still come
    // out as newer.
    s_console_lines.clear();
    console_clear();
  }
  ImGui::SameLine();
  if (ImGui::Button("Copy")) {
    std::string all;
    // Takes every line in the list, including those the filter hides.
    for (const ConsoleLine& line : s_console_lines) all += line.text + "\n";
    ImGui::SetClipboardText(all.c_str());
  }
  ImGui::SameLine();
  ImGui::Checkbox("Auto-scroll", &s_console_autoscroll);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(220.0f);
  ImGui::InputTextWithHint("##filter", "filter", s_console_filter, sizeof s_console_filter);
  ImGui::SameLine();
  text_greyed("log: " + (user_dir() / "qv.log").string());
  ImGui::Separator();
  ImGui::BeginChild("lines", ImVec2(0, 0), ImGuiChildFlags_None,
                    ImGuiWindowFlags_HorizontalScrollbar);
  const std::string_view filter = s_console_filter;
  for (const ConsoleLine& line : s_console_lines) {
    if (!filter.empty() && line.text.find(filter) == std::string::npos) continue;
    switch (console_tint(line.text)) {
      case ConsoleTint::Error:
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
        break;
      case ConsoleTint::Mods:
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.6f, 0.8f, 1.0f, 1.0f));
        break;
      case ConsoleTint::Plain:
        break;
    }
    ImGui::TextUnformatted(line.text.c_str(), line.text.c_str() + line.text.size());
    // Has to test the same condition as the push above, or the colour stack would be left
    // unbalanced.
    if (console_tint(line.text) != ConsoleTint::Plain) ImGui::PopStyleColor();
  }
  // Follows new lines only while the view is within 4 pixels of the bottom, so scrolling up to
  // read holds the place. It runs after the lines, where the cursor marks their end.
  if (s_console_autoscroll && ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4.0f) {
    ImGui::SetScrollHereY(1.0f);
  }
  ImGui::EndChild();
  ImGui::End();
}

void draw_about() {
  const ImVec2 most = keep_inside_viewport("About", ABOUT_PLACE, ImVec2(0, 0));
  if (!ImGui::Begin("About", &s_show.about, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::End();
    return;
  }
  // The lines wrap at the room the viewport leaves, so the window's close box stays in it.
  const float padding = ImGui::GetStyle().WindowPadding.x;
  // The lower bound keeps the position positive in a tiny viewport: with most.x at 1 and a padding
  // of 8 it is 16 rather than -7, and a negative position would turn wrapping off.
  ImGui::PushTextWrapPos(std::max(most.x - padding, 2.0f * padding));
  const std::string title =
      std::string("Quenlor1 ") + QUENLOR_VERSION + " (" + build_revision() + ")";
  ImGui::TextUnformatted(title.c_str());
  ImGui::TextUnformatted("Qerenvald (SQXT-09412) source port - PC extensions");
  ImGui::Separator();
  for (const char* line : {
           "The game's logic is this program's own code, run on your disc's data.",
           "Thanks to the author of the English fan translation, version 1.0.",
           "volk (MIT), Vulkan Memory Allocator (MIT), libchdr (BSD), libarchive (BSD), "
           "zlib (zlib), Zstandard (BSD), OpenSSL (Apache 2.0), elfutils libdw (LGPL)",
           "Dear ImGui (MIT), Lua 5.4 (MIT), cJSON (MIT), SDL3 (zlib)",
       }) {
    ImGui::Bullet();
    ImGui::TextUnformatted(line);
  }
  ImGui::PopTextWrapPos();
  ImGui::End();
}

// The slider, the number box beside it and the label after them, as one group.
template <class T, class Slider, class Box>
bool slider_with_box(const char* label, T* value, T min, T max, bool* edit_done, Slider slider,
                     Box box) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = ImGui::CalcItemWidth();
  const float box_width = 2.0f * style.FramePadding.x + ImGui::CalcTextSize("00000.00").x;
  // Both widgets have fixed hidden names, so the label's id is what tells one slider from the
  // next.
  ImGui::PushID(label);
  ImGui::BeginGroup();
  ImGui::SetNextItemWidth(std::max(40.0f, width - box_width - style.ItemInnerSpacing.x));
  bool changed = slider();
  // Read before the box is drawn, because the query refers to the last item.
  bool done = ImGui::IsItemDeactivated();
  ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
  ImGui::SetNextItemWidth(box_width);
  // The box edits a copy, so a number outside the range is clamped before it reaches the caller's
  // value.
  T typed = *value;
  if (box(&typed)) {
    *value = std::clamp(typed, min, max);
    changed = true;
  }
  done = ImGui::IsItemDeactivated() || done;
  const std::string shown = visible_label(label);
  if (!shown.empty()) {
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    ImGui::TextUnformatted(shown.c_str());
  }
  ImGui::EndGroup();
  ImGui::PopID();
  if (edit_done != nullptr) *edit_done = done;
  return changed;
}
}  // namespace

OverlayWindowSwitches& overlay_windows() { return s_show; }

void overlay_windows_draw() {
  if (s_show.settings) draw_settings();
  if (s_show.mods) {
    draw_panel_window("Mods", MODS_PLACE, &s_show.mods, ImVec2(620, 460), mods_draw_panel);
  }
  if (s_show.online) {
    draw_panel_window("Online", ONLINE_PLACE, &s_show.online, ImVec2(460, 240), online_draw_panel);
  }
  if (s_show.console) draw_console();
  if (s_show.about) draw_about();
}

// Closes Mods as it opens Settings. The title has to match a page title exactly, or draw_settings
// shows the first page.
void overlay_windows_open_page(std::string_view title) {
  s_show.settings = true;
  s_show.mods = false;
  s_settings_page = title;
}

const std::string& overlay_settings_page() { return s_settings_page; }

// Rounds to the nearest multiple of step counted from zero: 0.37 with step 0.05 is 7.4 steps, so
// 7, giving 0.35. A step that is zero, negative or NaN leaves the value as it is.
float slider_step_round(float value, float step) {
  if (!(step > 0.0f)) return value;
  return float(std::round(double(value) / double(step)) * double(step));
}

bool slider_input(const char* label, float* value, float min, float max, const char* format,
                  float step, bool* edit_done) {
  return slider_with_box(
      label, value, min, max, edit_done,
      [&] {
        const bool moved =
            ImGui::SliderFloat("##slider", value, min, max, format, ImGuiSliderFlags_AlwaysClamp);
        // Only slider movement is rounded; a number typed into the box keeps its exact value
        // within the range.
        if (moved) *value = slider_step_round(*value, step);
        return moved;
      },
      [&](float* typed) { return ImGui::InputFloat("##value", typed, 0.0f, 0.0f, format); });
}

bool slider_input(const char* label, int* value, int min, int max, const char* format,
                  bool* edit_done) {
  return slider_with_box(
      label, value, min, max, edit_done,
      [&] {
        return ImGui::SliderInt("##slider", value, min, max, format, ImGuiSliderFlags_AlwaysClamp);
      },
      [&](int* typed) { return ImGui::InputInt("##value", typed, 0, 0); });
}

// Errors are looked for first, so a "[mods]" line that reports one gets the error tint. The search
// is case-sensitive and matches inside words; "ERROR" stays plain.
ConsoleTint console_tint(std::string_view line) {
  if (line.find("error") != std::string_view::npos ||
      line.find("Error") != std::string_view::npos) {
    return ConsoleTint::Error;
  }
  if (line.substr(0, 6) == "[mods]") return ConsoleTint::Mods;
  return ConsoleTint::Plain;
}

void console_keep_newest(std::vector<ConsoleLine>& lines) {
  // Also keeps the subtraction below from reaching before the first element.
  if (lines.size() <= CONSOLE_WINDOW_LINES) return;
  lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(CONSOLE_WINDOW_LINES));
}
}  // namespace qv::ext
