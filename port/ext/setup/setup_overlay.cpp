// port/ext/setup/setup_overlay.cpp: the first-run setup drawn as one Dear ImGui window over the game:
// preset cards, the tier row, group and option rows, the summary, the footer and its shortcuts.
// Drawing never changes the setup; it queues actions that the driver runs after the frame.
#include "port/ext/setup/setup_overlay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "port/ext/settings/settings.h"

namespace qv::ext {
namespace {
using quenlor::OptionKind;
using quenlor::OptionValue;
using quenlor::SetupStep;

// The text is also measured in page_step to work out note_width, so a longer note makes the
// controls narrower on pages that reserve room for it.
const char* const GPU_NOTE = "Higher GPU cost.";

// The layout of a page's control column for one frame.
struct RowPlace {
  // Measured from the window's left edge, as SameLine and SetCursorPosX expect, not in screen
  // coordinates. The narrow layout ignores it.
  float control_x = 0;
  // Zero in the narrow layout and on pages where no group has a costly choice, so controls there
  // use the full width.
  float note_width = 0;
  bool narrow = false;
  // Points at one flag shared by the whole page: the first control that takes the focus clears it,
  // so later rows leave the focus alone.
  bool* focus_request = nullptr;
  // Set by stepper while its drop-down is open. The screen's draw reads it after the page to hold
  // back the footer shortcuts.
  bool* list_open = nullptr;
};

// Passes both ends of the text instead of a format string, so a percent sign in a label or help
// text is printed as it is.
void text_plain(const std::string& text) { ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size()); }

void text_wrapped(const std::string& text, bool dim) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(dim ? ImGuiCol_TextDisabled : ImGuiCol_Text));
  ImGui::PushTextWrapPos(0.0f);
  text_plain(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Text drawn twice one pixel apart: a bold look.
void bold_text(ImDrawList* draw, float size, ImVec2 at, ImU32 colour, const std::string& text,
               float wrap = 0.0f) {
  // Draw list text takes no room in the layout, so the caller has to reserve the space itself. A
  // wrap of 0 means the text is not wrapped.
  ImFont* font = ImGui::GetFont();
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  draw->AddText(font, size, at, colour, begin, end, wrap);
  draw->AddText(font, size, ImVec2(at.x + 1.0f, at.y), colour, begin, end, wrap);
}

// The size limit is FLT_MAX, so only `wrap` and the text's own line breaks end a line. To match
// what is drawn later, the same font size and wrap must be used there.
ImVec2 text_size(float size, const std::string& text, float wrap) {
  return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size());
}

// Gives the control just drawn the keyboard focus while a new step or page waits for it. The focus
// moves at once, not through a request for the next frame: such a request is dropped when the
// footer button that held the focus on the last page (Back after Page Down, Next after a click) is
// drawn later in the frame. It is also the default focus, which a window that has just appeared
// would otherwise give its first control. The keyboard cursor is shown so that Enter, Space or the
// pad's select button works on the control straight away, as the footer's hint says.
void take_focus(bool* request) {
  // Call this directly after the control, as it works on the last item submitted. Another item in
  // between would get the focus instead.
  if (request == nullptr || !*request) return;
  ImGui::SetItemDefaultFocus();
  ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
  ImGui::SetNavCursorVisible(true);
  *request = false;
}

// Heading: the title large and bold, the right text dim and right-aligned, then a separator.
void heading(const std::string& title, const std::string& right) {
  const float font = ImGui::GetFontSize();
  const float line = ImGui::GetTextLineHeight();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  bold_text(draw, 1.5f * font, top, ImGui::GetColorU32(ImGuiCol_Text), title);
  if (!right.empty()) {
    const float width = ImGui::CalcTextSize(right.c_str()).x;
    // Right-aligned by hand: with 800 pixels available and a text 100 wide, it starts 700 pixels
    // from the left. The quarter line down sets the small text lower against the larger title.
    draw->AddText(ImVec2(top.x + ImGui::GetContentRegionAvail().x - width, top.y + 0.25f * line),
                  ImGui::GetColorU32(ImGuiCol_TextDisabled), right.c_str());
  }
  // The title was painted through the draw list, which does not move the cursor. This empty item
  // reserves its height, so that the separator lands below it.
  ImGui::Dummy(ImVec2(0.0f, 1.5f * line));
  ImGui::Separator();
  ImGui::Spacing();
}

