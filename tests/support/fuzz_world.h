// tests/support/fuzz_world.h: the base of a suite of headless fuzz runs of the real program that
// share one six-floor synthetic world, written once for the whole suite.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fuzz_options.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace qvtest {
template <typename Param>
class FuzzWorldTest : public testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() {
    tree_ = new TempDir;
    make_world_tree(*tree_ / "tree", TreeLanguage::English, 6);
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  static std::filesystem::path tree() { return *tree_ / "tree"; }
  // The command line of a headless turbo run on the suite's world.
  static std::vector<std::string> world_args() { return headless_world_args(tree()); }

 private:
  static inline TempDir* tree_ = nullptr;
};
}  // namespace qvtest
