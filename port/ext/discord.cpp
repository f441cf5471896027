// port/ext/discord.cpp: the player's place and state published as Discord rich presence.
#include "port/ext/discord.h"

#include <cstdlib>

#include "libquenlor/src/agent_server.h"
#include "port/ext/settings.h"

namespace qv::ext {
namespace {
struct Forcing {
  bool forced;
  bool value;
};

// QV_DISCORD, when set and not empty, forces the presence for the whole run; read once.
const Forcing& forcing() {
  static const Forcing read = [] {
    const char* text = std::getenv("QV_DISCORD");
    if (text == nullptr || *text == '\0') return Forcing{false, false};
    return Forcing{true, quenlor::agent_switch_from(text)};
  }();
  return read;
}
}  // namespace

// For now: no presence is published, so starting, polling and stopping do nothing.
void discord_start() {}
void discord_poll() {}
void discord_stop() {}

bool discord_forced() { return forcing().forced; }
bool discord_enabled() { return forcing().forced ? forcing().value : settings().discord_enabled; }
}  // namespace qv::ext
