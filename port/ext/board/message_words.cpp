// port/ext/board/message_words.cpp: the board's messages: 16 templates with up to two blanks filled from
// a fixed vocabulary or the game's item names, their 5-byte form, their checks and their text
// pieces.
#include "port/ext/board/message_words.h"

#include <algorithm>
#include <string>

namespace qv::ext {
namespace {
// Holds the fixed tables a message is built from and converts messages between ids, bytes and text
// pieces. A template's position here is its id and a fixed word's position is its value, and those
// numbers are what message_encode() writes, so reordering or inserting entries changes what
// existing bytes mean. Each blank count must equal the number of ___ marks in both languages,
// because decoding trusts the count while message_pieces() searches for the marks. Item words
// carry an item id instead of text, and named_item() decides which ids are allowed.
const MessageTemplate s_templates[MESSAGE_TEMPLATE_COUNT] = {
    {"___ AHEAD", "このさき ___", 1},
    {"BEWARE OF ___", "___ に ようじんせよ", 1},
    {"TRY ___", "___ が よい", 1},
    {"HIDDEN ___ HERE", "ここに かくされた ___", 1},
    {"___ NEEDED", "___ が ひつよう", 1},
    {"DO NOT TRUST ___", "___ は しんじるな", 1},
    {"___ LIES BEYOND", "このむこうに ___", 1},
    {"WEAK TO ___", "___ に よわい", 1},
    {"___ IS DANGEROUS", "___ は きけん", 1},
    {"GO ___", "___ へ すすめ", 1},
    {"NO ___ HERE", "ここに ___ は ない", 1},
    {"SEARCH ___", "___ も しらべろ", 1},
    {"___ AND ___", "___ と ___", 2},
    {"IF ___ THEN ___", "___ なら ___", 2},
    {"TURN BACK", "ひきかえせ", 0},
    {"SAFE HERE", "ここは あんぜん", 0},
};

// One vocabulary entry; `kind` indexes the word lists directly, so it must stay below
// MESSAGE_KIND_COUNT.
struct FixedWord {
  std::uint8_t kind;
  const char* english;
  const char* japanese;
};

// Too many entries fail to compile, but too few would leave null texts at the end, so
// MESSAGE_FIXED_WORD_COUNT must change together with this table.
const FixedWord s_fixed_words[MESSAGE_FIXED_WORD_COUNT] = {
    {0, "LEFT", "ひだり"},
    {0, "RIGHT", "みぎ"},
    {0, "BEHIND", "うしろ"},
    {0, "ABOVE", "うえ"},
    {0, "BELOW", "した"},
    {0, "AHEAD", "まえ"},
    {0, "NORTH", "きた"},
    {0, "SOUTH", "みなみ"},
    {0, "EAST", "ひがし"},
    {0, "WEST", "にし"},
    {1, "HIDDEN WALL", "かくしかべ"},
    {1, "HIDDEN DOOR", "かくしとびら"},
    {1, "DOOR", "とびら"},
    {1, "KEY", "かぎ"},
    {1, "PIT", "おとしあな"},
    {1, "TRAP", "わな"},
    {1, "LEVER", "レバー"},
    {1, "STAIRS", "かいだん"},
    {1, "WATER", "みず"},
    {1, "LAVA", "ようがん"},
    {1, "POISON SWAMP", "どくのぬま"},
    {1, "SHORTCUT", "ちかみち"},
    {1, "DEAD END", "いきどまり"},
    {1, "CHEST", "たからばこ"},
    {1, "SPRING", "いずみ"},
    {1, "EXIT", "でぐち"},
    {1, "LADDER", "はしご"},
    {1, "WALL", "かべ"},
    {2, "CHARGED ATTACK", "ためこうげき"},
    {2, "MAGIC", "まほう"},
    {2, "RUNNING AWAY", "にげること"},
    {2, "PATIENCE", "がまん"},
    {2, "SEARCHING", "たんさく"},
    {2, "RESTING", "やすむこと"},
    {2, "FIGHTING", "たたかい"},
    {2, "SNEAKING", "しのびあし"},
    {2, "CLOSING IN", "ちかづくこと"},
    {3, "SKELETON", "がいこつ"},
    {3, "SLIME", "スライム"},
    {3, "GHOST", "ゆうれい"},
    {3, "DRAGON", "ドラゴン"},
    {3, "BAT", "こうもり"},
    {3, "ZOMBIE", "ゾンビ"},
    {3, "KNIGHT", "きし"},
    {3, "MONSTER", "まもの"},
    {3, "STRONG FOE", "つよいてき"},
    {3, "MANY FOES", "たくさんのてき"},
    {3, "AMBUSH", "まちぶせ"},
    {4, "MERCHANT", "あきんど"},
    {4, "FRIEND", "なかま"},
    {4, "LIAR", "うそつき"},
    {4, "VILLAGER", "むらびと"},
    {4, "WIZARD", "まほうつかい"},
    {4, "YOU", "あなた"},
    {4, "ME", "わたし"},
    {5, "POISON", "どく"},
    {5, "CURSE", "のろい"},
    {5, "DARKNESS", "やみ"},
    {5, "SLOWNESS", "どんそく"},
    {5, "DEATH", "し"},
    {5, "HEALING", "かいふく"},
    {5, "DANGER", "きけん"},
    {5, "SAFETY", "あんぜん"},
    {5, "TREASURE", "たから"},
    {5, "GOLD", "ゴールド"},
    {5, "LIGHT", "ひかり"},
    {5, "SECRET", "ひみつ"},
    {5, "LIES", "うそ"},
    {5, "HOPE", "きぼう"},
    {5, "DESPAIR", "ぜつぼう"},
    {5, "LIFE", "いのち"},
};

// Indexed by kind, in the order of MessageWordKind, with English first.
const char* const s_kind_names[MESSAGE_KIND_COUNT][2] = {
    {"DIRECTION", "ほうこう"}, {"FEATURE", "しかけ"},   {"ACTION", "うごき"}, {"ENEMY", "てき"},
    {"PERSON", "ひと"},        {"CONDITION", "ようす"}, {"ITEM", "どうぐ"},
};

// Sorted ascending: the binary search of a word's item relies on it.
constexpr std::uint8_t s_named_items[] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24,
    26, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
    50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 67, 68, 69, 70, 73, 74, 75, 76,
};
// Each element is one byte, so this checks the number of items; it does not check their order.
static_assert(sizeof(s_named_items) == 69);

struct WordLists {
  std::vector<MessageWord> kinds[MESSAGE_KIND_COUNT];
};

// Sorts the words by kind. Both tables are walked in ascending order, which is what gives each
// list its value order.
WordLists build_word_lists() {
  WordLists lists;
  for (std::size_t i = 0; i < MESSAGE_FIXED_WORD_COUNT; ++i) {
    lists.kinds[s_fixed_words[i].kind].push_back(
        {static_cast<std::uint16_t>(i), s_fixed_words[i].kind});
  }
  for (std::uint8_t item : s_named_items) {
    // Item 5 becomes word 0x1005, well above the fixed words, so the two ranges cannot meet.
    lists.kinds[MESSAGE_KIND_ITEM].push_back(
        {static_cast<std::uint16_t>(MESSAGE_ITEM_WORD + item), MESSAGE_KIND_ITEM});
  }
  return lists;
}

bool named_item(std::uint16_t word) {
  // The high byte must match before the low byte is searched; otherwise MESSAGE_NO_WORD, 0xFFFF,
  // would be looked up as item 255. Word 0x100C passes this test but fails the search, as item 12
  // is not in the table.
  if ((word >> 8) != (MESSAGE_ITEM_WORD >> 8)) return false;
  return std::binary_search(std::begin(s_named_items), std::end(s_named_items),
                            static_cast<std::uint8_t>(word & 0xFF));
}

bool word_valid(std::uint16_t word) { return word < MESSAGE_FIXED_WORD_COUNT || named_item(word); }

const char* in_language(const char* english, const char* japanese, Language language) {
  return language == Language::English ? english : japanese;
}
}  // namespace

