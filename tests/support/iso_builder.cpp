// tests/support/iso_builder.cpp: synthetic ISO 9660 disc images (2048-byte and raw 2352-byte
// sectors), CUE sheets, and the layout rows of the files on them.
#include "tests/support/iso_builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace qvtest {
namespace {
// Lays out a file tree as an ISO 9660 volume in memory and can wrap it in raw sectors. build_iso
// turns paths into nodes, sizes the directories, hands out blocks, and only then writes
// descriptors, directories and file data, because directory records hold the block numbers and
// sizes of what they list. directory_bytes therefore runs twice, once for its length and once for
// its content. raw_sectors and raw_offset must agree that user data starts at byte 24 of a
// 2352-byte sector.
constexpr std::uint32_t BLOCK = 2048;

// One file or directory. The map keeps children in byte order of their names, which fixes the
// order of records and blocks. block and size are 0 until build_iso assigns them; size is whole
// blocks for a directory but the exact byte count for a file.
struct Node {
  std::string name;
  bool directory = false;
  std::string data;
  std::map<std::string, std::unique_ptr<Node>> children;
  std::uint32_t block = 0;
  std::uint32_t size = 0;
};

// Stores a field in both byte orders, little-endian first: 0x01020304 becomes 04 03 02 01 01 02 03
// 04.
void both32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<char>(value >> (8 * i));
    out[at + 7 - i] = static_cast<char>(value >> (8 * i));
  }
}
// The 16-bit form of both32: 2048 (0x0800) becomes 00 08 08 00.
void both16(std::string& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<char>(value);
  out[at + 1] = static_cast<char>(value >> 8);
  out[at + 2] = static_cast<char>(value >> 8);
  out[at + 3] = static_cast<char>(value);
}

std::string record(const std::string& identifier, std::uint32_t block, std::uint32_t size,
                   bool directory) {
  // Records have an even length: a 7-byte identifier gives 40, an 8-byte one 41 plus a pad byte.
  // The length is stored in one byte, so an identifier can have at most 221 bytes.
  const std::size_t length = 33 + identifier.size() + (identifier.size() % 2 == 0 ? 1 : 0);
  std::string r(length, '\0');
  r[0] = static_cast<char>(length);
  both32(r, 2, block);
  both32(r, 10, size);
  r[25] = directory ? 0x02 : 0x00;
  both16(r, 28, 1);
  r[32] = static_cast<char>(identifier.size());
  std::memcpy(&r[33], identifier.data(), identifier.size());
  return r;
}

// A file identifier always holds a dot, even without an extension ("E0.").
std::string file_identifier(const std::string& name) {
  return name.find('.') == std::string::npos ? name + "." : name;
}

// The records of a directory packed into 2048-byte blocks without crossing a boundary.
std::string directory_bytes(const Node& dir, const Node& parent, const IsoOptions& options,
                            std::uint32_t root_block, bool is_root) {
  std::vector<std::string> records;
  // The directory itself and its parent come first, under the one-byte identifiers 0 and 1.
  records.push_back(record(std::string(1, '\0'), dir.block, dir.size, true));
  records.push_back(record(std::string(1, '\1'), parent.block, parent.size, true));
  for (const auto& [name, child] : dir.children) {
    records.push_back(child->directory
                          ? record(name + options.directory_version, child->block, child->size, true)
                          : record(file_identifier(name) + options.file_version, child->block, child->size, false));
  }
  // The extra entry leads back to the root's own block, so a reader that follows directories
  // without remembering where it has been would never finish.
  if (is_root && !options.loop_name.empty()) {
    records.push_back(record(options.loop_name, root_block, dir.size, true));
  }
  std::string out;
  for (const std::string& r : records) {
    // With 2030 bytes used, a 34-byte record would end at 2064, so zeros fill the block to 2048
    // first. An exactly full block has remainder 0 and gets no filling.
    if (out.size() % BLOCK + r.size() > BLOCK) out.resize((out.size() / BLOCK + 1) * BLOCK, '\0');
    out += r;
  }
  return out;
}

