// tests/libquenlor/agent/agent_server_test.cpp: the agent's line protocol, its queue limits, its beacon and its JSON and switch helpers.
#include "libquenlor/src/agent/agent_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libquenlor/src/agent/agent_socket.h"
#include "tests/support/agent_client.h"

namespace {
using namespace std::chrono_literals;

// Drives the agent's command server over real loopback connections: Server starts it on a free
// port, clients send it lines of text, and a GameThread polls so that queued commands run. The
// echo handler runs inside agent_poll(), so a test without a GameThread holds commands in the
// queue at will. echo_runs is shared by the tests, so one that needs an absolute count zeroes it
// first. Server is declared before GameThread, so that polling has ended when agent_stop() runs.
// The last tests check the beacon, a port in use, the JSON helpers and the switch words without a
// client.
std::atomic<int> echo_runs{0};

std::vector<quenlor::AgentCommand> table() {
  return {
      {"echo", "echo <words> - the words back",
       [](std::span<const std::string> args) {
         // Atomic, because this runs on the polling thread while the test's own thread reads the
         // count.
         ++echo_runs;
         std::string words;
         for (const std::string& arg : args) words += (words.empty() ? "" : " ") + arg;
         // The second argument goes into the reply as raw JSON text with its own leading comma, so
         // the handler has to quote the words itself.
         return quenlor::json_ok("echo", ",\"words\":" + quenlor::json_quote(words));
       }},
      {"fail", "fail - throws", [](std::span<const std::string>) -> std::string {
         // The exception's text becomes the error reply. If it left agent_poll() instead, it would
         // end the GameThread's function and with it the whole program.
         throw std::runtime_error("it broke");
       }},
  };
}

// Plays the game thread: polls the agent until destroyed.
class GameThread {
 public:
  GameThread() : m_thread([this] {
      while (!m_stop) {
        quenlor::agent_poll();
        // Keeps the loop from taking a whole core, at the price of about 1 ms more before a
        // command runs.
        std::this_thread::sleep_for(1ms);
      }
    }) {}
  ~GameThread() {
    // Set before the join, which would otherwise wait for ever; destroying a thread that was not
    // joined would call std::terminate.
    m_stop = true;
    m_thread.join();
  }

 private:
  // Declared before m_thread: members are initialised in this order, and the new thread reads the
  // flag at once.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

struct Server {
  // Initialised before the constructor's body runs, which copies it over whatever port the given
  // config holds. Clients read it to connect.
  int port = qvtest::free_loopback_port();
  explicit Server(quenlor::AgentConfig config = {}, std::vector<quenlor::AgentCommand> commands = table()) {
    config.port = port;
    // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(quenlor::agent_start(std::move(config), std::move(commands)));
  }
  ~Server() { quenlor::agent_stop(); }
};

TEST(AgentServer, LineProtocol) {
  // Capturing starts before the server does, since agent_start() itself prints the line checked
  // here.
  testing::internal::CaptureStdout();
  Server server;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[QV1] agent server: listening on 127.0.0.1:" + std::to_string(server.port) + "\n");
  GameThread game;
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(server.port));
  // help is not in table(): the server adds it and lists the usage texts of the registered
  // commands with its own.
  EXPECT_EQ(client.command("HeLp"),
            R"({"ok":true,"cmd":"help","commands":["echo <words> - the words back","fail - throws","help - this list"]})");
  // Only the command word is lower-cased.
  EXPECT_EQ(client.command("ECHO Mixed CASE"), R"({"ok":true,"cmd":"echo","words":"Mixed CASE"})");
  // The error names the command word alone, without the argument x.
  EXPECT_EQ(client.command("frob x"), R"({"ok":false,"error":"unknown command 'frob'; try help"})");
  EXPECT_EQ(client.command("fail"), R"({"ok":false,"error":"it broke"})");
  // Blank lines get no reply; CRLF gives one reply per line.
  ASSERT_TRUE(client.send_text("   \r\n\n\techo  a\t b \r\necho c\r\n"));
  EXPECT_EQ(client.read_line(), R"({"ok":true,"cmd":"echo","words":"a b"})");
  EXPECT_EQ(client.read_line(), R"({"ok":true,"cmd":"echo","words":"c"})");
  // A line may hold 256 bytes; the 257th makes it too long, and the next line is handled.
  const std::string longest = "echo " + std::string(251, 'x');
  // "echo " is 5 bytes, and 251 more make exactly 256.
  EXPECT_EQ(client.command(longest), R"({"ok":true,"cmd":"echo","words":")" + std::string(251, 'x') + "\"}");
  // Earlier commands of this test have already run, so the count is remembered rather than taken
  // as 0. An unchanged count shows that the long line was not cut to 256 bytes and run.
  const int runs = echo_runs;
  EXPECT_EQ(client.command(longest + "y"), R"j({"ok":false,"error":"line too long (256 max)"})j");
  EXPECT_EQ(echo_runs, runs);
  EXPECT_EQ(client.command("echo after"), R"({"ok":true,"cmd":"echo","words":"after"})");
}

