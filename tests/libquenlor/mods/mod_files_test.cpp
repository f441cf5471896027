// tests/libquenlor/mods/mod_files_test.cpp: mod.fs keeps a mod in its folder; mod.assets checks replacements.
#include <algorithm>

#include <gtest/gtest.h>

#include "libquenlor/src/mods/mod_paths.h"
#include "libquenlor/src/mods/mods.h"
#include "tests/support/mod_folder.h"

using qvtest::ModBench;
using qvtest::write_file;
using qvtest::write_mod;

namespace {
// The manifest ScriptRunner writes beside main.lua. It sets nothing but default_enabled, so a mod
// here needs no separate step to be switched on.
constexpr const char* ENABLED = "{\"default_enabled\":true}";

// Runs each script as the main.lua of mod "m1", reloading it; the error text of each.
struct ScriptRunner {
  // Borrowed, so the bench must outlive the runner. Settings in bench.config have to be made
  // before the first run, because that run starts the host.
  ModBench& bench;
  // Overwrites main.lua and mod.json, then loads the mod: the first call starts the host, later
  // calls reload it. Whatever else earlier scripts wrote stays in the folder, so consecutive runs
  // in a test build on each other. The result is empty when the script ended without an error.
  std::string run(const std::string& script) {
    write_file(bench.mods_dir() / "m1" / "main.lua", script);
    write_file(bench.mods_dir() / "m1" / "mod.json", ENABLED);
    // GoogleTest allows one stdout capture at a time, so run must not be called while a capture is
    // open, and each capture is closed before returning.
    testing::internal::CaptureStdout();
    if (!bench.host) {
      bench.start();
    } else {
      bench.host->frame_passed();
      bench.host->reload_all();
    }
    testing::internal::GetCapturedStdout();
    return bench.info("m1").error;
  }
};

// Without a newline, find gives npos and substr keeps the whole text. Cutting the rest off lets a
// test compare a message exactly even when more lines follow it.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// A fake kind of disc file: ".BIN" files must begin with 'Q'.
void fake_disc(quenlor::ModHostConfig& config) {
  // A check answers with an empty string to accept the bytes, or with the reason to refuse them.
  // The .BIN check reads bytes[0] without looking at the size, so it counts on empty files being
  // turned away earlier, which the empty.bin case below expects. .RAW is listed with an empty
  // function: a known kind without a check.
  config.asset_kinds = {
      {".BIN", [](std::span<const std::uint8_t> bytes) { return bytes[0] == 'Q' ? "" : "does not begin with Q"; }},
      {".RAW", {}}};
  // nullopt stands for a path that is not on the disc. The comparison is exact, so QV/B.BIN and
  // any other spelling of the two names are missing. The size of 4 bytes is the limit that the
  // five-byte big.bin passes.
  config.disc_file_size = [](std::string_view path) -> std::optional<std::uint64_t> {
    if (path == "QV/A.BIN" || path == "QV/A.RAW") return 4;
    return std::nullopt;
  };
}
}  // namespace

