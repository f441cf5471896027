// libquenlor/src/options/option_table.cpp: the table of PC options, addressed by dotted ids, with one rule
// for which values a row accepts and one way of writing values as text.
#include "libquenlor/src/options/option_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "libquenlor/src/agent/agent_server.h"

namespace quenlor {
namespace {
// Finds option rows by id, passes values to and from their callbacks, and turns rows into views,
// labels and JSON. A write goes from `find` through the row's state to `accepted`, which settles
// the value before the row's setter sees it. A read starts at `view`, which takes a snapshot of
// the rows to show, and `options_json` writes that snapshot out. Text from outside is only parsed
// by `option_value_from_text`; the range and step rules are applied later, by `set` or `check`.
OptionState state_of(const OptionRow& row) { return row.state ? row.state() : OptionState{}; }

// Halves go away from zero, and steps are counted from 0, not from the row's minimum.
std::optional<OptionValue> accepted(const OptionRow& row, const OptionValue& value) {
  switch (row.kind) {
    case OptionKind::toggle:
      if (std::holds_alternative<bool>(value)) return value;
      return std::nullopt;
    case OptionKind::choice:
      for (const OptionChoice& choice : row.choices) {
        // Variants are equal only when they hold the same type, so the number 1 does not match a
        // choice whose value is the text "1".
        if (choice.value == value) return value;
      }
      return std::nullopt;
    case OptionKind::number: {
      const double* number = std::get_if<double>(&value);
      // NaN must be refused here, since it would fail both range comparisons below and pass
      // through unchanged.
      if (number == nullptr || !std::isfinite(*number)) return std::nullopt;
      double result = *number;
      // A step of zero or less leaves the value unrounded. Limits are applied after rounding so
      // that an end off the step grid stays reachable: with step 4 and maximum 10, 10 rounds to 12
      // and is brought back to 10, while 9 gives 8.
      if (row.step > 0) result = std::round(result / row.step) * row.step;
      if (result < row.min) {
        result = row.min;
      } else if (result > row.max) {
        result = row.max;
      }
      return OptionValue(result);
    }
    case OptionKind::action:
    case OptionKind::status:
      break;
  }
  return std::nullopt;
}

// The plain form that `option_value_from_text` compares typed text with. Numbers keep ten
// significant digits, so 0.5 is matched by "0.5" but not by "0.50".
std::string choice_text(const OptionValue& value) {
  if (const std::string* text = std::get_if<std::string>(&value)) return *text;
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", std::get<double>(value));
  return buffer;
}
std::string number_json(double number) {
  if (!std::isfinite(number)) return "null";  // JSON has no infinity or NaN
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", number);
  return buffer;
}

std::string value_json(const OptionValue& value) {
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const double* number = std::get_if<double>(&value)) return number_json(*number);
  return json_quote(std::get<std::string>(value));
}
}  // namespace

const char* option_kind_name(OptionKind kind) {
  switch (kind) {
    case OptionKind::toggle: return "toggle";
    case OptionKind::choice: return "choice";
    case OptionKind::number: return "number";
    case OptionKind::action: return "action";
    case OptionKind::status: return "status";
  }
  // Reached only by a value outside the enumeration.
  return "status";
}

OptionTable::OptionTable(std::vector<OptionPage> pages) : m_pages(std::move(pages)) {}

// The pointer leads into the table's own pages and is valid only as long as they are. If two rows
// share an id, the first in page order wins.
const OptionRow* OptionTable::find(std::string_view id) const {
  for (const OptionPage& page : m_pages) {
    for (const OptionSection& section : page.sections) {
      for (const OptionRow& row : section.rows) {
        if (row.id == id) return &row;
      }
    }
  }
  return nullptr;
}

// The setter gets the settled value, which may differ from the one passed in: 9 on a row with step
// 4 arrives as 8. False means that the setter was not called.
bool OptionTable::set(std::string_view id, const OptionValue& value) {
  const OptionRow* row = find(id);
  if (row == nullptr || !row->set) return false;
  if (row->state && !row->state().enabled) return false;
  std::optional<OptionValue> taken = accepted(*row, value);
  if (!taken) return false;
  row->set(*taken);
  return true;
}

// Gives the value that `set` would store, without storing it. The row's state is not asked, so a
// disabled row still gets an answer.
std::optional<OptionValue> OptionTable::check(std::string_view id, const OptionValue& value) const {
  const OptionRow* row = find(id);
  if (row == nullptr || !row->set) return std::nullopt;
  return accepted(*row, value);
}

bool OptionTable::run(std::string_view id) {
  const OptionRow* row = find(id);
  if (row == nullptr || row->kind != OptionKind::action || !row->run) return false;
  if (row->state && !row->state().enabled) return false;
  row->run();
  return true;
}

// Each row view points back at its row in this table, so the views must not outlive it. Values and
// states are copies taken at this call and do not follow later changes.
std::vector<OptionPageView> OptionTable::view(unsigned features) const {
  std::vector<OptionPageView> pages;
  for (const OptionPage& page : m_pages) {
    OptionPageView page_view{page.title, {}};
    for (const OptionSection& section : page.sections) {
      OptionSectionView section_view{section.title, {}};
      for (const OptionRow& row : section.rows) {
        // A row needs all of its bits: needs 3 with features 1 leaves bit 2 unmet, and the row is
        // left out.
        if ((row.needs & ~features) != 0) continue;
        OptionState state = state_of(row);
        // Checked before the getter runs, so a hidden row's value is never read.
        if (!state.shown) continue;
        OptionValue value = std::string();
        if (row.kind != OptionKind::action && row.get) value = row.get();
        section_view.rows.push_back({&row, std::move(value), std::move(state)});
      }
      // Sections left without rows, and then pages left without sections, are dropped, so no bare
      // title is listed.
      if (!section_view.rows.empty()) page_view.sections.push_back(std::move(section_view));
    }
    if (!page_view.sections.empty()) pages.push_back(std::move(page_view));
  }
  return pages;
}

