// tests/support/title_pages.cpp: the title menu's pages worked from the agent shell.
#include "tests/support/title_pages.h"

#include <chrono>
#include <regex>

#include <gtest/gtest.h>

#include "tests/support/player_view.h"

namespace qvtest {
std::string press_on_title(AgentClient& client, const std::string& button) {
  const std::string before = client.command("title");
  const PlayerView pressed = player_view(client);
  client.command("press " + button + " 100");
  std::string after = before;
  // A windowed run under a sanitizer on a busy machine can take many seconds for a few pictures.
  wait_for_view(
      client,
      [&](const PlayerView& v) {
        if (after == before) after = client.command("title");
        return after != before && v.clock_ms > pressed.clock_ms + 300;
      },
      std::chrono::milliseconds(20), std::chrono::minutes(2));
  return after;
}

std::string selected_row(const std::string& title) {
  std::smatch m;
  return std::regex_search(title, m, std::regex(R"re("text":"([^"]*)","value":"[^"]*","enabled":\w+,"selected":true)re"))
             ? std::string(m[1])
             : "";
}

void select_on_title(AgentClient& client, const std::string& button, const std::string& text) {
  std::string page = client.command("title");
  for (int i = 0; i < 12 && selected_row(page) != text; ++i) page = press_on_title(client, button);
  ASSERT_EQ(selected_row(page), text) << page;
}

std::string open_first_profile_page(AgentClient& client) {
  select_on_title(client, "right", "COOP");
  press_on_title(client, "confirm");         // the introduction of a first visit
  return press_on_title(client, "confirm");  // NEXT: the profile
}
}  // namespace qvtest
