// tests/support/title_pages.h: the title menu's pages worked from the agent shell, one press at a
// time, each waited on until the page shows it.
#pragma once
#include <string>

#include "tests/support/agent_client.h"

namespace qvtest {
// Presses a button once on the title menu; the page once it has changed, after the button is let go.
std::string press_on_title(AgentClient& client, const std::string& button);
// The text of the selected row in a "title" reply.
std::string selected_row(const std::string& title);
// Presses `button` on the title until the row with `text` is selected (at most 12 times); a test
// failure when it never is.
void select_on_title(AgentClient& client, const std::string& button, const std::string& text);
// From the main title to the co-op profile page of a first visit; the page.
std::string open_first_profile_page(AgentClient& client);
}  // namespace qvtest