// Pages count from 0 and the summary adds one step to the total: page 0 of 4 pages reads "Step 1
// of 5".
std::string step_text(const quenlor::SetupPageView& view) {
  return "Step " + std::to_string(view.page + 1) + " of " + std::to_string(view.page_count + 1);
}

// Measured with the "> " mark even when the button is not lit, so that a tier button keeps its
// width as it becomes lit and its neighbours do not shift. With a 16 pixel font the least width is
// 104 pixels.
float button_width(const std::string& label) {
  const float text = ImGui::CalcTextSize(("> " + label).c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  return std::max(text, 6.5f * ImGui::GetFontSize());
}

// A button whose colours show it lit, its text marked "> " when lit and marked; it takes the
// pending focus when `focus` asks for it.
bool lit_button(const std::string& label, bool lit, bool marked, ImVec2 size, bool* focus = nullptr) {
  // The buttons share the id "##button", so the label tells them apart. The "> " mark stays out of
  // the id; otherwise a button would change identity, and lose the focus, on becoming lit.
  ImGui::PushID(label.c_str());
  if (lit) {
    const ImVec4 active = ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive);
    ImGui::PushStyleColor(ImGuiCol_Button, active);
    // Hovering gets the lit colour too, so that a lit button does not look unlit under the mouse.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, active);
  }
  const bool clicked = ImGui::Button("##button", size);
  take_focus(focus);
  if (lit) ImGui::PopStyleColor(2);
  const std::string text = lit && marked ? "> " + label : label;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const ImVec2 extent = ImGui::CalcTextSize(text.c_str());
  // The button itself has no visible label; the text is centred over its rectangle here. Being
  // draw list output it adds no item, so a caller can still ask whether the button is hovered.
  bold_text(ImGui::GetWindowDrawList(), ImGui::GetFontSize(),
            ImVec2(min.x + (max.x - min.x - extent.x) * 0.5f, min.y + (max.y - min.y - extent.y) * 0.5f),
            ImGui::GetColorU32(ImGuiCol_Text), text);
  ImGui::PopID();
  return clicked;
}

// -1, +1 or 0 from the arrow keys, the D-pad or the left stick while the last control has the
// keyboard focus and is not active.
int step_input() {
  // An active control is being dragged or pressed and handles its own input, so keys are not
  // counted as steps on top of that.
  if (!ImGui::IsItemFocused() || ImGui::IsItemActive()) return 0;
  for (const ImGuiKey key : {ImGuiKey_LeftArrow, ImGuiKey_GamepadDpadLeft, ImGuiKey_GamepadLStickLeft}) {
    // Key repeat is on, so holding a direction keeps stepping. Left is tested first and wins when
    // both directions are pressed in the same frame.
    if (ImGui::IsKeyPressed(key, true)) return -1;
  }
  for (const ImGuiKey key : {ImGuiKey_RightArrow, ImGuiKey_GamepadDpadRight, ImGuiKey_GamepadLStickRight}) {
    if (ImGui::IsKeyPressed(key, true)) return 1;
  }
  return 0;
}

// An arrow square; clicked when enabled, hovered and the left button was clicked.
bool step_arrow(bool right, bool enabled, float h) {
  // A dummy item has no id, so the arrow can be clicked but is no stop for the keyboard or pad.
  // Those change the value through step_input on the list between the arrows.
  ImGui::Dummy(ImVec2(h, h));
  const ImVec2 min = ImGui::GetItemRectMin();
  const bool hovered = enabled && ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 max(min.x + h, min.y + h);
  draw->AddRectFilled(min, max, ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg),
                      ImGui::GetStyle().FrameRounding);
  draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding, 0, 1.0f);
  const float t = 0.2f * h;
  const ImVec2 c(min.x + 0.5f * h, min.y + 0.5f * h);
  const float side = right ? 1.0f : -1.0f;
  // The tip points to `side`. For h = 20, t is 4 and the centre is at 10: the right arrow has its
  // tip at x = 12 and its base at x = 8, from y = 6 to 14.
  draw->AddTriangleFilled(ImVec2(c.x + side * 0.5f * t, c.y), ImVec2(c.x - side * 0.5f * t, c.y - t),
                          ImVec2(c.x - side * 0.5f * t, c.y + t),
                          ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled));
  return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