// The scripts share one mod folder and run in the order of the table. The order matters: the
// listing near the end expects the folder new/, which the write of new/deep/b.txt made several
// cases before.
TEST(ModFiles, PathRulesAndWriteRefusals) {
  ModBench bench;
  const std::filesystem::path folder = bench.mods_dir() / "m1";
  write_file(folder / "data" / "a.txt", "abc");
  // The capital letter pins down the order of a listing: it goes by byte value, so Zeta.txt comes
  // before data/.
  write_file(folder / "Zeta.txt", "z");
  write_file(bench.dir / "secret.txt", "secret");
  // The link's target exists and is readable, so a read that followed it would succeed. Both
  // reading and writing through it must be refused, and the listing below leaves it out.
  std::filesystem::create_symlink(bench.dir / "secret.txt", folder / "out.txt");
  ScriptRunner runner{bench};
  const char* outside = "outside the mod's folder";
  struct Case {
    std::string script;
  };
  // Finishes a Lua assert that the case leaves open after "not f" or "not ok". The message holds
  // an apostrophe, hence the double quotes around it in the Lua text.
  const std::string refused = std::string(" and e == \"") + outside + "\")";
  // Paths with '..' are refused even where they would lead back inside, as '../m1/data/a.txt' and
  // 'data/../data/a.txt' do. The '\\0' reaches Lua as an escape and puts a zero byte at the end of
  // the path. The protected names are compared without regard to case and mod.json is protected in
  // subfolders too, so x.LuA, sub/Mod.Json and ./aSSets/x.bin are all refused. An empty path means
  // the mod's folder itself.
  const Case cases[] = {
      {"assert(mod.fs.read('data/a.txt') == 'abc' and mod.fs.read('./data/./a.txt') == 'abc')"},
      {"local f, e = mod.fs.read('../m1/data/a.txt') assert(not f" + refused},
      {"local f, e = mod.fs.read('data/../data/a.txt') assert(not f" + refused},
      {"local f, e = mod.fs.read('/etc/passwd') assert(not f" + refused},
      {"local f, e = mod.fs.read('data/a.txt\\0') assert(not f" + refused},
      {"local f, e = mod.fs.read('out.txt') assert(not f and e == \"cannot read 'out.txt': "
       "'out.txt' is a link; a mod's"
       " files are never followed\")"},
      {"local f, e = mod.fs.read('none.txt') assert(not f and e == \"cannot read 'none.txt'\")"},
      {"local f, e = mod.fs.read('data') assert(not f and e == \"cannot read 'data'\")"},
      {"assert(mod.fs.write('new/deep/b.txt', 'xy') == true and mod.fs.read('new/deep/b.txt') == "
       "'xy')"},
      {"local ok, e = mod.fs.write('x.LuA', '') assert(not ok and e == 'a mod cannot write its "
       ".lua files or mod.json')"},
      {"local ok, e = mod.fs.write('sub/mod.json', '') assert(e == 'a mod cannot write its .lua "
       "files or mod.json')"},
      {"local ok, e = mod.fs.write('Assets/x.bin', '') assert(e == 'a mod cannot write under its "
       "assets/ folder')"},
      {"local ok, e = mod.fs.write('../x.txt', '') assert(not ok" + refused},
      {"local ok, e = mod.fs.write('out.txt', 'x') assert(not ok and e:find(\"'out.txt' is a "
       "link\"))"},
      {"local ok, e = mod.fs.write('MOD.JSON', '') assert(e == 'a mod cannot write its .lua files "
       "or mod.json')"},
      {"local ok, e = mod.fs.write('sub/Mod.Json', '') assert(e == 'a mod cannot write its .lua "
       "files or mod.json')"},
      {"local ok, e = mod.fs.write('./aSSets/x.bin', '') assert(e == 'a mod cannot write under its "
       "assets/ folder')"},
      {"assert(mod.fs.exists('') and mod.fs.exists('data') and not mod.fs.exists('none') and not "
       "mod.fs.exists('..'))"},
      {"local l = mod.fs.list() assert(table.concat(l, ',') == "
       "'Zeta.txt,data/,main.lua,mod.json,new/')"},
      {"assert(table.concat(mod.fs.list('data'), ',') == 'a.txt')"},
      {"local l, e = mod.fs.list('none') assert(not l and e == 'cannot list the folder')"},
      {"local l, e = mod.fs.list('..') assert(not l" + refused},
      {"mod.fs.read({})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string error = runner.run(c.script);
    // A refused path comes back to the script as nil and a message, which the scripts check
    // themselves. An argument of the wrong type raises a Lua error instead, so this one case must
    // end with the mod in error.
    if (c.script == "mod.fs.read({})") EXPECT_NE(error.find("bad argument #1 to 'read'"), std::string::npos) << error;
    else EXPECT_EQ(error, "");
  }
  std::string secret;
  // The refused write to out.txt must not have reached the file behind the link.
  EXPECT_EQ(*quenlor::read_file(bench.dir / "secret.txt", 100), "secret");
}

// A link anywhere in a path is refused, whatever it leads to, and nothing is made where it leads.
TEST(ModFiles, LinksAreNeverFollowed) {
  ModBench bench;
  const std::filesystem::path folder = bench.mods_dir() / "m1";
  write_file(folder / "real" / "a.txt", "abc");
  // An ordinary script for comparison: require must still load it at the end of the test, while
  // twin.lua, a link to the same file, is refused.
  write_file(folder / "lib.lua", "return 7");
  write_file(bench.dir / "outside.lua", "return 8");
  std::filesystem::create_directories(bench.dir / "outdir");
  // Opening a dangling link for writing would normally create its target. The check near the end
  // that outside.txt does not exist would show that.
  std::filesystem::create_symlink(bench.dir / "outside.txt",
                                  folder / "note.txt");  // leads to nothing yet
  // The same trap for folders: making the parents of gone/x.txt through the link would create
  // newdir outside the mod.
  std::filesystem::create_symlink(bench.dir / "newdir",
                                  folder / "gone");  // a folder that is not there
  std::filesystem::create_symlink(bench.dir / "outdir", folder / "out");  // a folder outside
  // The target lies within the mod, yet the link is refused as well: the rule looks at the
  // element, not at where it leads.
  std::filesystem::create_symlink(folder / "real", folder / "sub");       // a folder inside
  std::filesystem::create_symlink(folder / "lib.lua", folder / "twin.lua");
  std::filesystem::create_symlink(bench.dir / "outside.lua", folder / "far.lua");
  write_file(bench.dir / "shared.txt", "theirs");
  // A hard link cannot be told from a plain file by its type, so it is not refused. The mod may
  // write shared.txt, but the write must put a new file under that name rather than change the
  // contents both names share.
  std::filesystem::create_hard_link(bench.dir / "shared.txt",
                                    folder / "shared.txt");  // one file, two names
  ScriptRunner runner{bench};
  const std::string link = " is a link; a mod's files are never followed";
  struct Case {
    std::string call, error;  // error: the second value, in full
  };
  // Each message quotes the path as the script gave it, then the element that is the link.
  // './sub/a.txt' keeps its './' in the first place but is blamed on 'sub', 'gone/deeper/x.txt'
  // stops at 'gone', and 'out/' loses its slash in the second name.
  const Case cases[] = {
      {"mod.fs.write('note.txt', 'escaped')", "cannot write 'note.txt': 'note.txt'" + link},
      {"mod.fs.read('note.txt')", "cannot read 'note.txt': 'note.txt'" + link},
      {"mod.fs.write('gone/x.txt', 'escaped')", "cannot write 'gone/x.txt': 'gone'" + link},
      {"mod.fs.write('gone/deeper/x.txt', 'escaped')",
       "cannot write 'gone/deeper/x.txt': 'gone'" + link},
      {"mod.fs.write('out/x.txt', 'escaped')", "cannot write 'out/x.txt': 'out'" + link},
      {"mod.fs.write('./sub/a.txt', 'changed')", "cannot write './sub/a.txt': 'sub'" + link},
      {"mod.fs.read('sub/a.txt')", "cannot read 'sub/a.txt': 'sub'" + link},
      {"mod.fs.write('sub', 'x')", "cannot write 'sub': 'sub'" + link},
      {"mod.fs.list('sub')", "cannot list the folder: 'sub'" + link},
      {"mod.fs.list('out/')", "cannot list the folder: 'out'" + link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The script raises the returned message itself. Level 0 keeps Lua from putting a position in
    // front, so the first line of the mod's error is exactly the second value of the call. Had the
    // call succeeded, the assert would fail with 'answered' instead.
    EXPECT_EQ(first_line(runner.run("local v, e = " + c.call +
                                    " assert(v == nil, 'answered') error(e, 0)")),
              c.error);
  }
  // A listing leaves the links out, the dangling ones too; exists sees none of them.
  EXPECT_EQ(
      runner.run("local l = mod.fs.list() assert(table.concat(l, ',') == "
                 "'lib.lua,main.lua,mod.json,real/,shared.txt',"
                 " table.concat(l, ','))"
                 " assert(not mod.fs.exists('note.txt') and not mod.fs.exists('sub/a.txt') and"
                 " not mod.fs.exists('sub') and mod.fs.exists('real/a.txt'))"),
      "");
  // Lua files: through dofile, loadfile and require.
  EXPECT_EQ(first_line(runner.run("dofile('twin.lua')")),
            "main.lua:1: cannot read 'twin.lua' ('twin.lua'" + link + ")");
  // Lua's assert passes a message on unchanged, so the position "main.lua:1:" is already part of
  // what loadfile gives.
  EXPECT_EQ(first_line(runner.run("assert(loadfile('far.lua'))")),
            "main.lua:1: cannot read 'far.lua' ('far.lua'" + link + ")");
  EXPECT_NE(
      runner.run("require('far')").find("require: cannot read 'far.lua' ('far.lua'" + link + ")"),
      std::string::npos);
  // The counterpart to the refusals: files and folders that are not links still work in the same
  // mod folder. The two writes also leave real/b.txt and shared.txt for the checks below.
  EXPECT_EQ(
      runner.run(
          "assert(require('lib') == 7 and mod.fs.write('real/b.txt', 'kept'))"
          " assert(mod.fs.write('shared.txt', 'mine') and mod.fs.read('shared.txt') == 'mine')"),
      "");
  // symlink_status looks at the name itself without following it, so anything created there would
  // be noticed, even another dangling link.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(bench.dir / "outside.txt")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(bench.dir / "newdir")));
  EXPECT_TRUE(std::filesystem::is_empty(bench.dir / "outdir"));
  // The refused write to './sub/a.txt' would have changed this file, since sub leads to real.
  EXPECT_EQ(*quenlor::read_file(folder / "real" / "a.txt", 100), "abc");
  EXPECT_EQ(*quenlor::read_file(folder / "real" / "b.txt", 100), "kept");
  // The mod read back 'mine' under its own name, while the outer name still holds the old text:
  // the two names no longer share one file.
  EXPECT_EQ(*quenlor::read_file(bench.dir / "shared.txt", 100), "theirs");
}

// On POSIX systems a backslash and a drive-like name are ordinary name characters.
TEST(ModFiles, PathsTakeThePlatformsForm) {
  ModBench bench;
  ScriptRunner runner{bench};
#ifdef _WIN32
  // 'C:x.txt' is relative to a drive's current folder and a leading backslash means the drive's
  // root, so on Windows neither stays under the mod's folder. Four backslashes here are two in the
  // Lua source and one in the path.
  EXPECT_EQ(runner.run("assert(not mod.fs.write('C:x.txt', 'a') and not mod.fs.write('\\\\x.txt', 'a'))"), "");
#else
  // The listing shows 'a\\b.txt' as one file and no folder a/, so the backslash did not split the
  // path. Capital C sorts before the small letters.
  EXPECT_EQ(runner.run("assert(mod.fs.write('C:x.txt', 'a') and mod.fs.write('a\\\\b.txt', 'b'))"
                       " assert(table.concat(mod.fs.list(), ',') == 'C:x.txt,a\\\\b.txt,main.lua,mod.json')"),
            "");
#endif
}

TEST(ModFiles, WritesStopAtTheModsQuota) {
  ModBench bench;
  // Two files of 1000 bytes fill this exactly, which is allowed; one more byte is refused. Cutting
  // b.bin to the 5 bytes of 'small' brings the total to 1005, and c.bin then fits with 1006.
  bench.config.fs_byte_quota = 2000;
  // The second script reaches this with a.bin, b.bin, c.bin, the folder f and twenty empty files:
  // 3 + 1 + 20 = 24. Empty files take a place although they hold no bytes, and writing f/1 again
  // at the limit works because it adds no entry.
  bench.config.fs_file_quota = 24;
  // Already larger than the whole byte quota. The writes below succeed only if the mod's scripts
  // are left out of the count.
  write_file(bench.mods_dir() / "m1" / "lib.lua", std::string(5000, ' '));
  ScriptRunner runner{bench};
  EXPECT_EQ(runner.run("local big = ('x'):rep(1000)"
                       " assert(mod.fs.write('a.bin', big) and mod.fs.write('b.bin', big))"
                       " local ok, e = mod.fs.write('c.bin', 'x')"
                       " assert(not ok and e == \"cannot write 'c.bin': the mod's files would pass its quota"
                       " (2000 bytes in 24 files and folders)\", e)"
                       " assert(mod.fs.write('b.bin', 'small') and mod.fs.write('c.bin', 'x'))"),
            "");
  // Three files, the folder f and twenty files in it.
  EXPECT_EQ(runner.run("for i = 1, 20 do assert(mod.fs.write('f/' .. i, '')) end"
                       " local ok, e = mod.fs.write('f/last', '') assert(not ok and e:find('quota'))"
                       " assert(mod.fs.write('f/1', 'again'))"),
            "");
}

// The quota is a running count taken at load: a write costs the same however many files the folder
// holds, and the count still stops the mod at the quota and gives back what a smaller write frees.
TEST(ModFiles, ManyWritesInAFullFolderStayQuick) {
  ModBench bench;
  // Reached exactly in both runs. In the second, the folder starts with 26001 bytes: 84000 more
  // would make 110001 and is refused, while 83999 gives 110000.
  bench.config.fs_byte_quota = 110000;
  // Reached in the second run: 2514 entries at load, plus the folder n and 485 empty files in it,
  // make 3000, so n/last is refused.
  bench.config.fs_file_quota = 3000;
  for (int i = 0; i < 2500; ++i)
    write_file(bench.mods_dir() / "m1" / "old" / std::to_string(i), "0123456789");
  ScriptRunner runner{bench};
  // The thousand writes go to ten names, so they add 10 files and 1000 bytes, not 100000. A
  // rewrite must therefore charge the difference from the old size. Emptying big.bin gives its
  // 84000 bytes back, which makes room for one.more.
  EXPECT_EQ(
      runner.run(
          "for i = 1, 1000 do assert(mod.fs.write('w/' .. (i % 10) .. '.txt', ('x'):rep(100))) end"
          " assert(mod.fs.write('big.bin', ('y'):rep(84000)))"  // 25000 + 1000 + 84000 bytes
          " local ok, e = mod.fs.write('one.more', 'z') assert(not ok and e:find('quota'), e)"
          " assert(mod.fs.write('big.bin', ''))"
          " assert(mod.fs.write('one.more', 'z'))"),
      "");
  // The next load counts what the last one left: 26001 bytes in 2512 files and 2 folders.
  EXPECT_EQ(runner.run("assert(not mod.fs.write('big.bin', ('y'):rep(84000)))"
                       " assert(mod.fs.write('big.bin', ('y'):rep(83999)))"
                       " for i = 1, 485 do assert(mod.fs.write('n/' .. i, '')) end"
                       " assert(not mod.fs.write('n/last', ''))"),
            "");
}

// Folders count toward the quota, a write refused or failed makes none, and the next load counts
// them again.
TEST(ModFiles, FoldersCountAndAFailedWriteLeavesNone) {
  ModBench bench;
  bench.config.fs_file_quota = 24;
  const std::filesystem::path folder = bench.mods_dir() / "m1";
  ScriptRunner runner{bench};
  // The message for an element over 255 bytes and for a whole path over 4095 bytes; the script
  // below provokes it both ways.
  const std::string too_long = "the path passes the system's limits (4095 bytes, 255 in one name)";
  // The byte figure is the quota the config has when a test does not set it; only the number of
  // files is changed here.
  const std::string quota = "the mod's files would pass its quota (67108864 bytes in 24 files and folders)";
  // Thirty refused writes, each under a new folder, would use up the 24 places if their folders
  // stayed or were counted. Then the limit itself: 24 nested folders and a file are 25 entries and
  // refused, 23 and a file are 24 and fit, after which not even the empty g.txt has room. The find
  // with 1, true searches for plain text, because the parentheses in the message would be pattern
  // characters.
  EXPECT_EQ(runner.run("for i = 1, 30 do local ok, e = mod.fs.write('d' .. i .. '/' .. ('n'):rep(300), 'x')"
                       " assert(not ok and e == \"" + too_long + "\", e) end"
                       " local ok, e = mod.fs.write(('z/'):rep(3000) .. 'f.txt', 'deep')"
                       " assert(not ok and e == \"" + too_long + "\", e)"
                       " ok, e = mod.fs.write(('z/'):rep(24) .. 'f.txt', 'deep')"
                       " assert(not ok and e:find(\"" + quota + "\", 1, true), e)"
                       " assert(mod.fs.write(('z/'):rep(23) .. 'f.txt', 'deep'))"
                       " ok, e = mod.fs.write('g.txt', '') assert(not ok and e:find('quota'), e)"),
            "");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before the comparison. Only z
  // may have been added; a leftover d1 to d30 would show here.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"main.lua", "mod.json", "z"}));
  // After the reload the 23 folders and f.txt are counted from the disk and again fill the quota.
  // Writing f.txt anew is accepted because neither it nor its folders are new entries.
  EXPECT_EQ(runner.run("local ok, e = mod.fs.write('g.txt', '') assert(not ok and e:find('quota'), e)"
                       " assert(mod.fs.write(('z/'):rep(23) .. 'f.txt', 'again'))"),
            "");
}

// The count at load walks the whole folder once: deep folders, folders beside them on the way back
// and scripts past any entry limit are all counted as they are.
TEST(ModFiles, TheCountAtLoadSeesTheWholeFolder) {
  ModBench bench;
  // The 120 entries, the folder lib and the file 'one' make 122, so 'two' is refused although it
  // is empty.
  bench.config.fs_file_quota = 122;
  // 40 bytes are there at load, so 6 more are refused (46) and 5 are accepted (45). The refused
  // write must not have changed the count, or the second would fail too.
  bench.config.fs_byte_quota = 45;
  const std::filesystem::path folder = bench.mods_dir() / "m1";
  // 40 nested folders, each with a folder beside the next one that holds a one-byte file: 120
  // entries and 40 bytes; then the folder lib/, whose scripts do not count.
  std::filesystem::path at = folder;
  // at goes one folder deeper each round, giving a/b/x, a/a/b/x and so on. A walk that went down
  // the chain of a folders and lost its place on the way back would miss some of the b folders.
  for (int depth = 0; depth < 40; ++depth) {
    at /= "a";
    write_file(at / "b" / "x", "1");
  }
  // Far more files than the quota allows: if scripts counted, the first accepted write below would
  // fail.
  for (int i = 0; i < 600; ++i) write_file(folder / "lib" / ("s" + std::to_string(i) + ".lua"), "");
  ScriptRunner runner{bench};
  EXPECT_EQ(runner.run("assert(not mod.fs.write('one', '123456'))"
                       " assert(mod.fs.write('one', '12345'))"
                       " local ok, e = mod.fs.write('two', '') assert(not ok and e:find('quota'), e)"),
            "");
}

// A path past the system's limits is refused at once, before it is taken apart.
TEST(ModFiles, OverlongPathsAreRefusedAtOnce) {
  ModBench bench;
  write_file(bench.mods_dir() / "m1" / "data" / "a.txt", "abc");
  ScriptRunner runner{bench};
  // Written as a Lua literal in single quotes, so the apostrophe in the message is escaped. The
  // scripts compare with it directly.
  const std::string too_long = "'the path passes the system\\'s limits (4095 bytes, 255 in one name)'";
  // The length is that of the path as given, './' elements included: 2045 of them and 'data' are
  // 4094 bytes and accepted, 2046 make 4096 and are refused. For one name, 255 bytes can be
  // written and 256 cannot. The paths of 1 << 22 elements are 8 MiB long. dofile raises its
  // refusal instead of returning it, hence the pcall.
  EXPECT_EQ(runner.run("assert(mod.fs.exists(('./'):rep(2045) .. 'data'))"
                       " assert(not mod.fs.exists(('./'):rep(2046) .. 'data'))"
                       " assert(not mod.fs.exists(('a/'):rep(1 << 22)))"
                       " assert(not mod.fs.exists(('n'):rep(256)))"
                       " local v, e = mod.fs.read(('./'):rep(2048) .. 'data/a.txt') assert(not v and e == " +
                       too_long + ", e)"
                       " v, e = mod.fs.list(('./'):rep(2048) .. 'data') assert(not v and e == " + too_long + ", e)"
                       " v, e = mod.fs.write(('n'):rep(256), 'x') assert(not v and e == " + too_long + ", e)"
                       " assert(mod.fs.write(('n'):rep(255), 'x'))"
                       " v, e = pcall(dofile, ('a/'):rep(1 << 22)) assert(not v and e:find(" + too_long +
                       ", 1, true), e)"),
            "");
}

// A write that fails after it made folders takes them away again; folders there before stay.
TEST(ModFiles, AFailedWriteTakesAwayTheFoldersItMade) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "kept");
  // Uses the folder class directly, without a host or Lua, so that the overlong name gets as far
  // as the file system instead of being refused beforehand.
  const quenlor::ModFolder folder(dir.path());
  ASSERT_TRUE(folder.opened());
  for (const std::string first : {"made", "kept"}) {
    SCOPED_TRACE(first);
    // The last name is over the usual 255-byte limit, so creating the file fails after its parent
    // folders were made.
    const std::vector<std::string> elements{first, "b", "c", std::string(300, 'n')};
    // A value the callback would not report, so that an unchanged 99 shows it was not called.
    std::uint64_t seen = 99;
    const quenlor::ModPathStatus written =
        folder.write(elements, "x", [&](const quenlor::ModPathStatus&, std::uint64_t new_folders) {
          seen = new_folders;
          return true;
        });
    // The callback hears of three new folders for made/b/c and two for kept/b/c, as kept is there
    // already. After the failure folders_made is 0, because the folders were taken away again and
    // must not be charged to a quota.
    EXPECT_EQ(written.fault, quenlor::ModPathFault::failed);
    EXPECT_EQ(written.folders_made, 0u);
    EXPECT_EQ(seen, first == "kept" ? 2u : 3u);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    names.push_back(entry.path().lexically_relative(dir.path()).string());
  // The walk is recursive, so this also shows that b and c are gone from inside kept.
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

TEST(ModFiles, AssetsAreCheckedAgainstTheirKindAndTheDisc) {
  ModBench bench;
  // Has to come before the first run, which starts the host with this config.
  fake_disc(bench.config);
  const std::filesystem::path folder = bench.mods_dir() / "m1";
  // Exactly the 4 bytes of the disc's file: equal size is accepted.
  write_file(folder / "ok.bin", "QQQQ");
  write_file(folder / "big.bin", "QQQQQ");
  write_file(folder / "bad.bin", "XQ");
  write_file(folder / "empty.bin", "");
  std::filesystem::create_directories(folder / "dir");
  std::filesystem::create_symlink(folder / "ok.bin", folder / "link.bin");
  write_file(folder / "real" / "ok.bin", "QQQQ");
  std::filesystem::create_symlink(folder / "real", folder / "sub");
  ScriptRunner runner{bench};
  struct Case {
    std::string disc, file, error;  // error: the end of the Lua error, empty when accepted
  };
  // Each refused case is meant to fail for one reason. 'QV/a.bin' is refused by its kind, so the
  // extension is matched with its case; QV/B.BIN has a known kind but no size on the disc;
  // QV/A.RAW is on the disc but its kind has no check. A link as the file and a link on the way to
  // it give different messages.
  const Case cases[] = {
      {"QV/A.BIN", "ok.bin", ""},
      {"QV/A.BIN", "big.bin", "is larger than the disc's file (5 > 4 bytes)"},
      {"QV/A.BIN", "bad.bin", "does not begin with Q"},
      {"QV/A.BIN", "empty.bin", "is empty"},
      {"QV/A.BIN", "none.bin", "cannot be read"},
      {"QV/A.BIN", "dir", "is not a regular file"},
      {"QV/A.BIN", "link.bin", "is a link; a mod's files are never followed"},
      {"QV/A.BIN", "real/ok.bin", ""},
      {"QV/A.BIN", "sub/ok.bin",
       "is reached through the link 'sub'; a mod's files are never followed"},
      {"QV/a.bin", "ok.bin", "is not a kind of file a mod may replace"},
      {"QV/B.BIN", "ok.bin", "is not a file on the disc"},
      {"QV/A.RAW", "ok.bin", "has no check in the game for .RAW files"},
      {"QV/A.BIN", "../m1/ok.bin", "mod.assets.set: '../m1/ok.bin' is outside the mod's folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " as " + c.disc);
    // Clearing a replacement that was not set must raise nothing; the accepted cases would
    // otherwise end in error.
    const std::string error =
        runner.run("mod.assets.clear('QV/NEVER.BIN') mod.assets.set('" + c.disc + "', '" + c.file + "')");
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      const auto bytes = bench.host->asset_override(c.disc);
      ASSERT_TRUE(bytes);
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "QQQQ");
    } else {
      // Lua puts the script's position in front of the message, so only the end of the first line
      // is compared.
      EXPECT_TRUE(error.substr(0, error.find('\n')).ends_with(c.error)) << error;
    }
  }
  EXPECT_EQ(runner.run("mod.assets.set('QV/A.BIN', 'ok.bin') mod.assets.clear('QV/A.BIN')"), "");
  EXPECT_FALSE(bench.host->asset_override("QV/A.BIN"));
}

TEST(ModFiles, AssetsFolderIsReadAtLoad) {
  ModBench bench;
  fake_disc(bench.config);
  // This mod has a manifest and an assets folder but no main.lua.
  const std::filesystem::path folder = bench.mods_dir() / "art";
  // The path below assets/ is the disc path it replaces. Two bytes against the disc's four: a
  // replacement may be smaller.
  write_file(folder / "assets" / "QV" / "A.BIN", "QZ");
  write_file(folder / "mod.json", ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  const auto bytes = bench.host->asset_override("QV/A.BIN");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "QZ");
  // Begins with Q, so the check of its kind would accept it; it fails because the fake disc has no
  // such path.
  write_file(folder / "assets" / "QV" / "B.BIN", "Q");
  bench.host->frame_passed();
  bench.host->reload_all();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("art").error, "assets/QV/B.BIN is not a file on the disc");
  // One bad asset fails the whole mod at the reload, and the valid replacement of QV/A.BIN goes
  // with it.
  EXPECT_FALSE(bench.host->asset_override("QV/A.BIN"));
}
