// port/platform/disc/disc_tree.cpp: game-file trees extracted from disc images or prepared from trees.
#include "port/platform/disc/disc_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "libquenlor/src/disc/disc_image.h"
#include "libquenlor/src/printable_text.h"
#include "port/platform/disc/disc_cue.h"
#include "port/platform/disc/disc_import.h"
#include "port/platform/disc/english_patch.h"
#include "port/platform/disc/resource_tree.h"
#include "port/platform/files/file_status.h"

namespace qv {
namespace {
constexpr std::uint64_t MAX_DISC = 0x8000000;
constexpr std::uint64_t MAX_CUE = 65536;

// Setting bit 0x20 folds ASCII case, so ".CUE" passes as ".cue": 'C' is 0x43, and 0x43 | 0x20 is
// 0x63, 'c'. Only the name counts here; `bin_of_cue` judges the contents.
bool is_cue(const std::string& path) {
  if (path.size() < 4) return false;
  const char* tail = path.c_str() + path.size() - 4;
  return tail[0] == '.' && (tail[1] | 0x20) == 'c' && (tail[2] | 0x20) == 'u' &&
         (tail[3] | 0x20) == 'e';
}

// The BIN file a CUE sheet names, beside the sheet; empty, with the reason said, when the sheet
// is unusable.
std::string bin_of_cue(const std::string& cue) {
  const std::string name = quenlor::printable_text(cue);
  std::FILE* opened = nullptr;
  FileStatus status{};
  const RegularOpen open = file_open_regular(cue.c_str(), opened, status);
  if (open != RegularOpen::Opened) {
    const std::string why = open == RegularOpen::NotRegular ? "it is not a regular file"
                            : open == RegularOpen::Missing  ? std::strerror(ENOENT)
                                                            : std::strerror(errno);
    std::fprintf(stderr, "Cannot open %s: %s.\n", name.c_str(), why.c_str());
    return {};
  }
  FileHandle file(opened);
  // Sizes below 1 are caught first, so the cast to unsigned never sees a negative number and the
  // string below holds 1 to 65536 bytes.
  if (status.size < 1 || static_cast<std::uint64_t>(status.size) > MAX_CUE) {
    std::fprintf(stderr,
                 status.size < 1 ? "%s is empty.\n" : "%s is larger than a CUE sheet can be (64 KiB).\n",
                 name.c_str());
    return {};
  }
  std::string text(static_cast<std::size_t>(status.size), '\0');
  // The text must be exactly as long as the size taken at opening. A short read, or a byte still
  // left after it, means the file no longer matches that size, and the sheet is refused below.
  const bool whole = std::fread(text.data(), 1, text.size(), file.get()) == text.size() &&
                     std::fgetc(file.get()) == EOF;
  // errno is saved before `fclose`, which may overwrite it. `release` takes the stream away from
  // the handle, so it is closed just once and the result of closing can be checked.
  const int read_error = std::ferror(file.get()) ? errno : 0;
  const bool closed = std::fclose(file.release()) == 0;
  if (read_error != 0 || !closed) {
    std::fprintf(stderr, "Cannot read %s: %s.\n", name.c_str(),
                 std::strerror(read_error != 0 ? read_error : errno));
    return {};
  }
  char bin[1024];
  // The parser gets a C string, so an embedded NUL would hide the rest of the sheet from it; such
  // a text is refused first.
  if (!whole || text.find('\0') != std::string::npos || !disc_cue_image(text.c_str(), bin)) {
    std::fprintf(stderr, "CUE must describe one MODE2/2352 track with INDEX 01 at 00:00:00.\n");
    return {};
  }
  // The BIN name is joined to the sheet's own folder, whichever separator it uses: "discs/qv.cue"
  // naming "qv.bin" gives "discs/qv.bin". A sheet given without a folder leaves the name relative
  // to the working directory.
  const std::size_t slash = cue.find_last_of("/\\");
  std::string image = slash == std::string::npos ? std::string() : cue.substr(0, slash + 1);
  image += bin;
  if (image.size() > 4095) {
    std::fprintf(stderr, "The path of the BIN file that %s names is too long.\n", name.c_str());
    return {};
  }
  return image;
}
}  // namespace

bool import_image(const std::string& image, Language language, bool any_release, AssetList& list,
                  ResourceTreeWriter* tree) {
  // An empty result from `bin_of_cue` means the reason is already printed, so opening is skipped.
  // The general message further down then names the path the caller gave, not the BIN file.
  const std::string path = is_cue(image) ? bin_of_cue(image) : image;
  std::unique_ptr<quenlor::DiscImage> disc;
  if (!path.empty()) {
    quenlor::DiscImageOpened opened = quenlor::open_disc_image(path, MAX_DISC);
    if (!opened.image) std::fprintf(stderr, "%s\n", opened.error.c_str());
    disc = std::move(opened.image);
  }
  if (!disc) {
    std::fprintf(stderr, "Cannot open disc image: %s\n", quenlor::printable_text(image).c_str());
    return false;
  }
  // The importer lives on the heap because its tables are large: the 4096 file entries of 136
  // bytes take 557,056 bytes alone.
  const auto importer = std::make_unique<DiscImporter>();
  disc_import_start(*importer, disc->size_bytes(), language);
  importer->any_release = any_release;
  if (tree != nullptr) {
    // The lambda captures nothing, so it converts to the plain function pointer `sink` needs; the
    // writer travels through `sink_context` and must outlive the loop below. A false from `add`
    // fails the import.
    importer->sink = [](void* context, const char* path, std::span<const std::uint8_t> data) {
      return static_cast<ResourceTreeWriter*>(context)->add(path, data);
    };
    importer->sink_context = tree;
  }
  std::vector<std::uint8_t> buffer;
  // Each pass serves one request, or one piece of a file request, after which the importer sets up
  // the next. Volume and directory bytes go through `buffer`, while file bytes are read straight
  // into memory the importer owns. Each break follows a failure, which is reported after the loop.
  while (disc_import_waiting(*importer)) {
    if (importer->state == QV_DISC_IMPORT_FILE && importer->request_length > 0) {
      // Files come in pieces that stay in cache while they are checked, copied and hashed.
      std::uint64_t offset = 0;
      const std::span<std::uint8_t> piece = disc_import_piece(*importer, offset);
      // The importer has already failed by itself here, so no second failure is recorded over its
      // own.
      if (piece.empty()) break;
      if (!disc->read(offset, piece)) {
        disc_import_fail(*importer, "Cannot read the selected disc image.");
        break;
      }
      disc_import_piece_read(*importer);
      continue;
    }
    try {
      buffer.resize(importer->request_length);
    } catch (const std::bad_alloc&) {
      disc_import_fail(*importer, "Cannot allocate disc read buffer.");
      break;
    }
    if (!disc->read(importer->request_offset, buffer)) {
      disc_import_fail(*importer, "Cannot read the selected disc image.");
      break;
    }
    disc_import_supply(*importer, buffer);
  }
  if (importer->state != QV_DISC_IMPORT_DONE) {
    if (importer->message[0] != '\0') std::fprintf(stderr, "%s\n", importer->message);  // else said
    return false;
  }
  // The caller's list is replaced only on success; the failure returns above leave it as it was.
  list = std::move(importer->assets);
  return true;
}

bool disc_import_image(const std::string& image, AssetList& list, DiscMatch& match) {
  // The language is only a placeholder, since `any_release` lifts the requirement. No sink is
  // given, so the list keeps the file bytes that `assets_classify` needs.
  if (!import_image(image, Language::Japanese, true, list)) return false;
  match = assets_classify(list);
  return true;
}

bool disc_extract(const std::string& image, const std::string& folder, Language language) {
  AssetList list;
  if (language == Language::Japanese) {
    // The Japanese release is told by the digest taken while the files are read, so each file
    // goes to the new tree as soon as it is in, and none is held in memory.
    ResourceTreeWriter tree(folder);
    // `finish` runs only after a complete import, and gets a list that holds names without data.
    // The other branch keeps the whole set in memory and writes nothing until the import has
    // succeeded.
    if (!import_image(image, language, false, list, &tree) || !tree.finish(list)) return false;
  } else if (!import_image(image, language, false, list) || !resource_tree_write(list, folder)) {
    return false;
  }
  std::printf("Extracted %zu verified %s files to %s\n", list.size(), language_name(language),
              folder.c_str());
  std::fflush(stdout);
  return true;
}

bool disc_verify_directory(const std::string& folder, Language wanted, Language* detected) {
  AssetList list;
  // A folder that cannot be read skips the checks and ends at the same message as a refused set.
  if (resource_tree_read(folder, list)) {
    if (assets_match_language(list, wanted)) {
      if (detected != nullptr) *detected = wanted;
      return true;
    }
    const DiscMatch match = assets_classify(list);
    if (match == DiscMatch::Different) {
      if (detected != nullptr) *detected = wanted;
      return true;
    }
    // This case returns true although the tree is not in the wanted language, so a caller that
    // passes `detected` must go by its value and not by `wanted`.
    if (wanted == Language::English && detected != nullptr && match == DiscMatch::Japanese) {
      *detected = Language::Japanese;
      return true;
    }
  }
  std::fprintf(stderr, "Resource tree does not match supported %s SQXT-09412 files: %s\n",
               language_name(wanted), folder.c_str());
  return false;
}

bool disc_prepare_directory(const std::string& source, const std::string& target, Language language) {
  AssetList list;
  // The whole tree is in memory before anything is written, which is what lets `target` be the
  // same folder as `source`. The language check also comes before the write, so a refused set
  // leaves `target` untouched.
  if (!resource_tree_read(source, list)) {
    std::fprintf(stderr, "Cannot read resource tree: %s\n", source.c_str());
    return false;
  }
  if (const std::optional<std::string> refusal = assets_prepare_language(list, language)) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return false;
  }
  if (!resource_tree_write(list, target)) return false;
  std::printf("Extracted %zu verified %s files to %s\n", list.size(), language_name(language),
              target.c_str());
  std::fflush(stdout);
  return true;
}
}  // namespace qv
