// port/ext/options/settings_page.cpp: the port's settings as pages inside the game's own menu: the pages
// built into a settings menu model, moved, stepped, kept or put back, and shown in a language; and
// the title screen's co-op rows, stepped straight through the option table.
#include "port/ext/options/settings_page.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "libquenlor/src/title/menu_settings.h"
#include "port/ext/coop/coop.h"
#include "port/ext/mods/mod_menu.h"
#include "port/ext/mods/mods.h"
#include "port/ext/options/options.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_apply.h"
#include "port/ext/options/settings_page_tables.h"

namespace qv {
namespace {
using ext::settings_pages::Page;
using ext::settings_pages::Row;
using ext::settings_pages::text_in;

// Runs the port's settings pages in the game's menu around one shared model in menu_state. Opening
// decides whether that model can be reused or must be rebuilt; moving, stepping, saving and
// discarding then act on it. The model knows rows by option id and value, and settings_page_view
// joins those ids with the page tables or the mods' rows to get labels and value texts. The title
// screen's co-op functions at the end bypass the model and read and set the option table directly.
struct ModPage {
  std::string id;  // "mod." and the mod's id
  std::string mod_id;
  std::string title;
  std::vector<quenlor::ModMenuRow> rows;
};

// The pages' state between calls. The mod pages, their signature and the model belong together:
// the model's mod pages are found again by id in mod_pages, so replacing one without the others
// would leave pages that can't be drawn.
struct MenuState {
  // Empty until first needed; model() fills it.
  std::optional<quenlor::MenuSettings> menu;
  std::vector<ModPage> mod_pages;
  std::string mods_seen;
  SettingsPages last_set = SettingsPages::Port;
  // Turn first, then pitch, as they were when the pages were last opened. The two values are
  // restored directly on a discard, since the pages have a single stick sensitivity row.
  float sensitivity_at_open[2] = {0, 0};
};
MenuState menu_state;

bool is_multiplayer(SettingsPages set) { return set == SettingsPages::Multiplayer; }

// The pages of the running mods with menu rows, and their signature; none in a co-op world.
std::vector<ModPage> candidate_mod_pages(std::string& signature) {
  std::vector<ModPage> pages;
  signature.clear();
  // The signature is already empty here, so entering a co-op world with mod pages in the model
  // makes the signatures differ, and the next opening drops those pages.
  if (coop_world_in_play()) return pages;
  for (const quenlor::ModInfo& mod : ext::mods_list()) {
    if (mod.status != quenlor::ModStatus::running || mod.held || mod.menu.empty()) continue;
    ModPage page{"mod." + mod.id, mod.id, ext::mod_menu_capitals(mod.name), mod.menu};
    // Each part ends with a newline so that neighbours can't run together: a mod "a" titled "A"
    // with one row "speed" gives "mod.a\nA\nspeed\n". A new id, title, row key or order therefore
    // forces a rebuild.
    signature += page.id + "\n" + page.title + "\n";
    for (const quenlor::ModMenuRow& row : page.rows) signature += row.key + "\n";
    pages.push_back(std::move(page));
  }
  return pages;
}

// Passes on ids and steppable values alone. Labels and value texts stay in the tables, so the same
// model serves both languages.
quenlor::MenuSettingsPage model_page(const Page& page) {
  quenlor::MenuSettingsPage out{page.id, {}};
  for (const Row& row : page.rows) out.rows.push_back({row.id, row.values});
  return out;
}

// Takes the mod pages from menu_state, so a caller that wants new ones must store them there
// first. The host page is included according to whether a room is hosted at the time of the build.
void build_model(SettingsPages set) {
  std::vector<quenlor::MenuSettingsPage> pages;
  if (is_multiplayer(set)) {
    pages.push_back(model_page(ext::settings_pages::multiplayer_page()));
    if (ext::option_services().coop_hosting()) pages.push_back(model_page(ext::settings_pages::host_page()));
  } else {
    for (const Page& page : ext::settings_pages::page_table()) pages.push_back(model_page(page));
    for (const ModPage& mod : menu_state.mod_pages) {
      quenlor::MenuSettingsPage page{mod.id, {}};
      // The row's id comes from mod_menu_option_id(), and view_mod_page makes it the same way to
      // find the row again; both must change together.
      for (const quenlor::ModMenuRow& row : mod.rows) page.rows.push_back({ext::mod_menu_option_id(mod.mod_id, row), {}});
      pages.push_back(std::move(page));
    }
  }
  menu_state.menu.reset();
  menu_state.menu.emplace(ext::options(), std::move(pages), ext::platform_features());
}

// Lets the other functions be called before an opening. It builds from the set last opened and the
// mod pages already held, so at the start, or after settings_page_forget(), it gives the fixed
// Port pages without any mod's.
quenlor::MenuSettings& model() {
  if (!menu_state.menu) build_model(menu_state.last_set);
  return *menu_state.menu;
}

bool differs(float now, float then) { return !(now == then); }  // a NaN counts as different

// Returns null for an id that is none of the fixed pages. The pointer stays good because the
// tables are built once and never replaced.
const Page* table_page(std::string_view id) {
  for (const Page& page : ext::settings_pages::page_table()) {
    if (id == page.id) return &page;
  }
  if (id == ext::settings_pages::multiplayer_page().id) return &ext::settings_pages::multiplayer_page();
  if (id == ext::settings_pages::host_page().id) return &ext::settings_pages::host_page();
  return nullptr;
}

// Follows the model's row order and looks up each row's text by option id. A row with no match is
// left out, and the search stops at the first match so that a row is drawn once.
void view_mod_page(const ModPage& mod, const quenlor::MenuSettingsView& view, Language language,
                   SettingsPageView& out) {
  out.title = mod.title;
  for (const quenlor::MenuSettingsRowView& rv : view.rows) {
    for (const quenlor::ModMenuRow& row : mod.rows) {
      if (ext::mod_menu_option_id(mod.mod_id, row) != rv.id) continue;
      out.rows.push_back({ext::mod_menu_label(row, language), ext::mod_menu_value(mod.mod_id, row, language),
                          rv.enabled, rv.selected});
      break;
    }
  }
}

// The send-away row of guest slot 0 to 2: the guest's name with "SEND AWAY", or "GUEST n" with no
// value and not enabled while the slot is free.
SettingsPageRow send_away_row(std::size_t slot, bool enabled, bool selected, Language language) {
  const std::string name = ext::option_services().coop_guest_name(slot);
  // The model's enabled flag counts only for a taken slot; a free one is shown as not enabled
  // whatever the model says.
  if (!name.empty()) return {name, text_in(ext::settings_pages::send_away_text, language), enabled, selected};
  const std::string number = std::to_string(slot + 1);
  return {(language == Language::Japanese ? "なかま " : "GUEST ") + number, "", false, selected};
}

void view_table_page(const Page& page, const quenlor::MenuSettingsView& view, Language language,
                     SettingsPageView& out) {
  out.title = text_in(page.title, language);
  for (const quenlor::MenuSettingsRowView& rv : view.rows) {
    // Send-away rows are caught before the table lookup because their labels there are empty. The
    // position in the list is the guest slot: the second id gives slot 1, shown as "GUEST 2" while
    // free.
    const auto send_away = std::find(ext::settings_pages::send_away_options.begin(),
                                     ext::settings_pages::send_away_options.end(), rv.id);
    if (send_away != ext::settings_pages::send_away_options.end()) {
      const auto slot = static_cast<std::size_t>(send_away - ext::settings_pages::send_away_options.begin());
      out.rows.push_back(send_away_row(slot, rv.enabled, rv.selected, language));
      continue;
    }
    for (const Row& row : page.rows) {
      if (rv.id != row.id) continue;
      out.rows.push_back({text_in(row.label, language), ext::settings_pages::value_text(row, rv.value, language),
                          rv.enabled, rv.selected});
      break;
    }
  }
}
}  // namespace

void settings_page_open(SettingsPages set) {
  if (set != SettingsPages::Multiplayer) set = SettingsPages::Port;
  // Comes before the mods are listed and the model is built, as both work from the mods' rows and
  // options.
  ext::mod_menu_refresh_options();
  std::string signature;
  std::vector<ModPage> candidates = candidate_mod_pages(signature);
  // The old model is reused only when Port follows Port with the same mod signature. Multiplayer
  // is rebuilt at each opening because hosting may have begun or ended since.
  const bool rebuild = set != SettingsPages::Port || !menu_state.menu || menu_state.last_set != SettingsPages::Port ||
                       signature != menu_state.mods_seen;
  const ext::Settings& s = ext::settings();
  // Taken at every opening, also when the model is reused, so a discard returns to this opening's
  // values and not an earlier one's.
  menu_state.sensitivity_at_open[0] = s.analog.turn_sensitivity;
  menu_state.sensitivity_at_open[1] = s.analog.pitch_sensitivity;
  if (rebuild) {
    // Set before the build so that model() can later rebuild the same set.
    menu_state.last_set = set;
    menu_state.mod_pages = std::move(candidates);
    menu_state.mods_seen = std::move(signature);
    build_model(set);
  }
  menu_state.menu->open();
}

void settings_page_move_row(int delta) { model().move_row(delta); }
void settings_page_move_page(int delta) { model().move_page(delta); }

void settings_page_select_row(int index) {
  // Must come before the cast: -1 would turn into a huge unsigned index.
  if (index < 0) return;
  model().select_row(static_cast<std::size_t>(index));
}

bool settings_page_step(int delta) {
  quenlor::MenuSettings& menu = model();
  if (delta > 0) {
    const quenlor::OptionRow* option = ext::options().find(menu.selected_id());
    // An action must not run on top of edits the player hasn't kept, so they are put back first.
    // The discard leaves the model object in place, so the menu reference still holds for the step
    // below.
    if (option != nullptr && option->kind == quenlor::OptionKind::action) settings_page_discard();
  }
  return menu.step(delta);
}

bool settings_page_changed() { return model().changed(); }

void settings_page_save() { model().keep(); }

void settings_page_discard() {
  // The model goes first, as its put-back may touch the sensitivities too; the comparison below
  // then sees what is still off.
  model().put_back();
  ext::Settings& s = ext::settings();
  const float turn = menu_state.sensitivity_at_open[0], pitch = menu_state.sensitivity_at_open[1];
  // When both already match, nothing is applied or marked as changed. A NaN never matches, so it
  // always leads to the write.
  if (!differs(s.analog.turn_sensitivity, turn) && !differs(s.analog.pitch_sensitivity, pitch)) return;
  s.analog.turn_sensitivity = turn;
  s.analog.pitch_sensitivity = pitch;
  ext::apply_control_settings();
  ext::settings_mark_dirty();
}

SettingsPageView settings_page_view(Language language) {
  const quenlor::MenuSettingsView view = model().view();
  SettingsPageView out;
  // The model counts pages from 0 and the menu from 1: index 0 is shown as page 1.
  out.page = static_cast<std::int32_t>(view.page) + 1;
  out.pages = static_cast<std::int32_t>(view.pages);
  // Despite its name, view.title holds the page's id. Mod pages are tried first, then the fixed
  // ones.
  const auto mod = std::find_if(menu_state.mod_pages.begin(), menu_state.mod_pages.end(),
                                [&](const ModPage& page) { return page.id == view.title; });
  if (mod != menu_state.mod_pages.end()) {
    view_mod_page(*mod, view, language, out);
  } else if (const Page* page = table_page(view.title)) {
    view_table_page(*page, view, language, out);
  } else {
    // With no page found, the view has no title or rows and counts as page 1 of 1.
    out.page = 1;
    out.pages = 1;
  }
  return out;
}

std::string settings_page_entry_text(Language language) {
  return text_in(ext::settings_pages::entry_text, language);
}
std::string settings_page_multiplayer_entry_text(Language language) {
  return text_in(ext::settings_pages::multiplayer_entry_text, language);
}
std::string settings_page_save_text(Language language) {
  return text_in(ext::settings_pages::save_text, language);
}
std::string settings_page_discard_text(Language language) {
  return text_in(ext::settings_pages::discard_text, language);
}
}  // namespace qv