// Arrows around a drop-down list; the picked entry, if any.
std::optional<int> stepper(const std::vector<std::string>& entries, int current, RowPlace& place) {
  const float h = ImGui::GetFrameHeight();
  const int count = int(entries.size());
  const bool left = step_arrow(false, current > 0, h);
  ImGui::SameLine();
  // What is left after the first arrow, less the second arrow, its gap and the note: 400 - 24 - 8
  // - 100 gives 268. The floor of three frame heights keeps the list usable in a tight window.
  const float width = std::max(ImGui::GetContentRegionAvail().x - h - ImGui::GetStyle().ItemSpacing.x -
                                   place.note_width,
                               3.0f * h);
  ImGui::SetNextItemWidth(width);
  // An index outside the list, as with no entries at all, shows an empty preview instead of
  // reading past the vector.
  const char* preview = current >= 0 && current < count ? entries[std::size_t(current)].c_str() : "";
  std::optional<int> picked;
  bool open = false;
  int delta = 0;
  if (ImGui::BeginCombo("##list", preview)) {
    open = true;
    *place.list_open = true;
    for (int i = 0; i < count; ++i) {
      const bool selected = i == current;
      // Selecting the entry that is already current closes the list without reporting a pick, so
      // no action is queued for it.
      if (ImGui::Selectable(entries[std::size_t(i)].c_str(), selected) && i != current) picked = i;
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  } else {
    // Read only while the list is closed, because in an open list the direction keys move between
    // its entries.
    delta = step_input();
  }
  // Has to come before the second arrow is drawn, as that arrow then becomes the last item.
  take_focus(place.focus_request);
  ImGui::SameLine();
  const bool right = step_arrow(true, current + 1 < count, h);
  // While the list is open only its own pick counts; clicks on the arrows beside it are ignored.
  if (open) return picked;
  if (left) delta = -1;
  if (right) delta = 1;
  if (delta == 0 || count == 0) return std::nullopt;
  // The ends do not wrap round: with 5 entries, a step right from index 4 is clamped back to 4 and
  // reported as no pick.
  const int n = std::clamp(current + delta, 0, count - 1);
  if (n == current) return std::nullopt;
  return n;
}

// Text under a control: at the control column in the wide layout, wrapped before the note.
void under_control(const std::string& text, bool dim, const RowPlace& place) {
  if (text.empty()) return;
  if (!place.narrow) ImGui::SetCursorPosX(place.control_x);
  // Wrap positions count from the window's left edge, so the current cursor position is added to
  // the width that is left before the note's room is taken off.
  const float wrap = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - place.note_width;
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(dim ? ImGuiCol_TextDisabled : ImGuiCol_Text));
  ImGui::PushTextWrapPos(wrap);
  text_plain(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// `top` is the screen position from before the row was drawn, while the bottom comes from the last
// item. Calling this after the help text makes the bar span the help as well.
void focus_bar(float top, bool focused) {
  if (!focused) return;
  const float x = ImGui::GetWindowPos().x + 0.5f * ImGui::GetStyle().WindowPadding.x;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x, top), ImVec2(x + 3.0f, ImGui::GetItemRectMax().y),
                                            ImGui::GetColorU32(ImGuiCol_Text));
}

void row_label(const std::string& label, const RowPlace& place) {
  ImGui::AlignTextToFramePadding();
  text_plain(label);
  // In the narrow layout the line is left to end here, so the control goes below its label at full
  // width.
  if (!place.narrow) ImGui::SameLine(place.control_x);
}