TEST(AgentServer, SeveralClientsGetTheirOwnReplies) {
  Server server;
  GameThread game;
  std::vector<std::unique_ptr<qvtest::AgentClient>> clients;
  for (int i = 0; i < 4; ++i) {
    // Held by pointer, so the vector can grow without AgentClient having to be movable.
    clients.push_back(std::make_unique<qvtest::AgentClient>());
    ASSERT_TRUE(clients.back()->connect(server.port));
  }
  for (int round = 0; round < 3; ++round) {
    // The four clients send before any reply is read, so commands of several connections can wait
    // together. Each sends its own index, which makes a reply on the wrong connection visible.
    for (int i = 0; i < 4; ++i) clients[i]->send_line("echo " + std::to_string(i));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(clients[i]->read_line(), R"({"ok":true,"cmd":"echo","words":")" + std::to_string(i) + "\"}");
    }
  }
}

// There is no GameThread here: the test plays the game thread itself and holds the commands by not
// polling. Sixteen clients with one command each fill the queue, and the seventeenth meets it
// full.
TEST(AgentServer, FullQueueAndTimeOutWhileTheGameThreadIsHeld) {
  quenlor::AgentConfig config;
  config.reply_timeout_ms = 1500;
  // Room for the 17 clients, so that none is closed to make way for another.
  config.max_connections = 20;
  Server server(config);
  echo_runs = 0;
  std::vector<std::unique_ptr<qvtest::AgentClient>> clients;
  for (int i = 0; i < 17; ++i) {
    clients.push_back(std::make_unique<qvtest::AgentClient>());
    ASSERT_TRUE(clients.back()->connect(server.port));
  }
  for (int i = 0; i < 16; ++i) clients[i]->send_line("echo " + std::to_string(i));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The server reads the lines in its own time, so the test waits for the queue to fill. The
  // deadline turns a queue that never fills into a failed assertion instead of an endless loop.
  while (quenlor::agent_queue_length() < 16 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(quenlor::agent_queue_length(), 16u);
  // The wait of 1000 ms is shorter than the reply time limit of 1500 ms, so this must be an
  // immediate refusal and not a command that was queued and timed out.
  EXPECT_EQ(clients[16]->command("echo late", 1000ms),
            R"j({"ok":false,"error":"too many queued commands (16 max)"})j");
  // These replies arrive although nothing has polled, so the time-out does not depend on the game
  // thread.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(clients[i]->read_line(),
              R"({"ok":false,"error":"timed out after 5s: the game thread is not polling"})");
  }
  // The timed-out commands still run when the game thread polls again, in arrival order.
  EXPECT_EQ(echo_runs, 0);
  // A single poll empties the queue, 16 commands in one call.
  quenlor::agent_poll();
  EXPECT_EQ(echo_runs, 16);
  EXPECT_EQ(quenlor::agent_queue_length(), 0u);
}

TEST(AgentServer, DropsWebRequestsAndConnectionsBeyondTheCap) {
  quenlor::AgentConfig config;
  config.max_connections = 2;
  Server server(config);
  GameThread game;
  echo_runs = 0;
  qvtest::AgentClient web;
  ASSERT_TRUE(web.connect(server.port));
  // The request's body holds a line that would be a valid command. The connection must be dropped
  // at the request line, before the body is taken as commands; a page in a browser can send such a
  // request to a loopback port.
  web.send_text("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\necho from a page\n");
  EXPECT_TRUE(web.closed_by_peer(5s));
  EXPECT_EQ(echo_runs, 0);

  qvtest::AgentClient first, second, third;
  ASSERT_TRUE(first.connect(server.port));
  ASSERT_TRUE(second.connect(server.port));
  // The order matters: the first client's last command comes before the second's, which makes the
  // first the one idle longest.
  EXPECT_EQ(first.command("echo 1"), R"({"ok":true,"cmd":"echo","words":"1"})");
  EXPECT_EQ(second.command("echo 2"), R"({"ok":true,"cmd":"echo","words":"2"})");
  // A third client takes the slot of the first, which was idle longest; the first is told why.
  ASSERT_TRUE(third.connect(server.port));
  EXPECT_EQ(first.read_line(5s),
            R"({"ok":false,"error":"closed: all 2 connections were taken and this one was idle longest"})");
  EXPECT_TRUE(first.closed_by_peer(5s));
  EXPECT_EQ(third.command("echo 3"), R"({"ok":true,"cmd":"echo","words":"3"})");
  // A client that hangs up before its reply costs the game nothing.
  second.send_line("echo 4");
  // The hang-up follows the command at once, so its reply may find no reader; the next echo shows
  // that others are still served.
  second.close();
  EXPECT_EQ(third.command("echo 5"), R"({"ok":true,"cmd":"echo","words":"5"})");
}

