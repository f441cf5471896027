// tests/ext/options/file_pick_test.cpp: a file picked in the open-file dialog reaches the main thread and
// starts the language task of its own dialog.
#include "port/ext/options/file_pick.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {
using qv::ext::Pick;

struct Started {
  Pick kind;
  std::string path;
  std::thread::id thread;
};
std::vector<Started> s_started;

void record(Pick kind, const std::string& path) {
  s_started.push_back({kind, path, std::this_thread::get_id()});
}

class FilePick : public testing::Test {
 protected:
  void SetUp() override {
    s_started.clear();
    qv::ext::options_poll();  // nothing left over from another test
    s_started.clear();
    qv::ext::pick_use_task_starter(record);
  }
  void TearDown() override { qv::ext::pick_use_task_starter(nullptr); }
};

TEST_F(FilePick, PickFromAnotherThreadStartsItsTaskOnTheMainThread) {
  const char* const paths[] = {"/tmp/patch.rar", "/tmp/second.ppf", nullptr};
  std::thread dialog([&] { qv::ext::pick_delivered(Pick::EnglishPatch, paths); });
  dialog.join();
  EXPECT_TRUE(s_started.empty());  // nothing starts before the main thread's poll
  qv::ext::options_poll();
  ASSERT_EQ(s_started.size(), 1u);
  EXPECT_EQ(s_started[0].kind, Pick::EnglishPatch);
  EXPECT_EQ(s_started[0].path, "/tmp/patch.rar");
  EXPECT_EQ(s_started[0].thread, std::this_thread::get_id());
  qv::ext::options_poll();
  EXPECT_EQ(s_started.size(), 1u);  // once only
}

TEST_F(FilePick, EachDialogHandsOverToItsOwnTaskAndCancelStartsNothing) {
  const char* const disc[] = {"/tmp/disc.cue", nullptr};
  std::thread dialog([&] { qv::ext::pick_delivered(Pick::DiscImage, disc); });
  dialog.join();
  qv::ext::options_poll();
  ASSERT_EQ(s_started.size(), 1u);
  EXPECT_EQ(s_started[0].kind, Pick::DiscImage);

  const char* const none[] = {nullptr};
  qv::ext::pick_delivered(Pick::EnglishPatch, none);
  qv::ext::pick_delivered(Pick::DiscImage, nullptr);
  qv::ext::options_poll();
  EXPECT_EQ(s_started.size(), 1u);
}
}  // namespace
