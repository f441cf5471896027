// port/ext/options/options_interface.cpp: the "Interface" option page (the overlay, the setup, updates and
// Discord presence) and the "Multiplayer" page (other players and the hosted room).
#include <string>
#include <utility>

#include "port/ext/options/option_pages.h"
#include "port/ext/options/option_rows.h"
#include "port/ext/options/options.h"
#include "port/ext/overlay/overlay.h"

namespace qv::ext {
namespace {
using quenlor::OptionRow;
using quenlor::OptionSection;
using quenlor::OptionState;

// Builds the Interface and Multiplayer pages, whose rows depend on the running program as well as
// on stored settings. Their callbacks ask option_services() whenever they run, so guests, hosting
// and Discord's state can change without a rebuild. Rows for guests exist for every slot from the
// start and are hidden while they have nobody to name. Slots count from 0 in ids and service calls
// but from 1 in labels, so slot 0 is "online.send_away.0", shown as "Send away guest 1".
OptionRow send_away_row(std::size_t slot) {
  OptionRow row = action(
      "online.send_away." + std::to_string(slot), "Send away guest " + std::to_string(slot + 1),
      "Sends this player out of your room for this session. Their character stays in the world, "
      "and what they wore goes back in the pack.",
      [slot] { option_services().coop_send_away(slot); });
  // The name is fetched once and decides both the note and whether the row shows, so the two
  // cannot disagree. An empty name hides the row.
  row.state = [slot] {
    OptionState state;
    state.note = option_services().coop_guest_name(slot);
    state.shown = !state.note.empty();
    return state;
  };
  return row;
}

// Asks the service instead of reading s.discord_enabled, since the environment can override the
// stored switch for a run.
OptionRow discord_detail(std::string id, std::string label, std::string help, bool& field) {
  return enabled_if(toggle(std::move(id), std::move(label), std::move(help), field, store_only),
                    [] { return option_services().discord_enabled(); });
}
}  // namespace

quenlor::OptionPage interface_page() {
  Settings& s = settings();
  OptionRow scale = number("overlay.ui_scale", "Interface scale",
                           "The overlay's size. Applies when you release the slider. Mods are "
                           "not scaled.",
                           s.ui_scale, {0.75, 2.5, 0.05, "%.2f"}, overlay_restyle);
  // Holds the change back until the slider is released. Dragging from 1.00 to 1.50 passes ten
  // steps of 0.05, and restyling at each would resize the slider under the pointer.
  scale.settle = true;
  OptionSection overlay{
      "",
      {action("overlay.run_setup", "Run setup again",
              "The first-run setup: presets, then a page per part of the game, then a "
              "summary before anything changes.",
              [] { option_services().setup_run(); }),
       toggle("overlay.pause_when_open", "Pause the game while the overlay is open", "",
              s.pause_when_open, store_only),
       toggle("overlay.item_descriptions", "Item descriptions in the game's menus",
              "Under the item preview: what the item does, such as healing or an equipment "
              "effect.",
              s.item_descriptions, store_only),
       std::move(scale)}};

  OptionRow check = toggle("overlay.update_check", "Check for updates at launch",
                           "Asks the release feed for the latest release at most once an hour. "
                           "Nothing is downloaded.",
                           s.update_check, store_only);
  check.state = [] { return OptionState{true, true, option_services().update_note()}; };

  OptionRow presence = toggle(
      "discord.enabled", "Discord Rich Presence",
      "Shows what you are doing in the game on your Discord profile, while Discord is running.",
      s.discord_enabled, store_only);
  // When the environment decides, the row is disabled and its note says why. One reading of forced
  // serves both, so a locked row is not left without its reason.
  presence.state = [] {
    const bool forced = option_services().discord_forced();
    return OptionState{true, !forced, forced ? "Set by QV_DISCORD for this run." : ""};
  };
  OptionSection discord{
      "Discord",
      {std::move(presence), discord_detail("discord.level", "Level", "", s.discord_level),
       discord_detail("discord.location", "Location", "Floor and place.", s.discord_location),
       discord_detail("discord.vitals", "HP and MP", "", s.discord_vitals),
       discord_detail("discord.exp", "EXP", "EXP to the next level.", s.discord_exp)}};
  // Adds the bit with |= so that needs set by a row's builder would be kept. The loop covers the
  // main switch as well as the details, so the whole group depends on the same feature.
  for (OptionRow& row : discord.rows) row.needs |= 0x40;

  return {"Interface", {std::move(overlay), {"Updates", {std::move(check)}}, std::move(discord)}};
}

quenlor::OptionPage multiplayer_page() {
  Settings& s = settings();
  // The name bar values run 2, 1, 0 because the list is in reading order; the number, not the
  // position, is what gets stored.
  OptionSection shown{
      "",
      {choice("online.name_bars", "Name bars",
              "The other players' names, shown above their knights. Through walls: seen even "
              "behind walls. In sight: a wall in front of a knight hides its name.",
              s.name_bars, {{2, "Through walls"}, {1, "In sight"}, {0, "Off"}}, store_only),
       toggle("online.pickup_feed", "Party's finds",
              "The lines at the side of the picture saying who in the party found, bought, sold "
              "or used what.",
              s.pickup_feed, store_only),
       toggle("online.messages", "Messages",
              "Messages other players left on the ground, and leaving your own with the Message "
              "Stone. Connects to the Quenlor online service while you play. Always on in a coop "
              "room.",
              s.messages, store_only)}};
  OptionSection room{
      "Your room",
      {toggle("online.room_open", "New players",
              "Whether players new to this world may join. Someone who already has a character "
              "in it may always come back.",
              s.room_open, store_only),
       choice("online.revive_wait_s", "Revive wait",
              "The most a player who fell waits to come back beside another, even in the middle "
              "of a fight. They come back sooner once that player is out of the fight.",
              s.revive_wait_s, {{10, "10 seconds"}, {30, "30 seconds"}, {60, "60 seconds"}},
              [] { option_services().coop_room_settings_changed(); })}};
  // One row for each of the three guest slots, 0 to 2.
  for (std::size_t slot = 0; slot < 3; ++slot) room.rows.push_back(send_away_row(slot));
  // Runs after the last row is added, so the whole section disappears when not hosting. For the
  // guest rows this comes on top of their own state: while hosting, an empty slot stays hidden.
  for (OptionRow& row : room.rows) {
    // Moving a row out and assigning the result back to it is sound because shown_if takes its row
    // by value.
    row = shown_if(std::move(row), [] { return option_services().coop_hosting(); });
  }
  return {"Multiplayer", {std::move(shown), std::move(room)}};
}
}  // namespace qv::ext