std::span<const MessageTemplate> message_templates() { return s_templates; }

std::span<const MessageWord> message_words(std::uint8_t kind) {
  // A function-local static is built on the first call, and C++ guarantees that only one thread
  // does so. It is never changed afterwards, so the returned spans stay valid while the program
  // runs.
  static const WordLists lists = build_word_lists();
  if (kind >= MESSAGE_KIND_COUNT) return {};
  return lists.kinds[kind];
}

const char* message_kind_name(std::uint8_t kind, Language language) {
  if (kind >= MESSAGE_KIND_COUNT) return "";
  return in_language(s_kind_names[kind][0], s_kind_names[kind][1], language);
}

// Writes each word low byte first, whatever the machine's byte order. Template 0 with word 0x1005
// and no second word gives 00 05 10 FF FF. Nothing is checked here; message_decode() does the
// checking.
std::array<std::uint8_t, MESSAGE_BYTES> message_encode(const Message& message) {
  return {message.template_id, static_cast<std::uint8_t>(message.word1 & 0xFF),
          static_cast<std::uint8_t>(message.word1 >> 8),
          static_cast<std::uint8_t>(message.word2 & 0xFF),
          static_cast<std::uint8_t>(message.word2 >> 8)};
}

std::optional<Message> message_decode(std::span<const std::uint8_t> bytes) {
  // The size is tested first, so an empty span is refused before bytes[0] is read, and the
  // template id is checked before it indexes the table.
  if (bytes.size() != MESSAGE_BYTES || bytes[0] >= MESSAGE_TEMPLATE_COUNT) return std::nullopt;
  Message message;
  message.template_id = bytes[0];
  message.word1 = static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8);
  message.word2 = static_cast<std::uint16_t>(bytes[3] | bytes[4] << 8);
  const std::uint8_t blanks = s_templates[message.template_id].blanks;
  const std::uint16_t words[2] = {message.word1, message.word2};
  for (std::uint8_t i = 0; i < 2; ++i) {
    const bool wanted = i < blanks;
    const bool present = words[i] != MESSAGE_NO_WORD;
    // Refuses a missing word and a surplus one alike: template 14 has no blanks, so a word in
    // either place fails, and template 12 needs both.
    if (wanted != present || (present && !word_valid(words[i]))) return std::nullopt;
  }
  return message;
}

