// tests/support/world_builder.h: a complete minimal game world for the real loaders: the common
// files (COM.DAT, STAT.DAT per language, MIX.TIM) and floors with a flat walkable area, walls and a
// step; the pieces are open so tests can break one of them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/chunk_builder.h"
#include "tests/support/game_tree.h"
#include "tests/support/map_object_builder.h"

namespace qvtest {
constexpr std::uint64_t WORLD_GAME_EXE_BYTES = 288768;

// Where the synthetic floors have their features.
constexpr int WORLD_STEP_X = 50, WORLD_STEP_Z = 52;  // a step cell of orientation 1, floor byte 3
constexpr int WORLD_WALL_Z = 60;                    // row 60 is a wall from x 40 to 60
// Map objects: a switch within reach of the start and of the wall ahead of it, a hinged door
// answering to it whose closed edge blocks cells (15, 8) and (16, 8) behind the start, and a
// container holding a medicinal herb.
constexpr int WORLD_SWITCH_X = 31000, WORLD_SWITCH_Z = 2400;
constexpr int WORLD_DOOR_CELL_X = 15, WORLD_DOOR_CELL_Z = 7;
constexpr int WORLD_CONTAINER_CELL_X = 12, WORLD_CONTAINER_CELL_Z = 10;
constexpr std::uint8_t WORLD_DOOR_LINK = 0x85;
// A talking character (id 2, looping in place, model 0) with two dialogue stages of 3 and 2 pages.
constexpr int WORLD_EVENT_X = 20, WORLD_EVENT_Z = 10;
constexpr int WORLD_EVENT_CHARACTER = 2;
constexpr int WORLD_EVENT_STAGES = 2;
constexpr int WORLD_EVENT_PAGES[WORLD_EVENT_STAGES] = {3, 2};
// Its dialogue pages, "TALK/C02/T<floor><stage>02<page>.TIM" under QV: 8-bit pictures of 256 by
// 128 texels where the game shows a dialogue page (page (960, 256), colour table at (0, 501)), a
// panel in the language's colour framed in white, naming the character, floor, stage and page in
// the menu font ("PAGE 2/3") over its top half; the bottom half is the panel's colour alone.
constexpr std::uint16_t WORLD_TALK_ENGLISH_TEXEL = 0x5063;   // blue (r 3, g 3, b 20)
constexpr std::uint16_t WORLD_TALK_JAPANESE_TEXEL = 0x0C74;  // red (r 20, g 3, b 3)
std::string world_talk_name(int floor, int stage, int page);
std::string world_talk_tim(TreeLanguage language, int floor, int stage, int page);
// Floor 1's passage script (the dragon chalice carried at an interaction) copies open floor over
// these walled cells, columns 30 to 32 of rows 20 to 22.
constexpr int WORLD_PASSAGE_X = 30, WORLD_PASSAGE_Z = 20;

// The floor's pictures: map cells textured from one 15-bit page (floor, wall and ceiling squares of
// 32 by 32 texels side by side), so a picture shows each in its own colour.
constexpr std::uint16_t WORLD_FLOOR_TEXEL = 0x02A4;    // green (r 4, g 21, b 0)
constexpr std::uint16_t WORLD_WALL_TEXEL = 0x0118;     // red-brown (r 24, g 8, b 0)
constexpr std::uint16_t WORLD_CEILING_TEXEL = 0x6084;  // blue (r 4, g 4, b 24)
constexpr int WORLD_MAP_TEXTURE_X = 576, WORLD_MAP_TEXTURE_Y = 256;
// Map-cell models: attribute 1 is open floor with its ceiling 3000 above, attribute 2 a wall block.
constexpr std::uint8_t WORLD_FLOOR_ATTRIBUTE = 1, WORLD_WALL_ATTRIBUTE = 2;
// The floor's map-cell models (TMD slot 0): 200 objects, near models 0 to 99 and distant ones
// 100 to 199; model 1 and 101 are wall blocks, the others floor and ceiling squares.
std::string world_map_models();
// The floor's texture file: the common block of `fill` at (640, 0), the map-cell page and the
// floor-item page (8-bit at (896, 0), every texel colour 1 of the table at (0, 489)).
std::string world_floor_tim(std::uint16_t fill);
constexpr std::uint16_t WORLD_FLOOR_ITEM_TEXEL = 0x131F;  // gold (r 31, g 24, b 4)
constexpr std::uint16_t WORLD_HUD_GAUGE_TEXEL = 0x7C1F;    // magenta (r 31, g 0, b 31)
constexpr std::uint16_t WORLD_HUD_COMPASS_TEXEL = 0x03FF;  // yellow (r 31, g 31, b 0)
// Untextured models in colours of their own (before lighting): the door, the container, the other
// objects, the creature and the talking character, each a box standing on its point.
constexpr std::uint32_t WORLD_DOOR_COLOUR = 0x00C040C0;       // purple (r, g, b in the low bytes)
constexpr std::uint32_t WORLD_CONTAINER_COLOUR = 0x00206090;  // brown
constexpr std::uint32_t WORLD_OBJECT_COLOUR = 0x00A0A0A0;     // grey
constexpr std::uint32_t WORLD_CREATURE_COLOUR = 0x0010C0F0;   // orange
constexpr std::uint32_t WORLD_CHARACTER_COLOUR = 0x00F0F040;  // cyan
constexpr std::uint32_t WORLD_EFFECT_COLOUR = 0x00FFFFFF;     // white
// A creature that stands still and never attacks, in view of the start: definition 0, cell (17, 6).
constexpr int WORLD_CREATURE_CELL_X = 17, WORLD_CREATURE_CELL_Z = 6;
// An item lying on the floor, drawn as a sprite with its light, at cell (14, 4).
constexpr int WORLD_FLOOR_ITEM_CELL_X = 14, WORLD_FLOOR_ITEM_CELL_Z = 4;
// The object models (TMD slot 1): one per object id 0 to 254.
std::string world_object_models();
// A box of untextured faces from (-half, -height, -half) to (half, 0, half), every face outward.
std::string world_box_model(std::int16_t half, std::int16_t height, std::uint32_t colour);

// The seven chunks of "COM/COM.DAT": common model, cell windows, weapons, armour, magic, map-object
// definitions and the level growth table, each of its least valid size.
std::vector<Chunk> world_com_dat_chunks();
// A valid "COM/STAT.DAT" (5708 bytes): its sprites are the menu pictures of
// tests/support/menu_font.h, its windows, item names and spell names the texts below in the
// language's glyph codes.
std::string world_stat_dat(TreeLanguage language);
// Where the windows' titles and first rows stand; rows follow MENU_WINDOW_ROW_PITCH apart.
constexpr std::uint16_t WORLD_MENU_TITLE_X = 24, WORLD_MENU_TITLE_Y = 6;
constexpr std::uint16_t WORLD_MENU_FIRST_ROW_Y = 26;
// The text of a window's row in the file (row -1: its title): in English the window's word and the
// row's letter ("SAVE C"), in Japanese "マド", the window's number and the row's kana.
std::u32string world_menu_text(TreeLanguage language, int window, int row);
// Item and spell names: "ITEM 1" to "ITEM 80" and "MAGIC 1" to "MAGIC 9", in Japanese "ドウグ"
// and "マホウ" with the number.
std::u32string world_item_name(TreeLanguage language, int item);
std::u32string world_magic_name(TreeLanguage language, int magic);
// A TIM file of one 15-bit block (64 by 16 at x 512 for the common file, 640 for floors) of `fill`.
std::string world_mix_tim(std::uint16_t x, std::uint16_t fill);
// "COM/MIX.TIM": a block of white (English) or red (Japanese) at (512, 0), then the menu pictures.
std::string world_common_tim(TreeLanguage language);
// The floor's five 100 by 100 grids in file order: attribute, height, orientation, flags, kinds.
std::string world_map_grids();
// The floors' map objects, in slot order: the switch, the door and the container.
std::vector<ObjectPlacement> world_object_placements();
// The talking-character placements (24 bytes each) and the end marker.
std::string world_event_placements();
// The chunks of "MIXA.DAT" after the two sound-bank chunks: grids, items, objects, actors,
// creature definitions, events.
std::vector<Chunk> world_mixa_chunks();
std::string world_mixa_dat();
// "MIXA.DAT" with other grids in place of the open floor's.
std::string world_mixa_dat(const std::string& grids);
// A floor of walls but for an L-shaped corridor from the new game's start: rows 2 to 4 from column 15
// to column 25, then columns 23 to 25 down to row 11, whose cell (25, 11) is a warp cell (floor 1's
// warp to floor 3, and floor 3's back).
constexpr int WORLD_WARP_X = 25, WORLD_WARP_Z = 11;
std::string world_warp_corridor_grids();
// "MIXB.DAT": the object models, the map-cell models and the three model archives: the talking
// character (bank 10), the effects (bank 30) and the creature (bank 0).
std::vector<Chunk> world_mixb_chunks();

// Writes GAME.EXE (of the disc's size and language marker), the pause screen E3., QV/COM/COM.DAT,
// STAT.DAT and MIX.TIM, the cutscene files of QV/B0, the item models of ids 0 to 79 (QV/ITEM1/I001.TMD
// to QV/ITEM3/I080.TMD), and for each floor 0 to floors - 1 QV/B<f>/MIX.TIM, MIXA.DAT and MIXB.DAT,
// plus the floor music; with floor 5, its variants' model files CHR1.MIM to CHR3.MIM; and the
// talking character's dialogue pages of every stage on the floors with a one-digit number.
void make_world_tree(const std::filesystem::path& folder, TreeLanguage language, int floors = 2);
// Rewrites floor 1 of the tree at `tree` with one save point (object 140) a cell and a half ahead
// of the new game's start; with `sword_cutting`, weapon 1 cuts that much.
void write_save_point_floor(const std::filesystem::path& tree, std::uint16_t sword_cutting = 0);
// Rewrites floor `floor` (1 to 5) of the tree at `tree` with `containers` more item containers,
// each holding a medicinal herb, after the floors' map objects: in slots 3 on, one a cell along row
// 80 from column 10.
void write_containers_floor(const std::filesystem::path& tree, int floor, int containers);
// Rewrites floor 1 of the tree at `tree` with its talking character keeping the first shop (stock
// bank 1) in place of talking.
void write_shop_floor(const std::filesystem::path& tree);
// The disc layout (QV_TEST_DISC_DATA's format) under which the program takes a world tree as a
// modified release: GAME.EXE is its one row and the digests are unknown.
std::string world_disc_data();
}  // namespace qvtest