void group_row(const quenlor::SetupGroupView& item, RowPlace& place, std::vector<SetupAction>& actions) {
  const quenlor::SetupGroup& group = *item.group;
  ImGui::PushID(group.id.c_str());
  const float top = ImGui::GetCursorScreenPos().y;
  row_label(group.label, place);
  std::vector<std::string> entries;
  if (item.keep_offered) entries.emplace_back("Keep as is");
  for (const quenlor::SetupChoice& choice : group.choices) entries.push_back(choice.label);
  // "Keep as is" takes entry 0 and moves the choices up by one. With it offered, choice 1 is shown
  // as entry 2, and picking entry 2 calls choose with index 1.
  const int lead = item.keep_offered ? 1 : 0;
  const int current = item.chosen ? int(*item.chosen) + lead : 0;
  const std::optional<int> picked = stepper(entries, current, place);
  const bool focused = ImGui::IsItemFocused();
  if (picked) {
    // The id is copied into the action, because the action runs after the frame and must not
    // depend on the view's group still being there.
    const std::string id = group.id;
    if (lead == 1 && *picked == 0) {
      actions.push_back([id](quenlor::Setup& setup) { setup.keep(id); });
    } else {
      const std::size_t index = std::size_t(*picked - lead);
      actions.push_back([id, index](quenlor::Setup& setup) { setup.choose(id, index); });
    }
  }
  if (item.chosen && *item.chosen < group.choices.size()) {
    const quenlor::SetupChoice& choice = group.choices[*item.chosen];
    if (choice.gpu_cost) {
      if (place.narrow) {
        ImGui::TextDisabled("%s", GPU_NOTE);
      } else {
        // The note follows the second arrow on the same line, in the room that note_width kept
        // free when the list was sized.
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", GPU_NOTE);
      }
    }
    under_control(choice.help, false, place);
  } else {
    under_control("Set by hand. Choose one of these to replace it, or keep it as it is.", true, place);
  }
  focus_bar(top, focused);
  ImGui::PopID();
}

// The index of the choice holding this value: the last one if several, 0 if none.
int choice_index(const quenlor::OptionRow& row, const OptionValue& value) {
  int index = 0;
  for (std::size_t i = 0; i < row.choices.size(); ++i) {
    if (row.choices[i].value == value) index = int(i);
  }
  return index;
}

// For text handed to ImGui as a format string: "50%" becomes "50%%", which is displayed as "50%"
// again.
std::string percent_doubled(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

void option_row(const quenlor::SetupOptionView& item, RowPlace& place, std::vector<SetupAction>& actions) {
  const quenlor::OptionRow& row = *item.row.row;
  const OptionValue& value = item.row.value;
  ImGui::PushID(row.id.c_str());
  const float top = ImGui::GetCursorScreenPos().y;
  row_label(row.label, place);
  const std::string id = row.id;
  // Queues the new value with copies of the id and the value, so the action holds no reference
  // into the view. The row goes on showing the old value for this frame.
  auto set = [&actions, id](OptionValue v) {
    actions.push_back([id, v = std::move(v)](quenlor::Setup& setup) { setup.set_option(id, v); });
  };
  bool focused = false;
  switch (row.kind) {
    case OptionKind::toggle: {
      // A value that holds no bool is shown as off.
      bool on = std::holds_alternative<bool>(value) && std::get<bool>(value);
      if (ImGui::Checkbox("##on", &on)) set(on);
      take_focus(place.focus_request);
      focused = ImGui::IsItemFocused();
      break;
    }
    case OptionKind::choice: {
      const int start = choice_index(row, value);
      const int count = int(row.choices.size());
      if (item.look == quenlor::SetupLook::slider && count > 0) {
        int index = start;
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - place.note_width);
        const std::string shown = percent_doubled(quenlor::option_value_label(row, value));
        // The slider moves over choice indexes, and its format is the finished label without a
        // number placeholder, so the user sees the choice's name. NoInput rules out typing an
        // index by hand.
        ImGui::SliderInt("##slider", &index, 0, count - 1, shown.c_str(),
                         ImGuiSliderFlags_NoInput | ImGuiSliderFlags_AlwaysClamp);
        // Adds a key or pad step to the slider's own result. The clamp keeps the index valid for
        // the lookup in row.choices below.
        index = std::clamp(index + step_input(), 0, count - 1);
        take_focus(place.focus_request);
        focused = ImGui::IsItemFocused();
        if (index != start) set(row.choices[std::size_t(index)].value);
      } else {
        std::vector<std::string> entries;
        for (const quenlor::OptionChoice& choice : row.choices) entries.push_back(choice.label);
        const std::optional<int> picked = stepper(entries, start, place);
        focused = ImGui::IsItemFocused();
        if (picked) set(row.choices[std::size_t(*picked)].value);
      }
      break;
    }
    case OptionKind::number: {
      const double now = std::holds_alternative<double>(value) ? std::get<double>(value) : row.min;
      float slider = float(now);
      ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - place.note_width);
      // The format goes to printf-style formatting, where a wrong placeholder would misread the
      // number, so one that is empty or fails the check is replaced by two decimals.
      const char* format =
          !row.format.empty() && quenlor::option_format_valid(row.format) ? row.format.c_str() : "%.2f";
      const bool moved = ImGui::SliderFloat("##slider", &slider, float(row.min), float(row.max), format,
                                            ImGuiSliderFlags_NoInput | ImGuiSliderFlags_AlwaysClamp);
      // Without a step of its own the range is split into 20 parts: 0 to 1 moves by 0.05.
      const double step = row.step > 0 ? row.step : (row.max - row.min) / 20.0;
      // A moved slider snaps to a multiple of the step: 0.37 with a step of 0.05 becomes 0.35. If
      // it was not moved, the stored double is kept, so the trip through float cannot change the
      // value by itself.
      double next = moved && step > 0 ? std::round(double(slider) / step) * step : now;
      next += step_input() * step;
      next = std::clamp(next, row.min, row.max);
      take_focus(place.focus_request);
      focused = ImGui::IsItemFocused();
      if (next != now) set(next);
      break;
    }
    // Other option kinds get no control here, just their label and help text.
    default: break;
  }
  under_control(row.help, true, place);
  focus_bar(top, focused);
  ImGui::PopID();
}

