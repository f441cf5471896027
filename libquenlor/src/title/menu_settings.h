// libquenlor/src/title/menu_settings.h: a paged settings menu over the option table, driven by a few
// buttons: a cursor, stepping through listed values, and putting every change back at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libquenlor/src/options/option_table.h"

namespace quenlor {
struct MenuSettingsRow {
  std::string id;                   // the option id in the table
  std::vector<OptionValue> values;  // stepping order; empty: taken from the option
};

struct MenuSettingsPage {
  std::string title;  // a key the front end turns into words
  std::vector<MenuSettingsRow> rows;
};

// Views point into the model: valid until it changes or is destroyed.
struct MenuSettingsRowView {
  std::string_view id;
  OptionValue value;  // an empty string when the option is missing or has no get
  bool enabled = false;
  bool selected = false;
};

struct MenuSettingsView {
  std::string_view title;
  std::uint64_t page = 0;
  std::uint64_t pages = 0;
  std::vector<MenuSettingsRowView> rows;
};

// Keeps no pointer into the table's rows, so the table may be rebuilt while the model lives; the
// table itself must outlive the model.
class MenuSettings {
 public:
  // Drops rows whose option is missing, needs a feature outside `features` or has nothing to step
  // through, then pages left without rows.
  MenuSettings(OptionTable& table, std::vector<MenuSettingsPage> pages, unsigned features);

  void open();  // row 0 of the current page; forgets the remembered values without putting back
  void move_row(int delta);
  void move_page(int delta);
  void select_row(std::size_t index);
  // Moves the selected row `delta` listed values (one write), or runs it when it is an action;
  // true when the table took the value or ran the action.
  bool step(int delta);
  void put_back();  // every changed row back to its value before its first change
  bool changed() const;
  void keep();  // the changes stay and are no longer remembered
  MenuSettingsView view() const;

  std::uint64_t page_index() const { return m_page; }
  std::uint64_t row_index() const { return m_row; }
  const std::vector<MenuSettingsPage>& pages() const { return m_pages; }
  // The selected row's option id; empty when there are no pages.
  std::string_view selected_id() const;

 private:
  OptionTable& m_table;
  std::vector<MenuSettingsPage> m_pages;
  std::uint64_t m_page = 0;
  std::uint64_t m_row = 0;
  std::vector<std::pair<std::string, OptionValue>> m_first_values;  // in order of first change
};

// Two doubles within a billionth of the larger (at least 1); otherwise the same alternative with
// equal contents.
bool menu_settings_equal(const OptionValue& a, const OptionValue& b);
}  // namespace quenlor