TEST(AgentServer, IdleClientsCannotLockTheShell) {
  quenlor::AgentConfig config;
  Server server(config);
  GameThread game;
  std::vector<std::unique_ptr<qvtest::AgentClient>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<qvtest::AgentClient>());
    ASSERT_TRUE(idle.back()->connect(server.port));
  }
  // The idle clients, each new one taking a slot, never keep a ninth client out.
  for (int round = 0; round < 3; ++round) {
    // Lives for one round, so it has hung up before the next round's client connects.
    qvtest::AgentClient client;
    ASSERT_TRUE(client.connect(server.port));
    EXPECT_EQ(client.command("echo in"), R"({"ok":true,"cmd":"echo","words":"in"})") << round;
  }
  int told = 0;
  // Counts the idle clients that were told they were closed, waiting at most 100 ms for each. A
  // round's client leaves its slot free again, so later rounds may displace nobody; hence at least
  // one and not three.
  for (auto& client : idle) told += client->read_line(100ms).has_value();
  EXPECT_GE(told, 1);
}

// Runs without a GameThread, so closing idle connections must not need a poll. The limit of 1000
// ms shows up in the message as 1s.
TEST(AgentServer, IdleConnectionsAreClosed) {
  quenlor::AgentConfig config;
  config.idle_limit_ms = 1000;
  Server server(config);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(server.port));
  EXPECT_EQ(client.read_line(5s), R"({"ok":false,"error":"closed: nothing was sent for 1s"})");
  EXPECT_TRUE(client.closed_by_peer(5s));
}