float card_height(float w, const quenlor::SetupPreset& preset) {
  const float font = ImGui::GetFontSize();
  const float wrap = w - 2.9f * font;
  float h = 1.4f * font + 1.3f * ImGui::GetTextLineHeight() + 0.3f * font + text_size(font, preset.help, wrap).y;
  if (!preset.summary.empty()) h += 0.3f * font + text_size(font, preset.summary, wrap).y;
  return h;
}

void preset_card(const quenlor::SetupPreset& preset, float w, float h, bool* focus,
                 std::vector<SetupAction>& actions) {
  // Cards are reached by the arrow keys, Tab and the pad like the buttons under them.
  const bool clicked = ImGui::InvisibleButton(preset.id.c_str(), ImVec2(w, h), ImGuiButtonFlags_EnableNav);
  take_focus(focus);
  // Mouse hover and keyboard focus share one look, so the card that Enter would choose stands out
  // as clearly as the one under the mouse.
  const bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const float font = ImGui::GetFontSize();
  const float line = ImGui::GetTextLineHeight();
  const float pad = 0.7f * font;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float rounding = ImGui::GetStyle().FrameRounding;
  draw->AddRectFilled(min, max, ImGui::GetColorU32(hot ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg), rounding);
  draw->AddRect(min, max, ImGui::GetColorU32(hot ? ImGuiCol_NavCursor : ImGuiCol_Border), rounding, 0,
                hot ? 2.5f : 1.0f);
  const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
  bold_text(draw, 1.3f * font, ImVec2(min.x + pad, min.y + pad), text, preset.label);
  const float wrap = w - 2.0f * pad - 1.5f * font;
  draw->AddText(ImGui::GetFont(), font, ImVec2(min.x + pad, min.y + pad + 1.3f * line + 0.3f * font), text,
                preset.help.c_str(), preset.help.c_str() + preset.help.size(), wrap);
  // The summary is placed up from the bottom edge, so that cards stretched to a common height have
  // their summaries end on the same line.
  if (!preset.summary.empty()) {
    const float height = text_size(font, preset.summary, wrap).y;
    draw->AddText(ImGui::GetFont(), font, ImVec2(min.x + pad, max.y - pad - height),
                  ImGui::GetColorU32(ImGuiCol_TextDisabled), preset.summary.c_str(),
                  preset.summary.c_str() + preset.summary.size(), wrap);
  }
  const float t = 0.35f * font;
  const ImVec2 tip(max.x - pad, max.y - pad - t);
  draw->AddTriangleFilled(tip, ImVec2(tip.x - t, tip.y - t), ImVec2(tip.x - t, tip.y + t), text);
  if (clicked) {
    const std::string id = preset.id;
    actions.push_back([id](quenlor::Setup& setup) { setup.choose_preset(id); });
  }
}

