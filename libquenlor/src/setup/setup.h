// libquenlor/src/setup/setup.h: a versioned first-run setup over the option table: the records that
// describe it, the state machine that walks a player through it staging values and applies them
// at the end, the screen it reports to, its text commands and its view as JSON.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libquenlor/src/options/option_table.h"

namespace quenlor {
struct SetupValue {
  std::string option;
  OptionValue value;
};

enum class SetupLook : std::uint8_t { stepper = 0, slider = 1 };
enum class SetupStep : std::uint8_t { welcome = 0, page = 1, summary = 2 };
const char* setup_step_name(SetupStep step);  // "welcome", "page", "summary"

struct SetupWelcome {
  std::string title;
  std::string text;
  std::string prompt;  // a second, dimmer paragraph; may be empty
  std::string skip_label;
};

struct SetupTier {
  std::string id;
  std::string label;
  std::string help;
};

struct SetupPreset {
  std::string id;
  std::string label;
  std::string help;
  std::string tier;  // a tier id, or empty
  std::vector<SetupValue> values;  // staged after the tier's choices
  std::string summary;
};

struct SetupChoice {
  std::string label;
  std::string help;
  std::vector<std::string> tiers;
  std::vector<SetupValue> values;
  bool gpu_cost = false;
};

struct SetupGroup {
  std::string id;
  std::string label;
  std::string help;
  std::vector<SetupChoice> choices;
};

struct SetupOptionItem {
  std::string option;
  std::optional<SetupValue> shown_when;
  SetupLook look = SetupLook::stepper;
};

using SetupItem = std::variant<SetupGroup, SetupOptionItem>;

struct SetupPage {
  std::string id;
  std::string title;
  std::string text;
  std::vector<SetupItem> items;
  bool tier_row = false;
};

struct SetupContent {
  std::int32_t version = 0;
  SetupWelcome welcome;
  std::vector<SetupTier> tiers;
  std::vector<SetupPreset> presets;
  std::vector<SetupPage> pages;
};

struct SetupGroupView {
  const SetupGroup* group = nullptr;
  std::optional<std::size_t> chosen;
  bool keep_offered = false;
};
struct SetupOptionView {
  OptionRowView row;
  SetupLook look = SetupLook::stepper;
};
using SetupItemView = std::variant<SetupGroupView, SetupOptionView>;

struct SetupSummaryLine {
  std::string_view label;
  std::string value;
};
struct SetupSummarySection {
  std::string_view title;
  std::vector<SetupSummaryLine> lines;
};

// What a screen is shown of the current step; points into the content and the option table.
struct SetupPageView {
  SetupStep step = SetupStep::welcome;
  std::size_t page = 0;
  std::size_t page_count = 0;
  const SetupPage* current = nullptr;
  const SetupWelcome* welcome = nullptr;
  std::vector<const SetupPreset*> presets;
  std::vector<SetupItemView> items;
  std::vector<const SetupTier*> tiers;
  std::optional<std::size_t> page_tier;
  std::vector<SetupSummarySection> summary;
};

class SetupScreen {
 public:
  virtual ~SetupScreen() {}
  virtual void show(const SetupPageView& view) = 0;  // the view is lent for the call only
  virtual void close() = 0;
};

// True when the seen version is below the content's version.
bool setup_due(const SetupContent& content, int seen);

// Runs one setup over the option table; nothing is written to a setting until finish.
class Setup {
 public:
  Setup(const SetupContent& content, OptionTable& table, std::uint32_t features,
        std::function<void(int)> on_seen);

  void start(SetupScreen& screen);
  void show() const;
  bool choose_preset(std::string_view id);
  bool choose(std::string_view group, std::size_t index);
  bool keep(std::string_view group);
  bool choose_page_tier(std::string_view tier);
  bool set_option(std::string_view option, const OptionValue& value);
  bool next();
  bool back();
  bool finish();
  bool skip();
  void close();
  bool command(std::string_view text);

  SetupPageView view() const;
  std::vector<SetupSummarySection> summary() const;
  std::vector<const SetupPage*> shown_pages() const;
  const SetupGroup* group_on_page(std::string_view id) const;
  bool item_available(const SetupItem& item) const;
  bool item_shown(const SetupItem& item) const;
  bool usable(std::string_view option) const;
  OptionValue value_now(std::string_view option) const;
  std::optional<std::size_t> chosen(const SetupGroup& group) const;
  std::optional<std::size_t> chosen_in_settings(const SetupGroup& group) const;
  void stage(const SetupValue& value);
  void stage_choice(const SetupChoice& choice);

  bool is_open() const { return m_screen != nullptr; }
  SetupStep step() const { return m_step; }
  std::size_t page() const { return m_page; }
  const std::vector<SetupValue>& staged() const { return m_staged; }

 private:
  const SetupPage* current_page() const;
  std::optional<std::size_t> matching_choice(const SetupGroup& group, bool live) const;
  void close_with(bool seen);

  const SetupContent& m_content;
  OptionTable& m_table;
  std::uint32_t m_features;
  std::function<void(int)> m_on_seen;
  SetupScreen* m_screen = nullptr;
  SetupStep m_step = SetupStep::welcome;
  std::size_t m_page = 0;
  std::vector<SetupValue> m_staged;
};

// The view as one compact JSON object for machines.
std::string setup_json(const SetupPageView& view);
}  // namespace quenlor
