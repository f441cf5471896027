// libquenlor/src/setup/setup.cpp: the first-run setup's state machine, its text commands and its view
// as JSON.
#include "libquenlor/src/setup/setup.h"

#include <utility>

#include "libquenlor/src/agent/agent_server.h"

namespace quenlor {
namespace {
// Stands in for a choice label in summary() when the values in force fit none of a group's
// choices.
const char* const KEEP_LABEL = "Keep as is";

bool lists(const std::vector<std::string>& tiers, std::string_view tier) {
  for (const std::string& id : tiers) {
    if (id == tier) return true;
  }
  return false;
}

// The first choice in content order that names the tier wins. Null means the group has no choice
// for it, and callers then leave that group's values as they are.
const SetupChoice* tier_choice(const SetupGroup& group, std::string_view tier) {
  for (const SetupChoice& choice : group.choices) {
    if (lists(choice.tiers, tier)) return &choice;
  }
  return nullptr;
}

// 1 to 6 decimal digits, no sign.
std::optional<std::size_t> small_index(std::string_view text) {
  // Six digits end at 999999, so the sum below cannot overflow. Whether the index fits the group
  // is left to choose().
  if (text.empty() || text.size() > 6) return std::nullopt;
  std::size_t index = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // "12" goes 0, 1, 12; leading zeros are accepted, so "007" gives 7.
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return index;
}
}  // namespace

const char* setup_step_name(SetupStep step) {
  switch (step) {
    case SetupStep::page: return "page";
    case SetupStep::summary: return "summary";
    default: return "welcome";
  }
}

// With content version 3, a seen value of 2 makes the setup due and 3 does not.
bool setup_due(const SetupContent& content, int seen) { return seen < content.version; }

// The content and the table are held by reference, so both must outlive this object. `features` is
// a bit mask that usable() tests each row's needs against.
Setup::Setup(const SetupContent& content, OptionTable& table, std::uint32_t features,
             std::function<void(int)> on_seen)
    : m_content(content), m_table(table), m_features(features), m_on_seen(std::move(on_seen)) {}

// Also serves as a restart: values staged in an earlier run are dropped before the first view is
// shown. The screen is borrowed, not owned, and must live until it is closed.
void Setup::start(SetupScreen& screen) {
  m_screen = &screen;
  m_step = SetupStep::welcome;
  m_page = 0;
  m_staged.clear();
  show();
}

void Setup::show() const {
  if (m_screen != nullptr) m_screen->show(view());
}

bool Setup::usable(std::string_view option) const {
  const OptionRow* row = m_table.find(option);
  // A needed bit that the features lack rules the option out: needs 5 with features 1 leaves 4, so
  // the row is unusable. A row that needs 0 passes with whatever features there are.
  return row != nullptr && row->set && (row->needs & ~m_features) == 0;
}

// A group counts as available once one value in one of its choices is usable. Staged values and
// shown_when play no part here; item_shown adds the latter.
bool Setup::item_available(const SetupItem& item) const {
  if (const auto* option = std::get_if<SetupOptionItem>(&item)) return usable(option->option);
  for (const SetupChoice& choice : std::get<SetupGroup>(item).choices) {
    for (const SetupValue& value : choice.values) {
      if (usable(value.option)) return true;
    }
  }
  return false;
}

bool Setup::item_shown(const SetupItem& item) const {
  if (!item_available(item)) return false;
  const auto* option = std::get_if<SetupOptionItem>(&item);
  if (option == nullptr || !option->shown_when) return true;
  // The wanted value goes through check so that both sides are compared in the form the table
  // accepts; a value it refuses hides the item. value_now looks at staged values first, so a pick
  // made earlier in the setup can reveal or hide this item at once.
  const std::optional<OptionValue> wanted =
      m_table.check(option->shown_when->option, option->shown_when->value);
  return wanted && value_now(option->shown_when->option) == *wanted;
}

std::vector<const SetupPage*> Setup::shown_pages() const {
  std::vector<const SetupPage*> pages;
  for (const SetupPage& page : m_content.pages) {
    for (const SetupItem& item : page.items) {
      // Availability is tested rather than item_shown, so a page keeps its place in the count even
      // while shown_when hides its items. Otherwise m_page could come to mean another page after a
      // pick.
      if (!item_available(item)) continue;
      pages.push_back(&page);
      // One available item is enough; going on would list the same page twice.
      break;
    }
  }
  return pages;
}

const SetupPage* Setup::current_page() const {
  if (m_screen == nullptr || m_step != SetupStep::page) return nullptr;
  const std::vector<const SetupPage*> pages = shown_pages();
  return m_page < pages.size() ? pages[m_page] : nullptr;
}

// Looks only at the page on display, which is how choose() and keep() come to refuse a group of
// another page, or a call made at the welcome or summary step.
const SetupGroup* Setup::group_on_page(std::string_view id) const {
  const SetupPage* page = current_page();
  if (page == nullptr) return nullptr;
  for (const SetupItem& item : page->items) {
    const auto* group = std::get_if<SetupGroup>(&item);
    if (group != nullptr && group->id == id && item_shown(item)) return group;
  }
  return nullptr;
}

// A staged value hides the one in the table, so the views show what finish() would try to write. A
// missing row or one without a get yields an empty string.
OptionValue Setup::value_now(std::string_view option) const {
  for (const SetupValue& value : m_staged) {
    if (value.option == option) return value.value;
  }
  const OptionRow* row = m_table.find(option);
  if (row == nullptr || !row->get) return std::string();
  return row->get();
}

// Returns the first choice whose usable values all equal the current ones. `live` reads the table
// alone; otherwise staged values come first. With choices {a=1, b=2} and {a=1, b=3}, and a=1, b=3
// in force, the first fails on b and the result is 1.
std::optional<std::size_t> Setup::matching_choice(const SetupGroup& group, bool live) const {
  for (std::size_t i = 0; i < group.choices.size(); ++i) {
    bool any = false;
    bool all = true;
    for (const SetupValue& value : group.choices[i].values) {
      // Values this build of features cannot use are left out of the comparison. `any` then keeps
      // a choice with no usable value at all from matching by default.
      if (!usable(value.option)) continue;
      any = true;
      // Compared in its accepted form, the same form stage() stores, so a value the table adjusts
      // can still match.
      const std::optional<OptionValue> accepted = m_table.check(value.option, value.value);
      OptionValue now;
      if (live) {
        const OptionRow* row = m_table.find(value.option);
        now = row->get ? row->get() : OptionValue(std::string());
      } else {
        now = value_now(value.option);
      }
      if (!accepted || *accepted != now) {
        all = false;
        break;
      }
    }
    if (any && all) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> Setup::chosen(const SetupGroup& group) const {
  return matching_choice(group, false);
}

std::optional<std::size_t> Setup::chosen_in_settings(const SetupGroup& group) const {
  return matching_choice(group, true);
}

// Keeps m_staged to one entry per option, holding the accepted form. An unusable option or a
// refused value is dropped without a sign to the caller, so callers that must report a refusal
// check beforehand.
void Setup::stage(const SetupValue& value) {
  if (!usable(value.option)) return;
  std::optional<OptionValue> accepted = m_table.check(value.option, value.value);
  if (!accepted) return;
  for (SetupValue& staged : m_staged) {
    if (staged.option == value.option) {
      // The entry is overwritten where it stands, so its place in the order finish() tries values
      // in does not change.
      staged.value = std::move(*accepted);
      return;
    }
  }
  m_staged.push_back({value.option, std::move(*accepted)});
}

void Setup::stage_choice(const SetupChoice& choice) {
  for (const SetupValue& value : choice.values) stage(value);
}

bool Setup::choose_preset(std::string_view id) {
  if (m_screen == nullptr || m_step != SetupStep::welcome) return false;
  const SetupPreset* preset = nullptr;
  for (const SetupPreset& candidate : m_content.presets) {
    if (candidate.id == id) {
      preset = &candidate;
      break;
    }
  }
  // An unknown id leaves before the clear below, so a mistyped preset does not cost the player the
  // values staged so far.
  if (preset == nullptr) return false;
  // A player may come back to the welcome step with picks already staged; a preset starts afresh
  // instead of mixing with them.
  m_staged.clear();
  if (!preset->tier.empty()) {
    // Walks the content's full page list, not just the shown pages; stage() drops whatever is
    // unusable.
    for (const SetupPage& page : m_content.pages) {
      for (const SetupItem& item : page.items) {
        const auto* group = std::get_if<SetupGroup>(&item);
        if (group == nullptr) continue;
        if (const SetupChoice* choice = tier_choice(*group, preset->tier)) stage_choice(*choice);
      }
    }
  }
  // Staged after the tier's choices so that the preset's own values replace theirs for the same
  // option.
  for (const SetupValue& value : preset->values) stage(value);
  m_page = 0;
  // With no page to show, the setup goes straight to the summary, from which it can still be
  // finished.
  m_step = shown_pages().empty() ? SetupStep::summary : SetupStep::page;
  show();
  return true;
}

bool Setup::choose(std::string_view group_id, std::size_t index) {
  const SetupGroup* group = group_on_page(group_id);
  if (group == nullptr || index >= group->choices.size()) return false;
  stage_choice(group->choices[index]);
  show();
  return true;
}

bool Setup::keep(std::string_view group_id) {
  const SetupGroup* group = group_on_page(group_id);
  // Refused when the settings already match a choice, since picking that choice gives the same
  // result. view() derives keep_offered from the same test.
  if (group == nullptr || chosen_in_settings(*group)) return false;
  // Removes staged values for the options of all the group's choices, not only the chosen one,
  // because choices may touch different options. What is left falls back to the table through
  // value_now.
  std::erase_if(m_staged, [group](const SetupValue& staged) {
    for (const SetupChoice& choice : group->choices) {
      for (const SetupValue& value : choice.values) {
        if (value.option == staged.option) return true;
      }
    }
    return false;
  });
  show();
  return true;
}

bool Setup::choose_page_tier(std::string_view tier) {
  const SetupPage* page = current_page();
  if (page == nullptr || !page->tier_row) return false;
  bool known = false;
  // The id is checked against the content's tiers because tier_choice returns null both for an
  // unknown tier and for a group that merely lacks one.
  for (const SetupTier& candidate : m_content.tiers) known = known || candidate.id == tier;
  if (!known) return false;
  for (const SetupItem& item : page->items) {
    const auto* group = std::get_if<SetupGroup>(&item);
    if (group == nullptr || !item_shown(item)) continue;
    if (const SetupChoice* choice = tier_choice(*group, tier)) stage_choice(*choice);
  }
  show();
  return true;
}

bool Setup::set_option(std::string_view option, const OptionValue& value) {
  const SetupPage* page = current_page();
  if (page == nullptr) return false;
  for (const SetupItem& item : page->items) {
    const auto* entry = std::get_if<SetupOptionItem>(&item);
    if (entry == nullptr || entry->option != option || !item_shown(item)) continue;
    // stage() would swallow a refused value, so it is checked here first to let the caller know.
    if (!m_table.check(option, value)) return false;
    stage({entry->option, value});
    show();
    return true;
  }
  return false;
}

bool Setup::next() {
  if (m_screen == nullptr || m_step != SetupStep::page) return false;
  ++m_page;
  // With three shown pages, next() on page index 2 makes it 3, which is past the end and turns
  // into the summary.
  if (m_page >= shown_pages().size()) m_step = SetupStep::summary;
  show();
  return true;
}

bool Setup::back() {
  if (m_screen == nullptr || m_step == SetupStep::welcome) return false;
  if (m_step == SetupStep::summary) {
    // The summary returns to the last shown page, or to the welcome step when there are none,
    // mirroring the jump choose_preset makes.
    const std::size_t count = shown_pages().size();
    if (count > 0) {
      m_step = SetupStep::page;
      m_page = count - 1;
    } else {
      m_step = SetupStep::welcome;
      m_page = 0;
    }
  } else if (m_page == 0) {
    m_step = SetupStep::welcome;
  } else {
    --m_page;
  }
  show();
  return true;
}

// The caller must have made sure that a screen is set. m_screen is emptied before the screen's own
// close runs, so a call back into this object from there finds the setup closed and cannot close
// it twice.
void Setup::close_with(bool seen) {
  if (seen) m_on_seen(m_content.version);
  SetupScreen* screen = std::exchange(m_screen, nullptr);
  screen->close();
}

bool Setup::finish() {
  if (m_screen == nullptr || m_step != SetupStep::summary) return false;
  // Works on a copy, so m_staged itself is not consumed and remains readable through staged()
  // until the next start or preset.
  std::vector<SetupValue> left = m_staged;
  // A row may refuse a value while another staged value still disables it: the passes go on
  // while one of them sets something.
  bool progress = true;
  while (!left.empty() && progress) {
    progress = false;
    // Values the table took leave the list and the rest wait for the next pass. With b staged
    // before a, and b refused until a is set, the first pass sets a and the second sets b. A pass
    // that sets nothing ends the loop, so values refused to the end are given up.
    std::erase_if(left, [&](const SetupValue& value) {
      const bool set = m_table.set(value.option, value.value);
      progress = progress || set;
      return set;
    });
  }
  close_with(true);
  return true;
}

// Works from any step. Staged values are not written, but the version is reported as seen, which
// close() does not do.
bool Setup::skip() {
  if (m_screen == nullptr) return false;
  close_with(true);
  return true;
}

void Setup::close() {
  if (m_screen != nullptr) close_with(false);
}

// Returns what the called step returns, and false for an unknown word or a malformed argument.
// Only the first blank splits the word from the rest.
bool Setup::command(std::string_view text) {
  const std::size_t blank = text.find(' ');
  const std::string_view word = text.substr(0, blank);
  const bool has_rest = blank != std::string_view::npos;
  const std::string_view rest = has_rest ? text.substr(blank + 1) : std::string_view();
  // The four words without arguments refuse a trailing blank too: "next " has a rest, though an
  // empty one.
  if (word == "next") return !has_rest && next();
  if (word == "back") return !has_rest && back();
  if (word == "finish") return !has_rest && finish();
  if (word == "skip") return !has_rest && skip();
  if (word == "preset") return choose_preset(rest);
  if (word == "tier") return choose_page_tier(rest);
  if (word == "choose") {
    const std::size_t split = rest.find(' ');
    if (split == std::string_view::npos) return false;
    const std::string_view group = rest.substr(0, split);
    const std::string_view what = rest.substr(split + 1);
    // Tested before the index is parsed, since small_index accepts digits only. So "choose g keep"
    // unstages the group and "choose g 1" picks its second choice.
    if (what == "keep") return keep(group);
    const std::optional<std::size_t> index = small_index(what);
    return index && choose(group, *index);
  }
  if (word == "option") {
    const std::size_t split = rest.find(' ');
    const std::string_view id = rest.substr(0, split);
    // An option without a value passes empty text on; whether that is a value is up to
    // option_value_from_text, which needs the row to read the text by.
    const std::string_view value_text =
        split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    const OptionRow* row = m_table.find(id);
    if (row == nullptr) return false;
    const std::optional<OptionValue> value = option_value_from_text(*row, value_text);
    return value && set_option(id, *value);
  }
  return false;
}

SetupPageView Setup::view() const {
  SetupPageView view;
  view.step = m_step;
  const std::vector<const SetupPage*> pages = shown_pages();
  view.page_count = pages.size();
  if (m_step == SetupStep::welcome) {
    view.page = m_page;
    view.welcome = &m_content.welcome;
    for (const SetupPreset& preset : m_content.presets) view.presets.push_back(&preset);
  } else if (m_step == SetupStep::page) {
    view.page = m_page;
    view.current = m_page < pages.size() ? pages[m_page] : nullptr;
    // Leaves the rest of the view empty when no shown page stands at m_page, for instance when
    // none is available after a change in the table.
    if (view.current == nullptr) return view;
    bool any_group = false;
    for (const SetupItem& item : view.current->items) {
      if (!item_shown(item)) continue;
      if (const auto* group = std::get_if<SetupGroup>(&item)) {
        any_group = true;
        view.items.push_back(SetupGroupView{group, chosen(*group), !chosen_in_settings(*group)});
      } else {
        const auto& option = std::get<SetupOptionItem>(item);
        const OptionRow* row = m_table.find(option.option);
        // Carries the pending value, not the table's, and a default state instead of asking the
        // row for its own.
        view.items.push_back(
            SetupOptionView{OptionRowView{row, value_now(option.option), OptionState{}}, option.look});
      }
    }
    if (any_group && view.current->tier_row) {
      for (const SetupTier& tier : m_content.tiers) view.tiers.push_back(&tier);
      // Finds the first tier that the chosen choice of every group in the view belongs to. With
      // tiers low, medium, high and chosen choices tagged {low, medium} and {medium}, low fails on
      // the second group and the result is 1.
      for (std::size_t t = 0; t < m_content.tiers.size() && !view.page_tier; ++t) {
        bool agree = true;
        for (const SetupItemView& item : view.items) {
          const auto* group = std::get_if<SetupGroupView>(&item);
          if (group == nullptr) continue;
          // A group whose values match no choice belongs to no tier, so one such group leaves
          // page_tier empty.
          if (!group->chosen ||
              !lists(group->group->choices[*group->chosen].tiers, m_content.tiers[t].id)) {
            agree = false;
            break;
          }
        }
        if (agree) view.page_tier = t;
      }
    }
  } else {
    // One past the last page index, so a screen showing progress can tell the summary from the
    // last page.
    view.page = pages.size();
    view.summary = summary();
  }
  return view;
}

// Applies the same item_shown and chosen tests as the pages do, so both agree on the pending
// state. A page whose items are all hidden still gives a section, with no lines.
std::vector<SetupSummarySection> Setup::summary() const {
  std::vector<SetupSummarySection> sections;
  for (const SetupPage* page : shown_pages()) {
    SetupSummarySection section{page->title, {}};
    for (const SetupItem& item : page->items) {
      if (!item_shown(item)) continue;
      if (const auto* group = std::get_if<SetupGroup>(&item)) {
        const std::optional<std::size_t> choice = chosen(*group);
        section.lines.push_back(
            {group->label, choice ? group->choices[*choice].label : std::string(KEEP_LABEL)});
      } else {
        const auto& option = std::get<SetupOptionItem>(item);
        const OptionRow* row = m_table.find(option.option);
        section.lines.push_back({row->label, option_value_label(*row, value_now(option.option))});
      }
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

// Writes the same top-level keys at every step; parts that do not apply come out as empty strings,
// null or empty arrays, so a reader need not test for a missing key.
std::string setup_json(const SetupPageView& view) {
  std::string out = "{\"step\":";
  out += json_quote(setup_step_name(view.step));
  out += ",\"page\":" + std::to_string(view.page);
  out += ",\"pageCount\":" + std::to_string(view.page_count);
  out += ",\"id\":" + json_quote(view.current ? std::string_view(view.current->id) : "");
  out += ",\"title\":" + json_quote(view.current ? std::string_view(view.current->title) : "");
  out += ",\"text\":" + json_quote(view.current ? std::string_view(view.current->text) : "");
  out += ",\"welcome\":";
  if (view.welcome != nullptr) {
    out += "{\"title\":" + json_quote(view.welcome->title) + ",\"text\":" + json_quote(view.welcome->text) +
           ",\"prompt\":" + json_quote(view.welcome->prompt) +
           ",\"skipLabel\":" + json_quote(view.welcome->skip_label) + "}";
  } else {
    out += "null";
  }
  out += ",\"presets\":[";
  for (std::size_t i = 0; i < view.presets.size(); ++i) {
    const SetupPreset& preset = *view.presets[i];
    if (i > 0) out += ',';
    out += "{\"id\":" + json_quote(preset.id) + ",\"label\":" + json_quote(preset.label) +
           ",\"help\":" + json_quote(preset.help) + ",\"summary\":" + json_quote(preset.summary) + "}";
  }
  out += "],\"items\":[";
  for (std::size_t i = 0; i < view.items.size(); ++i) {
    if (i > 0) out += ',';
    if (const auto* group_view = std::get_if<SetupGroupView>(&view.items[i])) {
      const SetupGroup& group = *group_view->group;
      // "chosen" is an index into the "choices" array below, the same number the "choose" command
      // takes, or null when no choice matches.
      out += "{\"type\":\"group\",\"id\":" + json_quote(group.id) + ",\"label\":" + json_quote(group.label) +
             ",\"help\":" + json_quote(group.help) + ",\"chosen\":" +
             (group_view->chosen ? std::to_string(*group_view->chosen) : std::string("null")) +
             ",\"keepOffered\":" + (group_view->keep_offered ? "true" : "false") + ",\"choices\":[";
      for (std::size_t c = 0; c < group.choices.size(); ++c) {
        const SetupChoice& choice = group.choices[c];
        if (c > 0) out += ',';
        out += "{\"label\":" + json_quote(choice.label) + ",\"help\":" + json_quote(choice.help) +
               ",\"gpuCost\":" + (choice.gpu_cost ? "true" : "false") + "}";
      }
      out += "]}";
    } else {
      const auto& option = std::get<SetupOptionView>(view.items[i]);
      out += "{\"type\":\"option\",\"look\":";
      out += option.look == SetupLook::slider ? "\"slider\"" : "\"stepper\"";
      out += ",\"row\":" + option_row_json(option.row) + "}";
    }
  }
  out += "],\"tiers\":[";
  for (std::size_t i = 0; i < view.tiers.size(); ++i) {
    const SetupTier& tier = *view.tiers[i];
    if (i > 0) out += ',';
    out += "{\"id\":" + json_quote(tier.id) + ",\"label\":" + json_quote(tier.label) +
           ",\"help\":" + json_quote(tier.help) + "}";
  }
  out += "],\"pageTier\":";
  // An index into the "tiers" array just written, not a tier id.
  out += view.page_tier ? std::to_string(*view.page_tier) : std::string("null");
  out += ",\"summary\":[";
  for (std::size_t i = 0; i < view.summary.size(); ++i) {
    const SetupSummarySection& section = view.summary[i];
    if (i > 0) out += ',';
    out += "{\"title\":" + json_quote(section.title) + ",\"lines\":[";
    for (std::size_t l = 0; l < section.lines.size(); ++l) {
      if (l > 0) out += ',';
      out += "{\"label\":" + json_quote(section.lines[l].label) +
             ",\"value\":" + json_quote(section.lines[l].value) + "}";
    }
    out += "]}";
  }
  out += "]}";
  return out;
}
}  // namespace quenlor
