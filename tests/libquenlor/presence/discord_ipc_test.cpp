// tests/libquenlor/presence/discord_ipc_test.cpp: the presence publisher against a stand-in of the chat app's
// sockets, on a fake clock: hello and the next socket, spacing, clipping, refusals, pings, drops,
// back-off and the clear at exit; and the publisher's thread on the real clock.
#include "libquenlor/src/presence/discord_ipc.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/chat_app_stand_in.h"
#include "tests/support/temp_dir.h"

using qvtest::ChatReply;
using quenlor::DiscordActivity;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
DiscordActivity activity(const std::string& details, const std::string& state = "HP 30/30") {
  return {details, state, "qv1", "Qerenvald", 1'700'000'000};
}

// The link runs inside the test process, so this is the pid its activity messages carry.
const std::string PID = std::to_string(getpid());

class DiscordLinkTest : public testing::Test {
 protected:
  // The link is a member and so already exists when this runs; the directory therefore has to be
  // looked up when connecting, not at construction.
  void SetUp() override { setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

  // One round of the publisher at the fake time, then the stand-in has answered all it got.
  void round(const std::optional<DiscordActivity>& wanted) {
    testing::internal::CaptureStdout();
    link.round(wanted);
    // The log grows over the whole test, so a test that wants only the latest lines has to clear
    // it first.
    log += testing::internal::GetCapturedStdout();
    app.settle();
  }
  void finish() {
    testing::internal::CaptureStdout();
    link.finish();
    log += testing::internal::GetCapturedStdout();
    app.settle();
  }
  // The set-activity frames the app got, by their activity ("" for a clear).
  std::vector<std::string> activities() const {
    std::vector<std::string> out;
    // Goes through the frames of all connections so far, in order of arrival, so resends after a
    // reconnect are counted too.
    for (const qvtest::ChatFrame& frame : app.frames()) {
      if (frame.op != 1) continue;
      // A clear is the same command without this key. The key and its colon are 11 characters
      // long, and the end found below is the brace that closes args, so the piece cut out is the
      // activity object with its own closing brace.
      const std::size_t at = frame.payload.find(R"("activity":)");
      const std::size_t end = frame.payload.rfind(R"(},"nonce")");
      out.push_back(at == std::string::npos ? "" : frame.payload.substr(at + 11, end - at - 11));
    }
    return out;
  }
  // Counts over the whole test, not per connection: op 0 is the hello, 1 a command and 4 the
  // answer to a ping.
  std::size_t count(std::uint32_t op) const {
    std::size_t n = 0;
    for (const qvtest::ChatFrame& frame : app.frames()) n += frame.op == op;
    return n;
  }
  // Counts occurrences of the text, so pass something that appears once in a log line.
  std::size_t lines(const std::string& text) const {
    std::size_t n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  // The order of these members matters: the app needs the directory's path, and the link's
  // callbacks use the app and the clock, so they are built first and destroyed last.
  qvtest::TempDir dir;
  qvtest::ChatAppStandIn app{dir.path()};
  Clock::time_point now = Clock::time_point(1000s);
  quenlor::DiscordLink link{{"1234", "QV1"},
                            {[this] { return now; },
                             [this](std::chrono::milliseconds span) {
                               app.settle();  // the app answers before the clock moves on
                               // A wait costs no real time here but still counts for the link, so
                               // a two-second timeout shows up as now having moved by two seconds.
                               now += span;
                             }}};
  std::string log;
};
}  // namespace

TEST_F(DiscordLinkTest, SaysHelloThenSpacesItsSendsByWhatChanged) {
  ASSERT_TRUE(app.listen(0, ChatReply::Ready));
  const Clock::time_point sent = now;  // a send's time is its round's
  round(activity("Level 1"));
  // One round is enough to connect, get the app's ready and send the first activity.
  ASSERT_EQ(app.frames().size(), 2u) << log;
  EXPECT_EQ(app.frames()[0].op, 0u);
  EXPECT_EQ(app.frames()[0].payload, R"({"v":1,"client_id":"1234"})");
  EXPECT_EQ(app.frames()[1].payload,
            R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + PID +
                R"(,"activity":{"instance":false,"timestamps":{"start":1700000000},)"
                R"("details":"Level 1","state":"HP 30/30","assets":{"large_image":"qv1",)"
                R"("large_text":"Qerenvald"}}},"nonce":"1"})");
  EXPECT_EQ(log, "[QV1] discord: connected\n");

  // The same wish every 50 ms goes out once.
  for (int i = 0; i < 10; ++i) {
    // Ten rounds cover 500 ms, longer than the 50 ms and 250 ms spacings, so it is the unchanged
    // wish that holds back a second send.
    now += 50ms;
    round(activity("Level 1"));
  }
  EXPECT_EQ(activities().size(), 1u);

  struct Step {
    const char* what;
    std::optional<DiscordActivity> wanted;
    std::chrono::milliseconds spacing;  // after the last send
  };
  // The spacing depends on what differs from the last thing sent: 250 ms if only the state does,
  // 50 ms if the details do, 1500 ms for a clear.
  const Step steps[] = {
      {"only the state changed", activity("Level 1", "HP 29/30"), 250ms},
      {"the state again", activity("Level 1", "HP 28/30"), 250ms},
      {"the details changed", activity("Level 2", "HP 28/30"), 50ms},
      {"a clear", std::nullopt, 1500ms},
      {"an activity after the clear", activity("Level 2"), 50ms},
  };
  Clock::time_point last = sent;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::size_t before = activities().size();
    // The wish first arrives 10 ms after the last send and has to be kept. For a changed state the
    // app must then still have nothing new at 249 ms and must have it at 250 ms.
    now = last + 10ms;
    round(step.wanted);
    now = last + step.spacing - 1ms;
    round(step.wanted);
    EXPECT_EQ(activities().size(), before) << "too early";
    now = last + step.spacing;
    // Taken before the round, because waiting for the app's answer inside it may move the clock,
    // and the spacing runs from the round's start.
    last = now;
    round(step.wanted);
    ASSERT_EQ(activities().size(), before + 1);
    EXPECT_EQ(activities().back().empty(), !step.wanted.has_value());
  }
  EXPECT_EQ(app.connections(), 1);
  // The first activity and the five steps make six sends, and the nonce goes up by one for each.
  EXPECT_NE(app.frames().back().payload.find(R"("nonce":"6")"), std::string::npos);
}

TEST_F(DiscordLinkTest, ClipsTextsTo127CodePointsAndLeavesOutEmptyParts) {
  ASSERT_TRUE(app.listen(0, ChatReply::Ready));
  const std::string e_acute = "\xC3\xA9", ellipsis = "\xE2\x80\xA6";
  std::string e128, e127;
  // 128 of these characters take 256 bytes, so a limit counted in bytes would cut a text that has
  // to pass whole.
  for (int i = 0; i < 128; ++i) e128 += e_acute;
  for (int i = 0; i < 127; ++i) e127 += e_acute;
  struct Case {
    const char* what;
    DiscordActivity wanted;
    std::string sent;
  };
  // Up to 128 code points go out whole. A longer text keeps its first 127 and gets the ellipsis as
  // the 128th, so 129 code points lose two and gain one.
  const Case cases[] = {
      {"200 characters: 127 and an ellipsis",
       {std::string(200, 'd'), "", "qv1", "", 0},
       R"({"instance":false,"details":")" + std::string(127, 'd') + ellipsis +
           R"(","assets":{"large_image":"qv1"}})"},
      {"128 code points of two bytes: whole", {e128, "", "", "", 0},
       R"({"instance":false,"details":")" + e128 + R"("})"},
      {"129 code points of two bytes: cut between code points", {e128 + "x", "", "", "", 0},
       R"({"instance":false,"details":")" + e127 + ellipsis + R"("})"},
      {"no image key: no assets, not even the large text", {"Level 1", "Saving", "", "Qerenvald", 1},
       R"({"instance":false,"timestamps":{"start":1},"details":"Level 1","state":"Saving"})"},
      {"start 0 and empty texts", {"", "", "qv1", "", 0},
       R"({"instance":false,"assets":{"large_image":"qv1"}})"},
      {"quotes and control characters are escaped", {"a \"b\"\n", "c\\", "qv1", "", 0},
       R"({"instance":false,"details":"a \"b\"\n","state":"c\\","assets":{"large_image":"qv1"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two seconds is more than the longest spacing of 1500 ms, so a case is sent in its first
    // round.
    now += 2s;
    round(c.wanted);
    ASSERT_FALSE(activities().empty());
    EXPECT_EQ(activities().back(), c.sent);
  }
  EXPECT_EQ(activities().size(), std::size(cases));
}

TEST_F(DiscordLinkTest, AHelloWithoutReadyTriesTheNextSocket) {
  // The first four sockets fail in four different ways, and the fifth number has no socket at all;
  // the link has to get past all of them within a single round.
  ASSERT_TRUE(app.listen(0, ChatReply::NotReady));
  ASSERT_TRUE(app.listen(1, ChatReply::Close));
  ASSERT_TRUE(app.listen(2, ChatReply::Huge));
  ASSERT_TRUE(app.listen(3, ChatReply::Silent));
  ASSERT_TRUE(app.listen(5, ChatReply::Ready));  // 4 is not there
  const Clock::time_point began = now;
  round(activity("Level 1"));
  std::vector<int> hellos;
  for (const qvtest::ChatFrame& frame : app.frames()) {
    if (frame.op == 0) hellos.push_back(frame.socket);
  }
  EXPECT_EQ(hellos, (std::vector<int>{0, 1, 2, 3, 5}));
  ASSERT_EQ(app.frames().back().op, 1u);
  EXPECT_EQ(app.frames().back().socket, 5);
  EXPECT_GE(now - began, 2s) << "the silent socket had its two seconds";
  // Only the silent socket may use up time; the other failures have to be noticed at once, which
  // leaves less than 100 ms for them together.
  EXPECT_LT(now - began, 2100ms);
  EXPECT_EQ(log, "[QV1] discord: connected\n");
}

TEST_F(DiscordLinkTest, RefusalsPingsClosesAndSilenceOnTheConnection) {
  ASSERT_TRUE(app.listen(0, ChatReply::Ready));
  struct Case {
    const char* what;
    ChatReply reply;
    std::string logged;  // "" for none
    bool kept;           // the link stays up
  };
  // The two cases that keep the link come first; the other three drop it.
  const Case cases[] = {
      {"refused: logged with the app's answer and counted as sent", ChatReply::Refused,
       R"([QV1] discord: Discord refused the activity: {"cmd":"SET_ACTIVITY",)"
       R"("data":{"code":4000,"message":"bad"},"evt":"ERROR"})"
       "\n",
       true},
      {"a ping first: answered with its own payload", ChatReply::PingThenAck, "", true},
      {"closed by the app: its reason", ChatReply::Close, "[QV1] discord: connection lost: bye\n",
       false},
      {"no answer in two seconds", ChatReply::Silent, "[QV1] discord: connection lost: no reply\n",
       false},
      {"a frame longer than any read", ChatReply::Huge,
       "[QV1] discord: connection lost: no reply\n", false},
  };
  int details = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.answer_activities(c.reply);
    now += 10s;
    // Cleared so that the text looked for below can only come from this case.
    log.clear();
    const std::size_t sent_before = activities().size();
    // New details make this a new wish, which the link would otherwise treat as already sent.
    const DiscordActivity wanted = activity("Level " + std::to_string(++details));
    round(wanted);
    if (!link.connected()) {  // the last case left it down: reconnect first
      now += 2s;
      round(wanted);
    }
    EXPECT_EQ(log.find(c.logged) != std::string::npos, true) << log;
    EXPECT_EQ(link.connected(), c.kept);
    const std::size_t sent_after = activities().size();
    now += 10s;
    round(wanted);
    if (c.kept) {
      EXPECT_EQ(activities().size(), sent_after) << "not sent again until the wish changes";
    }
    // At least one more rather than exactly one, because a dropped link sends the wish again after
    // it reconnects.
    EXPECT_GE(sent_after, sent_before + 1);
  }
  // Only one case pings, and the answer must carry the ping's payload back unchanged.
  ASSERT_EQ(count(4), 1u);
  for (const qvtest::ChatFrame& frame : app.frames()) {
    if (frame.op == 4) {
      EXPECT_EQ(frame.payload, R"({"ping":7})");
    }
  }
}