void welcome_step(const quenlor::SetupPageView& view, bool* focus, std::vector<SetupAction>& actions) {
  heading(view.welcome->title, "");
  text_wrapped(view.welcome->text, false);
  ImGui::Spacing();
  if (!view.welcome->prompt.empty()) text_wrapped(view.welcome->prompt, true);
  ImGui::Spacing();
  // Presets that belong to a tier become cards side by side; those without one follow below at
  // full width.
  std::vector<const quenlor::SetupPreset*> tier_cards, plain_cards;
  for (const quenlor::SetupPreset* preset : view.presets) {
    (preset->tier.empty() ? plain_cards : tier_cards).push_back(preset);
  }
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImGuiStyle& style = ImGui::GetStyle();
  // With a 16 pixel font, less than 704 pixels stacks the cards. Having no tier cards also counts
  // as narrow, which keeps the width calculation below from dividing by zero.
  const bool narrow = 44.0f * ImGui::GetFontSize() > avail.x || tier_cards.empty();
  const std::size_t n = tier_cards.size();
  float width = avail.x, height = 0;
  if (!narrow) {
    // Three cards in 900 pixels with gaps of 12 are (900 - 24) / 3 = 292 wide each.
    width = (avail.x - float(n - 1) * style.ItemSpacing.x) / float(n);
    float plain = 0;
    for (const quenlor::SetupPreset* preset : plain_cards) plain += card_height(avail.x, *preset) + style.ItemSpacing.y;
    // Tier cards fill the height that the plain cards leave over, but grow to the tallest text
    // among them when that is more; the page then scrolls instead of cutting text off.
    height = avail.y - plain;
    for (const quenlor::SetupPreset* preset : tier_cards) height = std::max(height, card_height(width, *preset));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!narrow && i > 0) ImGui::SameLine();
    const float h = narrow ? card_height(avail.x, *tier_cards[i]) : height;
    // Only the last tier card is offered the pending focus, so it is the one Enter chooses when
    // the welcome step appears.
    preset_card(*tier_cards[i], width, h, i + 1 == n ? focus : nullptr, actions);
  }
  for (const quenlor::SetupPreset* preset : plain_cards) {
    preset_card(*preset, avail.x, card_height(avail.x, *preset), nullptr, actions);
  }
}

void page_step(const quenlor::SetupPageView& view, bool* focus, bool* list_open,
               std::vector<SetupAction>& actions) {
  heading(view.current->title, step_text(view));
  const std::string& text = view.current->text;
  // Text with a blank line in it, so more than one paragraph, is drawn in the normal colour; a
  // single paragraph is dim.
  if (!text.empty()) text_wrapped(text, text.find("\n\n") == std::string::npos);
  ImGui::Spacing();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float avail = ImGui::GetContentRegionAvail().x;
  RowPlace place;
  place.narrow = 44.0f * ImGui::GetFontSize() > avail;
  place.control_x = ImGui::GetCursorPosX() + 0.3f * avail;
  bool any_cost = false;
  for (const quenlor::SetupItemView& item : view.items) {
    if (const auto* group = std::get_if<quenlor::SetupGroupView>(&item)) {
      // Looks at every choice of the page's groups, not just the chosen ones, so that controls
      // keep their width when a choice with a cost is picked or dropped.
      for (const quenlor::SetupChoice& choice : group->group->choices) any_cost = any_cost || choice.gpu_cost;
    }
  }
  place.note_width = !place.narrow && any_cost ? ImGui::CalcTextSize(GPU_NOTE).x + style.ItemSpacing.x : 0.0f;
  place.focus_request = focus;
  place.list_open = list_open;
  if (!view.tiers.empty()) {
    // Kept in screen coordinates, because it is compared with the last item's rectangle, which is
    // in them too.
    const float right_edge = ImGui::GetCursorScreenPos().x + avail;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Set everything to:");
    for (std::size_t i = 0; i < view.tiers.size(); ++i) {
      const quenlor::SetupTier& tier = *view.tiers[i];
      const float w = button_width(tier.label);
      // In the narrow layout a button that does not fit after the previous item starts a new line.
      // The wide layout keeps them all on one line.
      if (!place.narrow || right_edge - ImGui::GetItemRectMax().x - style.ItemSpacing.x > w) ImGui::SameLine();
      const bool lit = view.page_tier && *view.page_tier == i;
      // With tiers on the page the first tier button takes the pending focus; without them the
      // request is still open when the first row is drawn.
      if (lit_button(tier.label, lit, true, ImVec2(w, 0.0f), i == 0 ? focus : nullptr)) {
        const std::string id = tier.id;
        actions.push_back([id](quenlor::Setup& setup) { setup.choose_page_tier(id); });
      }
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tier.help.c_str());
    }
    if (!view.page_tier) {
      ImGui::SameLine();
      ImGui::AlignTextToFramePadding();
      ImGui::TextDisabled("Custom");
    }
  }
  for (const quenlor::SetupItemView& item : view.items) {
    ImGui::Dummy(ImVec2(0.0f, 0.25f * ImGui::GetFontSize()));
    if (const auto* group = std::get_if<quenlor::SetupGroupView>(&item)) {
      group_row(*group, place, actions);
    } else {
      option_row(std::get<quenlor::SetupOptionView>(item), place, actions);
    }
  }
}

