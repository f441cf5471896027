// libquenlor/src/options/option_table.h: the table of PC options, addressed by dotted ids, with one rule
// for which values a row accepts and one way of writing values as text.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quenlor {
// A toggle's bool, a number or an integer/enumeration choice as double, a string choice or text.
using OptionValue = std::variant<bool, double, std::string>;

enum class OptionKind : std::uint8_t { toggle = 0, choice = 1, number = 2, action = 3, status = 4 };
const char* option_kind_name(OptionKind kind);  // "toggle", "choice", ...

struct OptionChoice {
  OptionValue value;
  std::string label;
};

struct OptionState {
  bool shown = true;    // false takes the row out of every view
  bool enabled = true;  // false refuses set and run
  std::string note;     // a line under the row; empty for none
};

struct OptionRow {
  std::string id;  // dotted, such as "display.aspect"
  OptionKind kind = OptionKind::status;
  std::string label;
  std::string help;
  std::uint32_t needs = 0;  // platform feature bits that must all be present to appear in a view
  std::vector<OptionChoice> choices;
  double min = 0;
  double max = 1;
  double step = 0;     // 0: no rounding; steps are counted from 0
  std::string format;  // printf format for one double; empty: "%.10g"
  bool settle = false;  // a dragged number is set once, when the edit is finished
  std::function<OptionValue()> get;
  std::function<void(const OptionValue&)> set;  // only ever handed accepted values
  std::function<void()> run;
  std::function<OptionState()> state;  // empty: shown and enabled
};

struct OptionSection {
  std::string title;  // may be empty: no heading
  std::vector<OptionRow> rows;
};

struct OptionPage {
  std::string title;
  std::vector<OptionSection> sections;
};

// Views point into the table: valid until it is rebuilt or destroyed.
struct OptionRowView {
  const OptionRow* row;
  OptionValue value;
  OptionState state;
};
struct OptionSectionView {
  std::string_view title;
  std::vector<OptionRowView> rows;
};
struct OptionPageView {
  std::string_view title;
  std::vector<OptionSectionView> sections;
};

// Immutable after construction; set and run change the world only through the rows' functions.
class OptionTable {
 public:
  OptionTable() = default;
  explicit OptionTable(std::vector<OptionPage> pages);

  const OptionRow* find(std::string_view id) const;  // the first row with this id, or null
  bool set(std::string_view id, const OptionValue& value);  // false: nothing was called
  std::optional<OptionValue> check(std::string_view id, const OptionValue& value) const;
  bool run(std::string_view id);
  std::vector<OptionPageView> view(unsigned features) const;
  const std::vector<OptionPage>& pages() const { return m_pages; }

 private:
  std::vector<OptionPage> m_pages;
};

std::string option_value_label(const OptionRow& row, const OptionValue& value);
// Whether a row's format prints exactly one double (flags, width, precision and "%%" allowed);
// any other format is never handed to printf.
bool option_format_valid(std::string_view format);
// The value a typed text stands for, before acceptance.
std::optional<OptionValue> option_value_from_text(const OptionRow& row, std::string_view text);

// The pages as one compact JSON object for machines: {"pages":[{"title":..,"sections":[..]}]}.
std::string options_json(std::span<const OptionPageView> pages);
// One row object; number rows add their range and format, choice rows their choices.
std::string option_row_json(const OptionRowView& row);
}  // namespace quenlor