// A client that sends and never reads fills the loopback's buffers with one large reply (more
// than the 4 MiB they hold at most): it is dropped after the send time limit, serves nobody less
// meanwhile, and a stop ends its thread at once instead of waiting for it.
TEST(AgentServer, AClientThatDoesNotReadHoldsNeitherTheServerNorItsStop) {
  // Captured by reference in the handler, so it is declared ahead of the servers and outlives
  // them.
  std::atomic<int> blob_runs{0};
  std::vector<quenlor::AgentCommand> commands = table();
  commands.push_back({"blob", "blob - a reply larger than the socket buffers", [&](std::span<const std::string>) {
                        ++blob_runs;
                        // 16u << 20 is 16,777,216 bytes, four times what the buffers hold, so the
                        // send cannot finish without a reader.
                        return quenlor::json_ok("blob", ",\"x\":\"" + std::string(16u << 20, 'x') + "\"");
                      }});
  // With 500 ms the time limit itself must drop the client. With 60,000 ms it cannot expire within
  // the 5 s allowed for the stop, so the stop has to break off the send by itself.
  for (const int send_timeout_ms : {500, 60'000}) {
    SCOPED_TRACE(send_timeout_ms);
    quenlor::AgentConfig config;
    config.send_timeout_ms = send_timeout_ms;
    // Both are held by pointer so that the test can end them early and in its own order.
    auto server = std::make_unique<Server>(config, commands);
    auto game = std::make_unique<GameThread>();
    blob_runs = 0;
    qvtest::AgentClient deaf, other;
    ASSERT_TRUE(deaf.connect(server->port));
    // Two commands in one go: the second must not run while the first one's reply is stuck, so
    // blob_runs has to stay at 1.
    ASSERT_TRUE(deaf.send_text("blob\nblob\n"));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (blob_runs == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(blob_runs, 1);
    ASSERT_TRUE(other.connect(server->port));
    EXPECT_EQ(other.command("echo meanwhile"), R"({"ok":true,"cmd":"echo","words":"meanwhile"})");
    if (send_timeout_ms < 1000) {
      EXPECT_TRUE(deaf.hung_up(10s));
      EXPECT_EQ(blob_runs, 1);
      continue;
    }
    game.reset();  // the game thread is the one that stops the agent
    // The stop runs on another thread so that the wait for it can be limited. The future's
    // destructor also waits for that thread, so the client has to be closed before the scope ends.
    auto stopped = std::async(std::launch::async, [&server] { server.reset(); });
    const bool in_time = stopped.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(in_time) << "the stop waited for a client that does not read";
    deaf.close();  // lets a stop that waits for the client end
    stopped.wait();
  }
}

TEST(AgentServer, BeaconPrintsAtStartAndAtMostOnceASecond) {
  quenlor::AgentConfig config;
  config.beacon = true;
  // Its text is printed after the beacon's prefix.
  config.snapshot = [] { return std::string("{\"n\":1}"); };
  testing::internal::CaptureStdout();
  EXPECT_TRUE(quenlor::agent_start(config, table()));
  EXPECT_TRUE(quenlor::agent_active());
  // Two polls in a row print one snapshot, the second falling within the same second. The note
  // after them is printed at once, so the limit does not hold it back.
  quenlor::agent_poll();
  quenlor::agent_poll();
  quenlor::agent_note("hello");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[QV1-AGENT] beacon on\n[QV1-AGENT] {\"n\":1}\n[QV1-AGENT] hello\n");
  quenlor::agent_stop();
  EXPECT_FALSE(quenlor::agent_active());
}

TEST(AgentServer, PortInUseIsReportedAndTheAgentStaysActive) {
  const int port = qvtest::free_loopback_port();
  // The test occupies the port itself, so that agent_start() cannot listen on it.
  const quenlor::AgentSocket taken = quenlor::agent_socket_listen_loopback(port);
  ASSERT_NE(taken, quenlor::AGENT_NO_SOCKET);
  quenlor::AgentConfig config;
  config.port = port;
  testing::internal::CaptureStderr();
  // False tells that listening failed, not that nothing was started, which is why agent_stop() is
  // still called below.
  EXPECT_FALSE(quenlor::agent_start(config, table()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[QV1] agent server: cannot listen on port " + std::to_string(port) + "\n");
  EXPECT_TRUE(quenlor::agent_active());
  quenlor::agent_stop();
  quenlor::agent_socket_close(taken);
}

TEST(AgentJson, QuoteOkAndError) {
  EXPECT_EQ(quenlor::json_quote("a\"b\\c\td\x01" "\xc3\xa9\n\r\x08\x0c\x7f"),
            "\"a\\\"b\\\\c\\td\\u0001\xc3\xa9\\n\\r\\u0008\\u000c\x7f\"");
  // UTF-8 passes unchanged; every byte that is not part of it becomes U+FFFD, so the text stays
  // valid JSON.
  const struct {
    const char* text;
    const char* quoted;
  } bytes[] = {
      {"\xe2\x82\xac \xf0\x9f\x8e\xae \xc2\x9b", "\"\xe2\x82\xac \xf0\x9f\x8e\xae \xc2\x9b\""},
      {"a\xff\xfe", "\"a\\ufffd\\ufffd\""},
      {"\xc3", "\"\\ufffd\""},                              // cut short
      {"\xe2\x82x", "\"\\ufffd\\ufffdx\""},                  // cut short before an ASCII byte
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                    // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},          // a surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
  };
  // Replacement goes by byte and not by sequence: the surrogate's three bytes give three U+FFFD,
  // and the x after a cut-off sequence is kept.
  for (const auto& c : bytes) EXPECT_EQ(quenlor::json_quote(c.text), c.quoted) << c.quoted;
  EXPECT_EQ(quenlor::json_ok("state", ",\"n\":1"), R"({"ok":true,"cmd":"state","n":1})");
  EXPECT_EQ(quenlor::json_ok("quit", ""), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(quenlor::json_error("no \"x\""), R"({"ok":false,"error":"no \"x\""})");
}

TEST(AgentSwitches, SwitchAndPortWords) {
  // `unreadable`: no port, and not because the text is absent or says off.
  const struct {
    // The functions read the same text differently: "1" is a switch word that yields the default
    // port and not port 1, while "8080" is a port but does not count as on. Blanks inside a switch
    // word are ignored, as in "o n"; a number may have them in front but not behind.
    const char* text;
    bool on;
    int port;
    bool unreadable;
  } cases[] = {
      {nullptr, false, 0, false},    {"", false, 0, false},        {" \t ", false, 0, false},
      {"0", false, 0, false},        {"No", false, 0, false},      {"1", true, 27901, false},
      {"on", true, 27901, false},    {" TRUE ", true, 27901, false}, {"o n", true, 27901, false},
      {" yes", true, 27901, false},  {"yes!", false, 0, true},     {"yes please", false, 0, true},
      {"8080", false, 8080, false},  {"+8080", false, 8080, false}, {" 8080", false, 8080, false},
      {"65535", false, 65535, false}, {"65536", false, 0, true},   {"0x50", false, 0, true},
      {"-5", false, 0, true},        {"8080 ", false, 0, true},    {"99999999999", false, 0, true},
      {"abc", false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
    EXPECT_EQ(quenlor::agent_switch_from(c.text), c.on);
    // 27901 is the default handed in, which comes back for the words that mean on.
    EXPECT_EQ(quenlor::agent_port_from(c.text, 27901), c.port);
    EXPECT_EQ(quenlor::agent_port_unreadable(c.text), c.unreadable);
  }
}
}  // namespace