void summary_step(const quenlor::SetupPageView& view) {
  heading("Ready", step_text(view));
  text_wrapped("These choices will be applied:", true);
  ImGui::Spacing();
  for (const quenlor::SetupSummarySection& section : view.summary) {
    // Copied into a string because SeparatorText needs a terminated one.
    ImGui::SeparatorText(std::string(section.title).c_str());
    for (const quenlor::SetupSummaryLine& line : section.lines) {
      ImGui::TextUnformatted(line.label.data(), line.label.data() + line.label.size());
      ImGui::SameLine(0.45f * ImGui::GetContentRegionAvail().x);
      ImGui::PushTextWrapPos(0.0f);
      text_plain(line.value);
      ImGui::PopTextWrapPos();
    }
  }
}

// The step forward: the next page from a page, the finish from the summary.
SetupAction forward(SetupStep step) {
  // Any step but a page leads to the finish, the welcome step included, so callers must not ask
  // for the step forward there.
  if (step == SetupStep::page) return [](quenlor::Setup& setup) { setup.next(); };
  return [](quenlor::Setup& setup) { setup.finish(); };
}

bool gamepad_pressed() {
  // Relies on ImGui keeping its gamepad keys next to each other in the enum, from Start to the
  // right stick's last direction.
  for (int key = ImGuiKey_GamepadStart; key <= ImGuiKey_GamepadRStickDown; ++key) {
    if (ImGui::IsKeyPressed(ImGuiKey(key), false)) return true;
  }
  return false;
}

bool keyboard_pressed() {
  for (int key = ImGuiKey_Tab; key <= ImGuiKey_KeypadEqual; ++key) {
    if (ImGui::IsKeyPressed(ImGuiKey(key), false)) return true;
  }
  return false;
}
}  // namespace

void SetupOverlayScreen::show(const quenlor::SetupPageView& shown) {
  // The same step and page shown again, as after a changed option, leaves the flag alone, so the
  // focus stays where the user had it. The flag is cleared once a control takes the focus.
  if (!view || view->step != shown.step || view->page != shown.page) page_changed = true;
  view = shown;
}

// With no view left, draw does nothing, and the next show counts as a new page even if it is the
// same one.
void SetupOverlayScreen::close() { view.reset(); }