MessagePiece message_word_piece(std::uint16_t word, Language language) {
  // The text stays empty and the item id travels in the second field, so the name can be looked up
  // when the piece is drawn.
  if (named_item(word)) return {"", static_cast<std::uint8_t>(word & 0xFF)};
  if (word < MESSAGE_FIXED_WORD_COUNT) {
    return {in_language(s_fixed_words[word].english, s_fixed_words[word].japanese, language), 255};
  }
  // An unknown word, MESSAGE_NO_WORD included, gives a piece with neither text nor item.
  return {"", 255};
}

// Splits the template's text at its blanks and puts each word's piece between the parts. BEWARE OF
// ___ with word 19 gives "BEWARE OF " and "LAVA". An unknown template gives no pieces at all.
std::vector<MessagePiece> message_pieces(const Message& message, Language language,
                                         bool blanks_shown) {
  std::vector<MessagePiece> pieces;
  if (message.template_id >= MESSAGE_TEMPLATE_COUNT) return pieces;
  const MessageTemplate& t = s_templates[message.template_id];
  const std::string_view text = in_language(t.english, t.japanese, language);
  const std::uint16_t words[2] = {message.word1, message.word2};
  std::size_t at = 0;
  for (int blank = 0; blank < 2; ++blank) {
    // The marks are filled from left to right in either language, so word1 takes the first mark
    // even where the sentence order differs.
    const std::size_t found = text.find("___", at);
    if (found == std::string_view::npos) break;
    // Skipped when a blank starts the text or directly follows another, so no empty text piece is
    // added.
    if (found > at) pieces.push_back({std::string(text.substr(at, found - at)), 255});
    if (blanks_shown && words[blank] == MESSAGE_NO_WORD) {
      pieces.push_back({"___", 255});
    } else {
      pieces.push_back(message_word_piece(words[blank], language));
    }
    // Steps over the three underscores, so the next search starts behind this blank.
    at = found + 3;
  }
  // Adds what follows the last blank, or the whole text when the template has none.
  if (at < text.size()) pieces.push_back({std::string(text.substr(at)), 255});
  return pieces;
}
}  // namespace qv::ext