// Rounds up: 0 bytes need no block, 2048 need one, 2049 need two.
std::uint32_t blocks_of(std::size_t bytes) {
  return static_cast<std::uint32_t>((bytes + BLOCK - 1) / BLOCK);
}

// Lists a directory before those inside it, so the root comes first and gets the first directory
// block.
void collect_dirs(Node& node, std::vector<Node*>& dirs) {
  dirs.push_back(&node);
  for (auto& [name, child] : node.children) {
    if (child->directory) collect_dirs(*child, dirs);
  }
}

// The node pointers stay valid because each child is held by a unique_ptr in the tree.
void collect_files(Node& node, const std::string& prefix, std::vector<std::pair<std::string, Node*>>& out) {
  for (auto& [name, child] : node.children) {
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    if (child->directory) {
      collect_files(*child, path, out);
    } else {
      out.emplace_back(path, child.get());
    }
  }
}

// Upper-cases the path and gives the last part a dot if it has none; folders get no dot. "qv/e0"
// becomes "QV/E0.".
std::string canonical(std::string path) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos && part.find('.') == std::string::npos) part += '.';
    for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out += part;
    if (end == std::string::npos) return out;
    out += '/';
    start = end + 1;
  }
}

// Packs two decimal digits into one byte, so 59 becomes 0x59; the value must lie in 0 to 99.
std::uint8_t bcd(int value) { return static_cast<std::uint8_t>((value / 10) * 16 + value % 10); }
}  // namespace

IsoImage build_iso(const std::vector<IsoFile>& files, const IsoOptions& options) {
  Node root;
  root.directory = true;
  for (const IsoFile& file : files) {
    Node* at = &root;
    std::size_t start = 0;
    while (true) {
      const std::size_t end = file.path.find('/', start);
      const std::string part = file.path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Paths that share a folder meet in the same node here, and a path given twice keeps the
      // later data.
      std::unique_ptr<Node>& child = at->children[part];
      if (!child) child = std::make_unique<Node>();
      child->name = part;
      if (end == std::string::npos) {
        child->data = file.data;
        break;
      }
      child->directory = true;
      at = child.get();
      start = end + 1;
    }
  }
  // Directory sizes first (they do not depend on blocks), then blocks: directories from 18 on,
  // then the files.
  std::vector<Node*> dirs;
  collect_dirs(root, dirs);
  for (Node* dir : dirs) {
    dir->size = blocks_of(directory_bytes(*dir, *dir, options, 0, dir == &root).size()) * BLOCK;
  }
  // Blocks 16 and 17 hold the volume descriptor and the terminator written below.
  std::uint32_t next = 18;
  for (Node* dir : dirs) {
    dir->block = next;
    next += dir->size / BLOCK;
  }
  std::vector<std::pair<std::string, Node*>> file_nodes;
  collect_files(root, "", file_nodes);
  for (auto& [path, node] : file_nodes) {
    node->block = next;
    node->size = static_cast<std::uint32_t>(node->data.size());
    // An empty file still takes a block, so no two files start at the same one.
    next += std::max<std::uint32_t>(1, blocks_of(node->data.size()));
  }
  const std::uint32_t total = std::max(next, options.minimum_blocks);

  IsoImage image;
  image.cooked.assign(static_cast<std::size_t>(total) * BLOCK, '\0');
  std::string& d = image.cooked;
  std::size_t pvd = 16 * BLOCK;
  d[pvd] = 1;
  std::memcpy(&d[pvd + 1], "CD001", 5);
  d[pvd + 6] = 1;
  std::fill(d.begin() + pvd + 8, d.begin() + pvd + 40, ' ');
  // The filling comes first and the name is copied over it; a name beyond 32 bytes is cut off.
  std::fill(d.begin() + pvd + 40, d.begin() + pvd + 72, options.volume_pad);
  std::memcpy(&d[pvd + 40], options.volume_id.data(), std::min<std::size_t>(32, options.volume_id.size()));
  both32(d, pvd + 80, total);
  both16(d, pvd + 120, 1);
  both16(d, pvd + 124, 1);
  both16(d, pvd + 128, BLOCK);
  const std::string root_record = record(std::string(1, '\0'), root.block, root.size, true);
  // 33 fixed bytes and the one-byte identifier make exactly 34.
  std::memcpy(&d[pvd + 156], root_record.data(), 34);
  std::size_t terminator = 17 * BLOCK;
  d[terminator] = static_cast<char>(255);
  std::memcpy(&d[terminator + 1], "CD001", 5);
  d[terminator + 6] = 1;

  std::map<const Node*, const Node*> parents;
  // The root has no parent, so its parent entry points to itself.
  parents[&root] = &root;
  for (Node* dir : dirs) {
    for (auto& [name, child] : dir->children) parents[child.get()] = dir;
  }
  for (Node* dir : dirs) {
    // The names are those of the sizing pass, so the bytes fit the blocks set aside there.
    const std::string bytes = directory_bytes(*dir, *parents[dir], options, root.block, dir == &root);
    std::memcpy(&d[static_cast<std::size_t>(dir->block) * BLOCK], bytes.data(), bytes.size());
  }
  for (auto& [path, node] : file_nodes) {
    std::memcpy(&d[static_cast<std::size_t>(node->block) * BLOCK], node->data.data(), node->data.size());
    image.files.push_back(IsoExtent{canonical(path), node->block, node->size});
  }
  // Tree order is not byte order of the full paths: the walk visits folder "A" before "A.TXT", yet
  // "A.TXT" sorts before "A/X.DAT" because a dot is below a slash.
  std::sort(image.files.begin(), image.files.end(),
            [](const IsoExtent& a, const IsoExtent& b) { return a.name < b.name; });
  return image;
}