std::string option_value_label(const OptionRow& row, const OptionValue& value) {
  const bool* flag = std::get_if<bool>(&value);
  if (row.kind == OptionKind::toggle && flag != nullptr) return *flag ? "On" : "Off";
  // Choices are searched for every kind of row, so a number row can name special values that take
  // precedence over its format.
  for (const OptionChoice& choice : row.choices) {
    if (choice.value == value) return choice.label;
  }
  if (const std::string* text = std::get_if<std::string>(&value)) return *text;
  if (const double* number = std::get_if<double>(&value)) {
    // The format becomes a printf format with a single double argument, so one that asks for
    // anything else must not reach `snprintf`.
    if (row.format.empty() || !option_format_valid(row.format)) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.10g", *number);
      return buffer;
    }
    char buffer[64];
    // Text beyond 63 characters is cut, as a wide format or a huge value can produce.
    std::snprintf(buffer, sizeof buffer, row.format.c_str(), *number);
    return buffer;
  }
  // Neither text nor number, so the value is a bool and `flag` is not null.
  return *flag ? "true" : "false";
}

// Accepts exactly one floating-point conversion. "%.1f%%" passes, since the doubled percent sign
// prints itself and takes no argument. "%d" and "%s" fail for their type, "%*f" because the star
// would take a second argument, and "100%" because nothing follows the sign.
bool option_format_valid(std::string_view format) {
  int conversions = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
      ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    if (i >= format.size() ||
        std::string_view("fFeEgGaA").find(format[i]) == std::string_view::npos) {
      return false;
    }
    ++conversions;
  }
  return conversions == 1;
}

std::optional<OptionValue> option_value_from_text(const OptionRow& row, std::string_view text) {
  switch (row.kind) {
    case OptionKind::toggle:
      if (text == "on" || text == "true") return OptionValue(true);
      if (text == "off" || text == "false") return OptionValue(false);
      return std::nullopt;
    case OptionKind::choice:
      for (const OptionChoice& choice : row.choices) {
        if (choice_text(choice.value) == text) return choice.value;
      }
      return std::nullopt;
    case OptionKind::number: {
      if (text.empty()) return std::nullopt;
      const std::string copy(text);  // strtod needs the terminating NUL
      char* end = nullptr;
      const double number = std::strtod(copy.c_str(), &end);
      // The whole text must be a number: "1.5x" stops at the x and is refused. Words such as "inf"
      // do parse here and are turned away by `accepted`.
      if (end == copy.c_str() || *end != '\0') return std::nullopt;
      return OptionValue(number);
    }
    case OptionKind::action:
    case OptionKind::status:
      break;
  }
  return std::nullopt;
}
std::string option_row_json(const OptionRowView& view) {
  const OptionRow& row = *view.row;
  std::string out = "{\"id\":" + json_quote(row.id);
  out += ",\"kind\":" + json_quote(option_kind_name(row.kind));
  out += ",\"label\":" + json_quote(row.label);
  out += ",\"help\":" + json_quote(row.help);
  out += ",\"value\":" + value_json(view.value);
  out += ",\"enabled\":";
  out += view.state.enabled ? "true" : "false";
  out += ",\"note\":" + json_quote(view.state.note);
  if (row.kind == OptionKind::choice) {
    out += ",\"choices\":[";
    for (std::size_t i = 0; i < row.choices.size(); ++i) {
      if (i > 0) out += ',';
      out += "{\"value\":" + value_json(row.choices[i].value);
      out += ",\"label\":" + json_quote(row.choices[i].label) + "}";
    }
    out += ']';
  } else if (row.kind == OptionKind::number) {
    // An infinite limit is written as null, which a reader of the JSON must expect.
    out += ",\"min\":" + number_json(row.min);
    out += ",\"max\":" + number_json(row.max);
    out += ",\"step\":" + number_json(row.step);
    out += ",\"format\":" + json_quote(row.format);
    out += ",\"settle\":";
    out += row.settle ? "true" : "false";
  }
  out += '}';
  return out;
}

// With no pages the result is still a complete object holding an empty list.
std::string options_json(std::span<const OptionPageView> pages) {
  std::string out = "{\"pages\":[";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out += ',';
    out += "{\"title\":" + json_quote(pages[p].title) + ",\"sections\":[";
    const std::vector<OptionSectionView>& sections = pages[p].sections;
    for (std::size_t s = 0; s < sections.size(); ++s) {
      if (s > 0) out += ',';
      out += "{\"title\":" + json_quote(sections[s].title) + ",\"rows\":[";
      for (std::size_t r = 0; r < sections[s].rows.size(); ++r) {
        if (r > 0) out += ',';
        out += option_row_json(sections[s].rows[r]);
      }
      out += "]}";
    }
    out += "]}";
  }
  out += "]}";
  return out;
}
}  // namespace quenlor