void SetupOverlayScreen::draw(std::vector<SetupAction>& actions) {
  if (!view) return;
  const quenlor::SetupPageView& v = *view;
  const ImGuiIO& io = ImGui::GetIO();
  // Remembers the device used last, which decides the button names in the footer hint. A frame
  // without input leaves it unchanged, and the pad wins if both were used.
  if (gamepad_pressed()) {
    pad = true;
  } else if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f || ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
             keyboard_pressed()) {
    pad = false;
  }

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Grows with the height above 1080 and never shrinks: 2160 gives 2, while 720 stays at 1.
  const float s = std::max(1.0f, viewport->Size.y / 1080.0f);
  const float scale = settings().ui_scale * s;
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + 0.5f * viewport->Size.x, viewport->Pos.y + 0.5f * viewport->Size.y),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // At 1920 x 1080 and a ui_scale of 1 the window is 1100 x 680. A ui_scale of 2 would ask for
  // 2200 x 1360 and is held to 95 percent of the screen, 1824 x 1026.
  ImGui::SetNextWindowSize(ImVec2(std::min(0.95f * viewport->Size.x, 1100.0f * scale),
                                  std::min(0.95f * viewport->Size.y, 680.0f * scale)),
                           ImGuiCond_Always);
  if (page_changed) ImGui::SetNextWindowFocus();
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  const bool shown = ImGui::Begin("Setup", nullptr, flags);
  if (!shown) {
    // ImGui wants End for each Begin, even one that returned false. The font is pushed only after
    // this return, so there is none to pop here.
    ImGui::End();
    return;
  }
  // Keeps the current font and changes its size alone. It has to come before the footer is
  // measured, since the frame height follows the font size.
  ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * s);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float footer = 2.0f * style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
  bool list_open = false;
  bool focused = false;
  // The negative height leaves `footer` pixels free below the page. NavFlattened lets the arrow
  // keys and the pad move between the page and the footer buttons as if they were one window.
  ImGui::BeginChild("page", ImVec2(0.0f, -footer), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened);
  if (v.step == SetupStep::welcome && v.welcome != nullptr) {
    welcome_step(v, &page_changed, actions);
  } else if (v.step == SetupStep::page && v.current != nullptr) {
    page_step(v, &page_changed, &list_open, actions);
  } else if (v.step == SetupStep::summary) {
    summary_step(v);
  }
  // Shortcuts wait while a list is open or a control is active, and one frame after.
  const bool busy = list_open || ImGui::IsAnyItemActive();
  if (busy || held) {
    // In the frame where a list closes, `busy` is already false but `held` is still true, so
    // shortcuts are skipped once more. The Escape that closed the list therefore does not also go
    // back a page.
    held = busy;
  } else {
    held = false;
    // Asked inside the child window but counted from the root, so the shortcuts also work while a
    // footer button has the focus.
    focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    if (focused && v.step != SetupStep::welcome) {
      // Back is tested first and excludes the step forward, so these shortcuts queue at most one
      // action per frame.
      if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false)) {
        actions.push_back([](quenlor::Setup& setup) { setup.back(); });
      } else if (ImGui::IsKeyPressed(ImGuiKey_GamepadStart, false) || ImGui::IsKeyPressed(ImGuiKey_PageDown, false)) {
        actions.push_back(forward(v.step));
      }
    }
  }
  ImGui::EndChild();
  ImGui::Separator();

  const std::string left = v.step == SetupStep::welcome && v.welcome != nullptr ? v.welcome->skip_label : "Back";
  std::string right;
  if (v.step == SetupStep::page) right = "Next";
  if (v.step == SetupStep::summary) right = "Finish";
  std::string hint = pad ? "A: Select" : "Enter: Select";
  if (v.step != SetupStep::welcome) hint += pad ? "    B: Back" : "    Esc: Back";
  if (v.step == SetupStep::page) hint += pad ? "    Start: Next" : "    PgDn: Next";
  if (v.step == SetupStep::summary) hint += pad ? "    Start: Finish" : "    PgDn: Finish";
  const float left_width = button_width(left);
  const float right_width = right.empty() ? 0.0f : button_width(right);
  const float buttons = left_width + (right.empty() ? 0.0f : style.ItemSpacing.x + right_width);
  const float free = ImGui::GetContentRegionAvail().x;
  const float hint_width = ImGui::CalcTextSize(hint.c_str()).x;
  // The hint is dropped, not shortened, when it would come closer than one font size to the
  // buttons.
  if (free > hint_width + buttons + ImGui::GetFontSize()) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", hint.c_str());
    // This offset counts from the window's edge, not from its content, so the padding is added to
    // bring the buttons flush with the right side.
    ImGui::SameLine(free - buttons + style.WindowPadding.x);
  } else {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free - buttons);
  }
  if (ImGui::Button(left.c_str(), ImVec2(left_width, 0.0f))) {
    if (v.step == SetupStep::welcome) {
      actions.push_back([](quenlor::Setup& setup) { setup.skip(); });
    } else {
      actions.push_back([](quenlor::Setup& setup) { setup.back(); });
    }
  }
  if (!right.empty()) {
    ImGui::SameLine();
    // The summary has no controls of its own, so Finish takes the pending focus there. On a page
    // the focus belongs to the page's controls.
    bool* focus = v.step == SetupStep::summary ? &page_changed : nullptr;
    // Lit but not marked: the colour shows it as the main button, without the "> " that a chosen
    // tier gets.
    if (lit_button(right, true, false, ImVec2(right_width, 0.0f), focus)) actions.push_back(forward(v.step));
  }
  ImGui::PopFont();
  ImGui::End();
}
}  // namespace qv::ext
