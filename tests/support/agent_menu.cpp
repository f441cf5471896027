// tests/support/agent_menu.cpp: the agent shell's replies waited on, and the rows of its "menu" view
// found, pressed and clicked, for end-to-end runs that drive the game's menus.
#include "tests/support/agent_menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace qvtest {
using namespace std::chrono_literals;

namespace {
// A wait that ran out is often one the test goes on from unchecked, costing its whole limit on
// every run: it is told, with the line that waited.
void tell_timeout(const char* helper, std::chrono::milliseconds limit, const std::source_location& where) {
  std::fprintf(stderr, "%s at %s:%u: no match within %lld ms\n", helper, where.file_name(), where.line(),
               static_cast<long long>(limit.count()));
}

std::string reply_within(AgentClient& client, const std::string& command, const std::regex& pattern,
                         std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string reply;
  do {
    reply = client.command(command);
    if (std::regex_search(reply, pattern)) break;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return reply;
}
}  // namespace

std::string reply_until(AgentClient& client, const std::string& command, const std::regex& pattern,
                        std::chrono::milliseconds limit, std::source_location where) {
  std::string reply = reply_within(client, command, pattern, limit);
  if (!std::regex_search(reply, pattern)) tell_timeout("reply_until", limit, where);
  return reply;
}

std::string press_until(AgentClient& client, const std::string& button, const std::string& command,
                        const std::regex& pattern, std::source_location where) {
  std::string reply;
  for (int attempt = 0; attempt < 20; ++attempt) {
    client.command("press " + button);
    reply = reply_within(client, command, pattern, 2s);
    if (std::regex_search(reply, pattern)) return reply;
  }
  tell_timeout("press_until", 40s, where);
  return reply;
}

std::regex menu_window(int rows, int cursor) {
  return std::regex("\"widget\":0,\"row\":" + std::to_string(cursor) + R"(,"box":\[[^\]]*\],"cursor":true)" +
                    "(?!.*\"widget\":0,\"row\":" + std::to_string(rows) + ",).*\"widget\":0,\"row\":" +
                    std::to_string(rows - 1) + ",");
}

std::optional<MenuRowBox> menu_row_box(const std::string& menu, int widget, int row) {
  const std::regex entry("\\{\"widget\":" + std::to_string(widget) + ",\"row\":" + std::to_string(row) +
                         R"(,"box":\[([-0-9.e+]+),([-0-9.e+]+),([-0-9.e+]+),([-0-9.e+]+)\])");
  std::smatch m;
  if (!std::regex_search(menu, m, entry)) return std::nullopt;
  return MenuRowBox{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

std::string row_centre(const std::string& menu, int widget, int row) {
  const std::optional<MenuRowBox> box = menu_row_box(menu, widget, row);
  if (!box) return "";
  const double x = box->x + box->width / 2, y = box->y + box->height / 2;
  return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
}

std::string open_item_list(AgentClient& client, const std::regex& pattern) {
  press_until(client, "back", "state", std::regex(R"("context":"menu")"));
  reply_until(client, "menu", std::regex(R"("widget":0,"row":8,)"));
  return press_until(client, "confirm", "menu", pattern);
}

long long frames_presented(AgentClient& client) {
  std::smatch m;
  const std::string state = client.command("state");
  return std::regex_search(state, m, std::regex(R"("frames":(\d+))")) ? std::stoll(m[1]) : -1;
}

void wait_frames(AgentClient& client, long long since, long long count) {
  const auto deadline = std::chrono::steady_clock::now() + 30s + std::chrono::seconds(count);
  long long frames = frames_presented(client);
  while (frames < since + count) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the game presented " << frames - since << " of " << count << " frames in time";
      return;
    }
    std::this_thread::sleep_for(5ms);
    frames = frames_presented(client);
  }
}

std::string click_until(AgentClient& client, int widget, int row, const std::string& command,
                        const std::regex& pattern, std::source_location where) {
  std::string reply;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string centre = row_centre(client.command("menu"), widget, row);
    if (!centre.empty()) {
      // The page the click leads to can look like the one it was made on (two windows of the same
      // rows): the match counts only once the click has had its frames, and the next click cannot
      // land on the old page while this one is still waiting to be acted on.
      const long long frames = frames_presented(client);
      client.command("click " + centre);
      wait_frames(client, frames, 10);
    }
    reply = reply_within(client, command, pattern, 2s);
    if (std::regex_search(reply, pattern)) return reply;
  }
  tell_timeout("click_until", 40s, where);
  return reply;
}
}  // namespace qvtest
