// port/platform/agent/agent_menu.h: the agent shell's menu commands: the rows the menu pointer holds, and
// the mouse moved over or clicked on a menu in game pixels.
#pragma once
#include <string>

#include "port/platform/agent/agent_world.h"

namespace qv {
// Optional sign, digits, an optional fraction and exponent, nothing else; read as a float.
bool agent_decimal_number(const std::string& word, float& value);

std::string do_menu(AgentArgs args);
std::string do_point(AgentArgs args);
std::string do_click(AgentArgs args);
std::string do_title(AgentArgs args);  // the title menu's page in English; may type into it first
}  // namespace qv
