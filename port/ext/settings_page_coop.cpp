// port/ext/settings_page_coop.cpp: the co-op rows of the settings pages and of the title screen:
// the host page's send-away rows, and the title's player and room rows stepped through the option
// table.
#include "port/ext/settings_page_coop.h"

#include <string>

#include "port/ext/options.h"
#include "port/ext/settings_page_tables.h"

namespace qv::ext {
namespace {
using settings_pages::Row;

// The rows the title screen asks for: the multiplayer page, or the host page less its send-away
// rows.
std::vector<const Row*> chosen(TitleCoopRows rows) {
  // The pointers refer to rows in the page tables, not to copies, so those rows must stay in place
  // while the list is used.
  std::vector<const Row*> out;
  if (rows == TitleCoopRows::Room) {
    const settings_pages::Page& host = settings_pages::host_page();
    // The send-away rows are taken to be the last ones. Adding on the left avoids unsigned wrap:
    // with 2 rows and 3 send-away options, 0 + 3 < 2 fails at once.
    for (std::size_t i = 0; i + settings_pages::send_away_options.size() < host.rows.size(); ++i) {
      out.push_back(&host.rows[i]);
    }
  } else {
    for (const Row& row : settings_pages::multiplayer_page().rows) out.push_back(&row);
  }
  return out;
}
}  // namespace

SettingsPageRow send_away_row(std::size_t slot, bool enabled, bool selected, Language language) {
  const std::string name = option_services().coop_guest_name(slot);
  if (!name.empty()) return {name, settings_pages::text_in(settings_pages::send_away_text, language), enabled, selected};
  const std::string number = std::to_string(slot + 1);
  // A free slot ignores the enabled argument. Slot 1 gives "GUEST 2".
  return {(language == Language::Japanese ? "なかま " : "GUEST ") + number, "", false, selected};
}

std::vector<quenlor::TitleModSetting> title_coop_settings(TitleCoopRows rows, Language language) {
  std::vector<quenlor::TitleModSetting> out;
  for (const Row* row : chosen(rows)) {
    const quenlor::OptionRow* option = options().find(row->id);
    // title_coop_setting_step skips missing options in the same way, which keeps its index in line
    // with this list.
    if (option == nullptr) continue;
    quenlor::TitleModSetting setting;
    setting.enabled = option->state ? option->state().enabled : true;
    setting.label = settings_pages::text_in(row->label, language);
    if (option->get) setting.value = settings_pages::value_text(*row, option->get(), language);
    out.push_back(std::move(setting));
  }
  return out;
}

void title_coop_setting_step(TitleCoopRows rows, std::size_t index, int delta) {
  std::size_t count = 0;
  for (const Row* row : chosen(rows)) {
    const quenlor::OptionRow* option = options().find(row->id);
    if (option == nullptr) continue;
    if (count++ != index) continue;
    // The row's own values come first, then false and true for a toggle, then the option's
    // choices.
    std::vector<quenlor::OptionValue> values = row->values;
    if (values.empty() && option->kind == quenlor::OptionKind::toggle) {
      values = {false, true};
    } else if (values.empty()) {
      for (const quenlor::OptionChoice& c : option->choices) values.push_back(c.value);
    }
    if (values.empty() || !option->get) return;
    const quenlor::OptionValue now = option->get();
    // A current value that is not listed counts as the first.
    std::size_t p = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] == now) {
        p = i;
        break;
      }
    }
    const std::size_t n = values.size();
    const std::string id = row->id;
    // Only the sign of delta matters. Stepping back adds n - 1 to keep the sum unsigned: p = 0 and
    // n = 3 give (0 + 3 + 2) % 3 = 2, the last value.
    options().set(id, values[(p + n + (delta < 0 ? n - 1 : 1)) % n]);
    return;
  }
}
}  // namespace qv::ext
