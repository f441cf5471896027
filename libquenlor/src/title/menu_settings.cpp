// libquenlor/src/title/menu_settings.cpp: a paged settings menu over the option table, driven by a few
// buttons: a cursor, stepping through listed values, and putting every change back at once.
#include "libquenlor/src/title/menu_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quenlor {
namespace {
// The values a row without a list of its own steps through.
std::vector<OptionValue> values_of(const OptionRow& option) {
  std::vector<OptionValue> values;
  switch (option.kind) {
    case OptionKind::toggle: values = {false, true}; break;
    case OptionKind::choice:
      for (const OptionChoice& c : option.choices) values.push_back(c.value);
      break;
    case OptionKind::number:
      // A step of zero or less yields no values, and the constructor then drops the row unless the
      // page listed values for it.
      if (option.step > 0) {
        // Each value from min and k, so rounding does not pile up; the slack lets the last stop
        // through when it lands a hair above max.
        for (std::uint64_t k = 0;; ++k) {
          // With min 0, max 0.3 and step 0.1, k = 3 gives 0.30000000000000004. The slack lets it
          // pass and std::min brings it back to 0.3, so max stays reachable and is never exceeded.
          const double v = option.min + static_cast<double>(k) * option.step;
          if (!(v <= option.max + option.step * 0.000001)) break;
          values.push_back(std::min(v, option.max));
        }
      }
      break;
    case OptionKind::action:
    case OptionKind::status: break;
  }
  return values;
}

// An action needs something to run; other kinds need both get and set, because step() reads the
// value before it writes.
bool live(const OptionRow& option) {
  if (option.kind == OptionKind::action) return static_cast<bool>(option.run);
  return option.get && option.set;
}

bool usable(const OptionRow& option) {
  if (!live(option)) return false;
  // A row that offers no state counts as shown and enabled.
  if (!option.state) return true;
  const OptionState state = option.state();
  return state.shown && state.enabled;
}

// `count` must not be zero; the constructor upholds this by dropping empty pages, and callers
// return early when there are no pages.
int wrap(std::int64_t value, std::size_t count) {
  const auto n = static_cast<std::int64_t>(count);
  std::int64_t r = value % n;
  // The remainder takes the sign of the dividend: -1 % 3 is -1, and adding 3 gives 2, so moving up
  // from the first entry lands on the last.
  if (r < 0) r += n;
  return static_cast<int>(r);
}

// One listed move from `now`.
OptionValue next_value(const std::vector<OptionValue>& list, const OptionValue& now, bool forwards) {
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Adding n before subtracting 1 keeps the unsigned index from going below zero: from i = 0
    // with n = 4, a step back gives 3.
    if (menu_settings_equal(list[i], now)) return list[forwards ? (i + 1) % n : (i + n - 1) % n];
  }
  // A number between the listed ones moves to its nearest neighbour in the direction asked, given
  // an ascending list: from 2.5 in 1, 2, 3 forwards gives 3 and backwards gives 2. Past the end it
  // wraps round.
  if (const double* d = std::get_if<double>(&now)) {
    if (forwards) {
      for (const OptionValue& v : list) {
        const double* listed = std::get_if<double>(&v);
        if (listed != nullptr && *listed > *d) return v;
      }
      return list.front();
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const double* listed = std::get_if<double>(&*it);
      if (listed != nullptr && *listed < *d) return *it;
    }
    return list.back();
  }
  return forwards ? list.front() : list.back();
}
}  // namespace

bool menu_settings_equal(const OptionValue& a, const OptionValue& b) {
  const double* x = std::get_if<double>(&a);
  const double* y = std::get_if<double>(&b);
  if (x != nullptr && y != nullptr) {
    // The floor of 1.0 keeps the tolerance from shrinking to nothing near zero. 0.1 + 0.2 and 0.3
    // count as equal, so a computed stop is still found in its list.
    return std::fabs(*x - *y) <= std::max({std::fabs(*x), std::fabs(*y), 1.0}) * 0.000000001;
  }
  return a == b;
}

