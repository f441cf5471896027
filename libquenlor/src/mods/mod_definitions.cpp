// libquenlor/src/mods/mod_definitions.cpp: the annotation file that tells editors what a mod is given.
#include <cstdio>
#include <memory>

#include "libquenlor/src/mods/mods_internal.h"
#include "libquenlor/src/raw/raw_definitions.h"

namespace quenlor {
namespace {
void write_table_definition(std::string& text, const ModTable& table) {
  text += "\n";
  if (!table.text.empty()) text += "---" + std::string(table.text) + "\n";
  text += "---@class " + std::string(table.name) + "\n";
  for (const ModField& field : table.fields)
    text += "---@field " + std::string(field.name) + " " + std::string(field.type) + " " +
            (field.set ? "" : "(read-only) ") + std::string(field.text) + "\n";
  for (const ModFunction& function : table.functions)
    text += "---@field " + std::string(function.name) + " " + std::string(function.signature) + " " +
            std::string(function.doc) + "\n";
  text += std::string(table.name) + " = {}\n";
}

std::string field_access(const ModEventField& field) {
  if (field.writable && field.type == "integer")
    return "(writable " + std::to_string(field.min) + " to " + std::to_string(field.max) + ") ";
  if (field.writable && field.type == "boolean") return "(writable) ";
  return "(read-only) ";
}
}  // namespace

std::string ModHost::definitions() const {
  const ModHostConfig& config = m_state->config;
  std::string text = "---@meta\n-- The API a mod is given, version " + config.api_version +
                     ".\n-- Written by the game from its binding tables at start, for the Lua Language "
                     "Server.\n-- Do not edit; it is written again when it changes.\n";
  text +=
      "\n---A table kept per mod between runs: numbers, booleans, strings, tables with string keys.\n"
      "---@type table<string, any>\nconfig = {}\n";
  text +=
      "\n---A table kept per mod with each save slot: the same kinds of value as config.\n"
      "---@type table<string, any>\nsave = {}\n";
  text +=
      "\n---What other mods reach through mods.get: functions at the top level, and values that are "
      "copied.\n---@type table<string, any>\nexports = {}\n";
  for (const ModCallbackName& callback : callback_names)
    text += "\n---" + std::string(callback.doc) + "\n---@type fun()?\n" + std::string(callback.name) + " = nil\n";
  for (const ModEvent& event : config.events) {
    const std::string name(event.name);
    text += "\n";
    if (!event.doc.empty()) text += "---" + std::string(event.doc) + "\n";
    text += "---@class event." + name + "\n";
    for (const ModEventField& field : event.fields)
      text += "---@field " + std::string(field.name) + " " + std::string(field.type) + " " + field_access(field) +
              std::string(field.text) + "\n";
    text += "---@type fun(e: event." + name + ")?\n" + name + " = nil\n";
  }
  for (const ModTable& table : host_tables()) write_table_definition(text, table);
  for (const ModTable& table : config.tables) write_table_definition(text, table);
  if (!config.raw_layer.name.empty()) text += "\n" + raw_definitions(config.raw_layer);
  if (!config.call_layer.name.empty()) text += "\n" + raw_call_definitions(config.call_layer);
  if (!config.hook_layer.name.empty()) text += "\n" + raw_hook_definitions(config.hook_layer);
  return text;
}

// Writes the definitions file only when its text changed, so its time stays for editors.
void write_definitions_file(const ModHost& host, const std::filesystem::path& path) {
  const std::string text = host.definitions();
  const std::optional<std::string> existing = read_file(path, text.size() + 1);
  if (existing && *existing == text) return;
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
  bool written = file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (file) written = std::fclose(file.release()) == 0 && written;
  if (!written) {
    std::printf("[mods] cannot write %s\n", path.c_str());
    std::fflush(stdout);
  }
}
}  // namespace quenlor