TEST_F(DiscordLinkTest, AfterADropItRetriesInTwoSecondsAndResendsTheWish) {
  ASSERT_TRUE(app.listen(0, ChatReply::Ready));
  round(activity("Level 1"));
  app.close_all();  // the app quits
  // The socket is back before the link notices the loss, so from here on only the link's own retry
  // delay keeps it disconnected.
  ASSERT_TRUE(app.listen(0, ChatReply::Ready));
  now += 1s;
  round(activity("Level 2"));
  EXPECT_NE(log.find("[QV1] discord: connection lost: no reply\n"), std::string::npos) << log;
  EXPECT_FALSE(link.connected());
  // One millisecond short of the two seconds, so the next step of 1 ms pins the delay exactly.
  now += 1999ms;
  round(activity("Level 2"));
  EXPECT_FALSE(link.connected());
  now += 1ms;
  round(activity("Level 2"));
  EXPECT_TRUE(link.connected());
  EXPECT_EQ(activities().back().find(R"("details":"Level 2")") != std::string::npos, true);
  EXPECT_EQ(app.connections(), 2);
}

TEST_F(DiscordLinkTest, BacksOffWhileTheAppIsAbsentAndSaysSoOnce) {
  // The app takes the hello but never says ready, so a failed attempt leaves a frame behind that
  // can be counted.
  ASSERT_TRUE(app.listen(0, ChatReply::NotReady));
  round(std::nullopt);
  EXPECT_EQ(count(0), 0u) << "nothing wanted: no attempt";
  const Clock::time_point began = now;
  std::vector<long> attempts;  // seconds after the first round that wanted something
  for (int step = 0; step <= 950; ++step) {
    // Set from the start time rather than added to, so waits inside the rounds cannot shift the
    // steps; 950 steps of 100 ms make 95 seconds.
    now = began + step * 100ms;
    const std::size_t before = count(0);
    round(activity("Level 1"));
    if (count(0) > before) attempts.push_back(step / 10);
  }
  // The gaps are 2, 4, 8, 16, 30 and 30 seconds: they double until 32 would pass the limit of 30.
  EXPECT_EQ(attempts, (std::vector<long>{0, 2, 6, 14, 30, 60, 90}));
  EXPECT_EQ(lines("Discord not found; will keep trying"), 1u);

  app.close_all();
  ASSERT_TRUE(app.listen(0, ChatReply::Ready));
  // As long as the longest gap, so the next attempt is due whatever point the back-off had
  // reached.
  now += 30s;
  round(activity("Level 1"));
  EXPECT_TRUE(link.connected());
  app.close_all();  // absent again: the line comes once more
  // The first round after the app leaves finds the connection lost, the second finds no app. The
  // successful connection in between is what lets the message appear again.
  now += 10s;
  round(activity("Level 2"));
  now += 10s;
  round(activity("Level 2"));
  EXPECT_EQ(lines("Discord not found; will keep trying"), 2u);
}