MenuSettings::MenuSettings(OptionTable& table, std::vector<MenuSettingsPage> pages, unsigned features)
    : m_table(table), m_pages(std::move(pages)) {
  // Rows are filtered before pages, so a page emptied here is removed too. The rest of the class
  // relies on each page left having at least one row.
  for (MenuSettingsPage& page : m_pages) {
    std::erase_if(page.rows, [&](MenuSettingsRow& row) {
      const OptionRow* option = m_table.find(row.id);
      if (option == nullptr || (option->needs & ~features) != 0) return true;
      if (row.values.empty()) row.values = values_of(*option);
      // An action may stay without values because step() runs it instead of walking a list.
      return row.values.empty() && option->kind != OptionKind::action;
    });
  }
  std::erase_if(m_pages, [](const MenuSettingsPage& page) { return page.rows.empty(); });
}

void MenuSettings::open() {
  m_row = 0;
  m_first_values.clear();
}

void MenuSettings::move_row(int delta) {
  if (m_pages.empty()) return;
  m_row = wrap(static_cast<std::int64_t>(m_row) + delta, m_pages[m_page].rows.size());
}

void MenuSettings::move_page(int delta) {
  if (m_pages.empty()) return;
  m_page = wrap(static_cast<std::int64_t>(m_page) + delta, m_pages.size());
  // The row starts over because the new page may have fewer rows than the old index.
  m_row = 0;
}

void MenuSettings::select_row(std::size_t index) {
  if (m_pages.empty() || index >= m_pages[m_page].rows.size()) return;
  m_row = index;
}

std::string_view MenuSettings::selected_id() const {
  if (m_pages.empty()) return {};
  return m_pages[m_page].rows[m_row].id;
}

bool MenuSettings::step(int delta) {
  if (delta == 0 || m_pages.empty()) return false;
  const MenuSettingsRow& row = m_pages[m_page].rows[m_row];
  const OptionRow* option = m_table.find(row.id);
  // Looked up afresh on each step, since the table may have been rebuilt and the option may be
  // gone or disabled by now.
  if (option == nullptr || !usable(*option)) return false;
  if (option->kind == OptionKind::action) {
    if (delta < 0) return false;
    put_back();  // every unsaved change is undone before an action runs
    return m_table.run(row.id);
  }
  // A single listed value leaves nowhere to step to.
  if (row.values.size() < 2) return false;
  const std::string id = row.id;  // the row stays put, but set may call back into anything
  const OptionValue before = option->get();
  OptionValue current = before;
  // Walks the list in memory and writes only the final value: a delta of 3 from the first of five
  // values sets the fourth, and the two between never reach the table.
  for (int i = 0; i < std::abs(delta); ++i) current = next_value(row.values, current, delta > 0);
  if (!m_table.set(id, current)) return false;
  // Only the value before the first accepted change is remembered; later steps on the same option
  // must not replace it, or put_back() would return to a halfway value.
  const bool known = std::any_of(m_first_values.begin(), m_first_values.end(),
                                 [&](const auto& entry) { return entry.first == id; });
  if (!known) m_first_values.emplace_back(id, before);
  return true;
}

void MenuSettings::put_back() {
  // Undone in reverse order of first change, so an option changed on top of another is put back
  // before the one it may depend on.
  for (auto it = m_first_values.rbegin(); it != m_first_values.rend(); ++it) {
    m_table.set(it->first, it->second);
  }
  m_first_values.clear();
}

// Compares values instead of counting steps, so a row stepped away and back again does not count
// as changed, though its first value stays remembered.
bool MenuSettings::changed() const {
  for (const auto& [id, value] : m_first_values) {
    const OptionRow* option = m_table.find(id);
    if (option == nullptr) continue;
    // Kept: a row rebuilt without a get cannot be compared and counts as changed.
    if (!option->get) return true;
    if (!menu_settings_equal(option->get(), value)) return true;
  }
  return false;
}

void MenuSettings::keep() { m_first_values.clear(); }

MenuSettingsView MenuSettings::view() const {
  MenuSettingsView view;
  if (m_pages.empty()) return view;
  const MenuSettingsPage& page = m_pages[m_page];
  view.title = page.title;
  view.page = m_page;
  view.pages = m_pages.size();
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    MenuSettingsRowView row;
    row.id = page.rows[i].id;
    row.value = std::string();
    const OptionRow* option = m_table.find(row.id);
    if (option != nullptr) {
      if (option->get) row.value = option->get();
      // Asks the same test as step(), so a row shown as disabled is one that step() would refuse.
      row.enabled = usable(*option);
    }
    row.selected = i == m_row;
    view.rows.push_back(std::move(row));
  }
  return view;
}
}  // namespace quenlor
