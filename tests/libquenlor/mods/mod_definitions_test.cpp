// tests/libquenlor/mods/mod_definitions_test.cpp: the definitions file's blocks for the game's events
// and tables, and the raw layers' sections after them.
#include <gtest/gtest.h>

#include "libquenlor/src/mods/mods.h"
#include "libquenlor/src/raw/raw_definitions.h"
#include "tests/support/mod_folder.h"
#include "tests/support/raw_fixture.h"

namespace {
// Gives the table entry below a function to point at. The definitions take its signature from the
// text "fun()", so it is never called here.
int nothing(lua_State*) { return 0; }

// The text after the host's own tables (the last of which is mods).
std::string after_host_tables(const std::string& text) {
  const std::string end = "\nmods = {}\n";
  // Without the marker the whole text comes back, so a failed comparison prints everything there
  // was.
  const std::size_t at = text.find(end);
  return at == std::string::npos ? text : text.substr(at + end.size());
}

TEST(ModDefinitions, EventsTablesAndRawLayersComeOutAsWritten) {
  qvtest::ModBench bench;
  // The two events cover the optional parts: on_quiet has no description and no fields, while
  // on_hit has a field of each kind. Its range is printed for the integer alone, and the number
  // comes out read-only although its flag is true.
  bench.config.events = {
      {"on_quiet", "", {}},
      {"on_hit",
       "A hit.",
       {{"amount", "integer", "Lost.", true, -1, 4},
        {"blocked", "boolean", "Stopped.", true},
        {"scale", "number", "Scaled.", true},
        {"who", "string", "Whom.", false}}},
  };
  // Whether a field has a setter decides its mark: the empty one here prints "(read-only)", and
  // the one with a lambda prints no mark.
  quenlor::ModField read_only{"seen", "integer", "Seen.", {}, {}};
  quenlor::ModField writable{"speed", "number", "Fast.", {}, [](lua_State*, int) {}};
  bench.config.tables = {
      {"bare", "", {}, {}},
      {"game.t", "A table.", {{"go", "fun()", "", nothing}}, {read_only, writable}}};
  // The events come right after the six callbacks.
  const std::string callbacks_end = "on_between_updates = nil\n";
  bench.start();
  std::string text = bench.host->definitions();
  const std::string events = text.substr(text.find(callbacks_end) + callbacks_end.size());
  // rfind with position 0 tests for a prefix, because the host's tables follow the events in the
  // same text.
  EXPECT_EQ(
      events.rfind("\n---@class event.on_quiet\n---@type fun(e: event.on_quiet)?\non_quiet = nil\n"
                   "\n---A hit.\n---@class event.on_hit\n"
                   "---@field amount integer (writable -1 to 4) Lost.\n"
                   "---@field blocked boolean (writable) Stopped.\n"
                   "---@field scale number (read-only) Scaled.\n"
                   "---@field who string (read-only) Whom.\n"
                   "---@type fun(e: event.on_hit)?\non_hit = nil\n",
                   0),
      0u)
      << events;
  // Without raw layers the file ends with the last table.
  EXPECT_EQ(after_host_tables(text),
            "\n---@class bare\nbare = {}\n"
            "\n---A table.\n---@class game.t\n---@field seen integer (read-only) Seen.\n"
            "---@field speed number Fast.\n---@field go fun() \ngame.t = {}\n");

  // The first host is dropped before the config gains the raw layers, so the second start builds
  // its definitions with them.
  bench.host.reset();
  qvtest::use_fx_layers(bench.config);
  bench.start();
  text = bench.host->definitions();
  // The tables must come out unchanged, followed by the raw, call and hook sections in that order,
  // with a blank line before each.
  EXPECT_EQ(after_host_tables(text),
            "\n---@class bare\nbare = {}\n"
            "\n---A table.\n---@class game.t\n---@field seen integer (read-only) Seen.\n"
            "---@field speed number Fast.\n---@field go fun() \ngame.t = {}\n"
            "\n" +
                quenlor::raw_definitions(qvtest::fx_raw_layer()) + "\n" +
                quenlor::raw_call_definitions(qvtest::fx_call_layer()) + "\n" +
                quenlor::raw_hook_definitions(qvtest::fx_hook_layer()));
  // Starting also writes the definitions into the mods folder, and that copy must match the
  // returned text byte for byte.
  EXPECT_EQ(qvtest::read_file(bench.mods_dir() / "api.d.lua"), text);
}
}  // namespace
