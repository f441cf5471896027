// src/game/menus/menu_play_panels.h: the panels drawn over play in the menu's style: the pickup feed, the
// message reading and its keys, the pickup preview and the menu of an extra item.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "port/ext/board/messages.h"
#include "src/game/map/object_id.h"
#include "src/game/menus/menu_text.h"

void menu_draw_pickup_feed();  // trampoline
void qv_game_menu_draw_pickup_feed();
void menu_draw_message_reading();  // trampoline
void qv_game_menu_draw_message_reading();
// The panel of a message being read: its frame, wrapped lines, rating line and choices.
void menu_draw_reading_panel(const qv::MessageReading& reading, qv::Language language);
// Hands the pad to the open message box for one update.
void menu_message_box_input(std::uint32_t input, std::uint32_t previous);  // trampoline
void qv_game_menu_message_box_input(std::uint32_t input, std::uint32_t previous);
// Draws into the caller's menu frame.
void menu_draw_pickup_preview(QvObjectId item);  // trampoline
void qv_game_menu_draw_pickup_preview(QvObjectId item);
// Runs the open extra-item menu until a press closes it; that press's answer.
std::uint8_t menu_item_menu();
// Appends the name glyphs of an item below 80.
void menu_append_item_name(std::vector<MenuTextGlyph>& glyphs, std::uint8_t item);
std::vector<MenuTextGlyph> menu_item_menu_spell(std::span<const qv::MessageTextPiece> pieces,
                                                qv::Language language);
