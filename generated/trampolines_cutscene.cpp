// generated/trampolines_cutscene.cpp: trampolines of the cutscene player's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/cutscene/cutscene.h"
#include "src/cutscene/cutscene_audio.h"
#include "src/cutscene/cutscene_render.h"
#include "src/cutscene/cutscene_resources.h"
#include "src/cutscene/opening_scenes.h"

// Collects trampolines for the cutscene player from several headers, covering its audio, display,
// lighting, rendering, resource loading and scene runs. The rows are sorted by function name, so
// their order says nothing about call order: the ending's run row, for example, stands above the
// rows that load its resources. cutscene_play and opening_run take the cutscene to show, but the
// scene runs and resource loads take no arguments and return nothing, so what they pass to one
// another has to travel through shared state. Scenes 0, 1 and 3 have both a load row and a run
// row; there is no row for a scene 2.
QV_TRAMPOLINE(void, audio_stop_sequence, (QvAudioStopMode mode), (mode))
QV_TRAMPOLINE(void, cutscene_audio_initialize, (), ())
QV_TRAMPOLINE(void, cutscene_display_initialize, (Cutscene cutscene), (cutscene))
QV_TRAMPOLINE(void, cutscene_lighting_set_active_color_matrix, (QvOpenColorPreset preset), (preset))
QV_TRAMPOLINE(void, cutscene_play, (Cutscene cutscene), (cutscene))
QV_TRAMPOLINE(void, cutscene_render_initialize, (), ())
QV_TRAMPOLINE(void, cutscene_render_map_cell, (std::int32_t x, std::int32_t z, QvCellVisibility visibility),
              (x, z, visibility))
QV_TRAMPOLINE(void, opening_camera_path_compute_segment, (), ())
QV_TRAMPOLINE(void, opening_camera_path_step, (std::int32_t y_offset), (y_offset))
QV_TRAMPOLINE(void, opening_ending_scene_run, (), ())
QV_TRAMPOLINE(void, opening_ending_scroll_run, (), ())
QV_TRAMPOLINE(void, opening_entity_pool_reset, (), ())
QV_TRAMPOLINE(void, opening_fade_in, (), ())
QV_TRAMPOLINE(void, opening_poll_input, (), ())
QV_TRAMPOLINE(void, opening_render_entities, (), ())
QV_TRAMPOLINE(void, opening_render_entities_and_items, (), ())
QV_TRAMPOLINE(void, opening_render_map_cells, (), ())
QV_TRAMPOLINE(void, opening_resources_load_ending, (), ())
QV_TRAMPOLINE(void, opening_resources_load_ending_entities, (), ())
QV_TRAMPOLINE(void, opening_resources_load_ending_sequence, (), ())
QV_TRAMPOLINE(void, opening_resources_load_scene0, (), ())
QV_TRAMPOLINE(void, opening_resources_load_scene1, (), ())
QV_TRAMPOLINE(void, opening_resources_load_scene3, (), ())
QV_TRAMPOLINE(void, opening_run, (Cutscene cutscene), (cutscene))
QV_TRAMPOLINE(void, opening_scene0_run, (), ())
QV_TRAMPOLINE(void, opening_scene1_draw_fade, (std::uint8_t brightness), (brightness))
QV_TRAMPOLINE(void, opening_scene1_run, (), ())
QV_TRAMPOLINE(void, opening_scene3_run, (), ())
QV_TRAMPOLINE(void, render_enqueue_unlit_triangles, (std::uint16_t object, std::int16_t bias), (object, bias))