namespace qv::ext {
// Asking builds the pages if there are none; a new model is then what gets asked.
bool settings_page_holding() { return model().changed(); }

void settings_page_abandon() {
  // The check protects the sensitivities. A discard writes back the values recorded at the last
  // opening, which are 0 before the first one and may be out of date later, so it must not run
  // without edits.
  if (model().changed()) settings_page_discard();
}

// The recorded sensitivities are left alone, since the next opening overwrites them.
void settings_page_forget() {
  menu_state.menu.reset();
  menu_state.mod_pages.clear();
  menu_state.mods_seen.clear();
  menu_state.last_set = SettingsPages::Port;
}

namespace {
using ext::settings_pages::Row;

// The rows the title screen asks for: the multiplayer page, or the host page less its send-away
// rows.
std::vector<const Row*> chosen(TitleCoopRows rows) {
  std::vector<const Row*> out;
  if (rows == TitleCoopRows::Room) {
    const ext::settings_pages::Page& host = ext::settings_pages::host_page();
    // Relies on build_host_page() adding the send-away rows last. Adding on the left instead of
    // subtracting on the right keeps the unsigned sum from wrapping on a short page. With 6 rows
    // of which 3 are send-away, i runs from 0 to 2.
    for (std::size_t i = 0; i + ext::settings_pages::send_away_options.size() < host.rows.size(); ++i) {
      out.push_back(&host.rows[i]);
    }
  } else {
    for (const Row& row : ext::settings_pages::multiplayer_page().rows) out.push_back(&row);
  }
  return out;
}
}  // namespace

std::vector<quenlor::TitleModSetting> title_coop_settings(TitleCoopRows rows, Language language) {
  std::vector<quenlor::TitleModSetting> out;
  for (const Row* row : chosen(rows)) {
    const quenlor::OptionRow* option = options().find(row->id);
    // Skipped rows take up no index. title_coop_setting_step skips the same ones, which keeps the
    // index on screen pointing at the right option.
    if (option == nullptr) continue;
    quenlor::TitleModSetting setting;
    // An option without a state callback counts as changeable.
    setting.enabled = option->state ? option->state().enabled : true;
    setting.label = settings_pages::text_in(row->label, language);
    if (option->get) setting.value = settings_pages::value_text(*row, option->get(), language);
    out.push_back(std::move(setting));
  }
  return out;
}

// Finds the index-th listed row, works out its values and sets the neighbour of the current one.
// An index past the end does nothing.
void title_coop_setting_step(TitleCoopRows rows, std::size_t index, int delta) {
  std::size_t count = 0;
  for (const Row* row : chosen(rows)) {
    const quenlor::OptionRow* option = options().find(row->id);
    if (option == nullptr) continue;
    // Counts existing options only: if the first row's option is missing, index 0 means the second
    // row.
    if (count++ != index) continue;
    // The row's own list wins; without one, a toggle steps over off and on, and other kinds over
    // their choices.
    std::vector<quenlor::OptionValue> values = row->values;
    if (values.empty() && option->kind == quenlor::OptionKind::toggle) {
      values = {false, true};
    } else if (values.empty()) {
      for (const quenlor::OptionChoice& c : option->choices) values.push_back(c.value);
    }
    if (values.empty() || !option->get) return;
    const quenlor::OptionValue now = option->get();
    // A current value that isn't in the list counts as the first entry, so a step forward from it
    // lands on the second.
    std::size_t p = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] == now) {
        p = i;
        break;
      }
    }
    const std::size_t n = values.size();
    const std::string id = row->id;
    // Stepping back adds n - 1 instead of subtracting 1, so the unsigned sum can't go below zero.
    // With n = 4, back from 0 is (0 + 4 + 3) % 4 = 3, and forward from 3 is (3 + 4 + 1) % 4 = 0.
    options().set(id, values[(p + n + (delta < 0 ? n - 1 : 1)) % n]);
    return;
  }
}
}  // namespace qv::ext