std::string raw_sectors(const std::string& cooked,
                        const std::vector<std::pair<std::uint32_t, RawSector>>& odd) {
  const std::size_t count = cooked.size() / BLOCK;
  std::string raw(count * 2352, '\0');
  for (std::size_t s = 0; s < count; ++s) {
    char* r = &raw[s * 2352];
    r[0] = 0;
    std::memset(r + 1, 0xFF, 10);
    r[11] = 0;
    // Disc addresses start two seconds in, at 75 sectors a second: sector 0 has address 150, which
    // is 00:02:00.
    const int address = static_cast<int>(s) + 150;
    r[12] = static_cast<char>(bcd(address / 4500));
    r[13] = static_cast<char>(bcd(address / 75 % 60));
    r[14] = static_cast<char>(bcd(address % 75));
    RawSector kind = RawSector::Form1;
    for (const auto& [sector, k] : odd) {
      // If a sector is listed more than once, the last entry counts.
      if (sector == s) kind = k;
    }
    r[15] = kind == RawSector::Mode1 ? 1 : 2;
    const char submode = kind == RawSector::Form2 ? 0x28 : 0x08;
    // The subheader is stored twice, in bytes 16 to 19 and 20 to 23, so both copies get the
    // submode.
    r[18] = submode;
    r[22] = submode;
    std::memcpy(r + 24, &cooked[s * BLOCK], BLOCK);
  }
  return raw;
}

std::uint64_t raw_offset(std::uint32_t block, std::uint64_t at) {
  // Byte 3000 of a file at block 20 lies in block 21 at 952, so the result is 21 * 2352 + 24 + 952
  // = 50368.
  return (block + at / BLOCK) * 2352ull + 24 + at % BLOCK;
}

std::string cue_sheet(const std::string& bin_name) {
  return "FILE \"" + bin_name + "\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
}

std::vector<IsoFile> sample_disc_files(int count) {
  std::vector<IsoFile> files;
  const char* const fixed[] = {"GAME.EXE", "E0", "COPY.TXT", "QV/COM/COM.DAT", "QV/TALK/T1/A.DAT"};
  for (int i = 0; i < count; ++i) {
    std::string path = i < 5 ? fixed[i] : "QV/B" + std::to_string(i % 3) + "/F" + std::to_string(i) + ".DAT";
    // Sizes grow with the index, so the files cover both one block and several: file 0 has 100
    // bytes, file 2 has 2126.
    std::string data(100 + i * 1013, '\0');
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>((k * 7 + i * 31) & 0xFF);
    files.push_back(IsoFile{path, data});
  }
  return files;
}
}  // namespace qvtest