TEST_F(DiscordLinkTest, AtExitAShownActivityIsClearedNoSoonerThanSpacingAllows) {
  finish();
  EXPECT_EQ(app.frames().size(), 0u) << "never connected: nothing to clear";

  ASSERT_TRUE(app.listen(0, ChatReply::Ready));
  const Clock::time_point sent = now;
  round(activity("Level 1"));
  // Only 200 ms after the send, so finish has to wait the remaining 1300 ms on the fake clock
  // before it may send the clear.
  now = sent + 200ms;
  finish();
  ASSERT_EQ(activities().size(), 2u);
  EXPECT_EQ(activities().back(), "");
  EXPECT_GE(now - sent, 1500ms);
  EXPECT_FALSE(link.connected());
}

TEST(DiscordPublisher, TheThreadSendsAWishOnceAndClearsItWhenStopped) {
  qvtest::TempDir dir;
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  qvtest::ChatAppStandIn app(dir.path());
  ASSERT_TRUE(app.listen(0, ChatReply::Ready));
  // Without a client id the publisher does not start, so the call can be followed by a proper
  // start.
  EXPECT_FALSE(quenlor::discord_start({"", "QV1"}));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(quenlor::discord_start({"1234", "QV1"}));
  // Starting again while it runs reports success and opens no second connection: the log at the
  // end has the connected line once.
  EXPECT_TRUE(quenlor::discord_start({"1234", "QV1"}));
  const auto sent = [&] {
    std::size_t n = 0;
    for (const qvtest::ChatFrame& frame : app.frames()) n += frame.op == 1;
    return n;
  };
  // A limit in real time, so that a publisher that never sends fails the test instead of hanging
  // it.
  const auto deadline = Clock::now() + 30s;
  for (int i = 0; sent() == 0 && Clock::now() < deadline; ++i) {
    quenlor::discord_show(activity("Level 1"));
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(sent(), 1u);
  // Keeps repeating the same wish for at least 100 ms, twice the shortest spacing, so a wrongly
  // repeated send would have time to go out.
  for (int i = 0; i < 20; ++i) {
    quenlor::discord_show(activity("Level 1"));
    std::this_thread::sleep_for(5ms);
  }
  // Stopping sends the final clear, so the log and the frames are read only after it; the two
  // command frames expected are the activity and this clear.
  quenlor::discord_stop();
  const std::string log = testing::internal::GetCapturedStdout();
  app.settle();
  const std::vector<qvtest::ChatFrame> frames = app.frames();
  ASSERT_EQ(sent(), 2u) << log;
  EXPECT_EQ(frames.back().payload.find(R"("activity")"), std::string::npos);
  EXPECT_EQ(log, "[QV1] discord: connected\n");
  unsetenv("XDG_RUNTIME_DIR");
}
