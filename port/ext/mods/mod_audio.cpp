// port/ext/mods/mod_audio.cpp: the qv.audio table: the game's effects and music, and the mods' own WAV
// sounds mixed into the game's sound.
#include "port/ext/mods/mod_audio.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/mods/wav.h"
#include "port/ext/mods/mod_audio_mix.h"
#include "src/audio/sound_engine.h"
#include "src/game/session/audio.h"

namespace qv::ext {
namespace {
// Backs the Lua functions that let a mod make sound. Effects and music act directly on the game's
// audio_state and sound bank, while a mod's own sounds live in s_mixer: load reads, decodes and
// stores a file under the calling mod's id, play starts it on a voice and returns a handle, and
// stop and playing take that handle back. The mixer's output leaves through mod_audio_mix_frame,
// one frame per call. Arguments are checked at full Lua integer width before they are narrowed,
// and a refusal is a Lua error, which does not return to the caller.
constexpr std::uint64_t FILE_BYTES_MOST = 67108864;
constexpr lua_Integer HEARD_WITHIN = 15999;  // on each axis from the listener
// A voice handle carries the generation above these bits and the slot below them: slot 3 with
// generation 2 is 2 * 4294967296 + 3 = 8589934595.
constexpr std::uint64_t HANDLE_SLOT_BITS = 32;

ModAudioMixer s_mixer;

// luaL_error does not return, so a caller gets a value within low to high and can cast it to a
// narrower type. Casting first would let 256 through as program 0.
lua_Integer bounded(lua_State* lua, int arg, const char* name, lua_Integer low, lua_Integer high) {
  const lua_Integer value = luaL_checkinteger(lua, arg);
  if (value < low || value > high) luaL_error(lua, "%s %I is not %I to %I", name, value, low, high);
  return value;
}

// Takes three arguments in a row starting at first: 1 for play_effect, 4 for play_effect_at, where
// the position comes before them.
SoundRef check_effect_sound(lua_State* lua, int first) {
  const auto program = static_cast<std::uint8_t>(bounded(lua, first, "program", 0, 127));
  const auto tone = static_cast<std::uint8_t>(bounded(lua, first + 1, "tone", 0, 15));
  const auto note = static_cast<std::uint8_t>(bounded(lua, first + 2, "note", 0, 127));
  return {program, tone, note};
}

// An absent or nil volume means the full 127; 0 is accepted and is not the same as leaving it out.
short effect_volume(lua_State* lua, int arg) {
  if (lua_isnoneornil(lua, arg)) return 127;
  return static_cast<short>(bounded(lua, arg, "volume", 0, 127));
}

std::int32_t position(lua_State* lua, int arg) {
  const lua_Integer value = luaL_checkinteger(lua, arg);
  if (value < INT32_MIN || value > INT32_MAX)
    luaL_error(lua, "position %I is not a 32-bit integer", value);
  return static_cast<std::int32_t>(value);
}

// Callers run this first, so a call made during a fade ends before the sequence is touched.
void refuse_while_fading(lua_State* lua) {
  if (audio_sequence_is_fading())
    luaL_error(lua, "the music is fading out: try again when it has stopped");
}

int play_effect(lua_State* lua) {
  const SoundRef ref = check_effect_sound(lua, 1);
  const short volume = effect_volume(lua, 4);
  // The arguments have been checked by now, so a bad program or tone is an error even while no
  // bank is loaded; a good call then does nothing.
  if (audio_state.bank != nullptr) sound_ref_play(audio_playback(), ref, volume);
  return 0;
}

int play_effect_at(lua_State* lua) {
  const VECTOR at{position(lua, 1), position(lua, 2), position(lua, 3), 0};
  const SoundRef ref = check_effect_sound(lua, 4);
  const short volume = effect_volume(lua, 7);
  const VECTOR& listener = audio_state.listener_position;
  // The difference is taken in 64 bits because two 32-bit positions can lie up to 4294967295
  // apart, which would overflow 32 bits.
  const auto far = [](std::int64_t a, std::int64_t b) { return std::llabs(a - b) > HEARD_WITHIN; };
  // Each axis is tested alone, so the audible region is a box. With the listener at x 1000, a
  // sound at x 16999 is 15999 away and goes on; one at x 17000 is dropped without an error.
  if (far(at.vx, listener.vx) || far(at.vy, listener.vy) || far(at.vz, listener.vz)) return 0;
  if (audio_state.bank != nullptr) audio_play_spatial_default_range(ref, at, volume);
  return 0;
}

int play_music(lua_State* lua) {
  refuse_while_fading(lua);
  const auto index = static_cast<std::uint8_t>(bounded(lua, 1, "music index", 0, 2));
  // The fade, index and bank checks all come before the release below, so a refused call leaves
  // the current music playing.
  if (audio_state.bank == nullptr)
    luaL_error(lua,
               "no sound bank is loaded: music plays on a floor, not on the title or the opening");
  // The active sequence is released before the new one starts; with none active the release is
  // skipped.
  if (audio_state.sequence_active == QV_AUDIO_SEQUENCE_ACTIVE) audio_release_sequence(&audio_state);
  audio_play_map_sequence(index);
  return 0;
}

int stop_music(lua_State* lua) {
  refuse_while_fading(lua);
  // With no sequence active this does nothing and raises no error.
  if (audio_state.sequence_active == QV_AUDIO_SEQUENCE_ACTIVE) audio_release_sequence(&audio_state);
  return 0;
}

int load(lua_State* lua) {
  const char* file = luaL_checkstring(lua, 1);
  const std::optional<std::vector<std::uint8_t>> bytes =
      quenlor::mod_file_bytes(lua, file, FILE_BYTES_MOST);
  if (!bytes)
    luaL_error(lua,
               "cannot read '%s': it is missing, not a file, a link, outside the mod's folder, or "
               "over 64 MB",
               file);
  // The size limit above applies to the file as stored. The budget in add_sound applies to the
  // decoded samples, so a file that passes here can still be refused there.
  std::optional<quenlor::Pcm> pcm = quenlor::wav_decode(*bytes);
  if (!pcm)
    luaL_error(lua,
               "'%s' is not a WAV the game can play: PCM at 8 or 16 bits, 1 or 2 channels, 8000 to "
               "96000 Hz",
               file);
  // The samples are held by shared_ptr, so the mod's store and the voices playing the sound share
  // one copy.
  const std::optional<std::uint32_t> sound = s_mixer.add_sound(
      quenlor::mod_id(lua), std::make_shared<const quenlor::Pcm>(std::move(*pcm)));
  if (!sound) luaL_error(lua, "'%s' would take the mod over its 64 MB of sounds", file);
  lua_pushinteger(lua, *sound);
  return 1;
}

// Reads a field of the options table at argument 2. Both paths that return pop the field, so the
// stack is as it was for the next option. The upper limit is 1.0 for volume and pan alike; only
// the lower one differs.
float option_number(lua_State* lua, const char* name, double low, float fallback) {
  if (lua_getfield(lua, 2, name) == LUA_TNIL) {
    lua_pop(lua, 1);
    return fallback;
  }
  // The type is tested strictly because lua_tonumber would also convert a string such as "0.5".
  if (lua_type(lua, -1) != LUA_TNUMBER) luaL_error(lua, "option %s is not a number", name);
  const double value = lua_tonumber(lua, -1);
  // Written as a negated range so that NaN, which fails both comparisons, is refused along with
  // the infinities.
  if (!(value >= low && value <= 1.0))
    luaL_error(lua, "option %s must be a finite number from %f to %f", name, low, 1.0);
  lua_pop(lua, 1);
  return static_cast<float>(value);
}

int play(lua_State* lua) {
  const lua_Integer sound = luaL_checkinteger(lua, 1);
  ModVoiceOptions options;
  if (!lua_isnoneornil(lua, 2)) {
    luaL_checktype(lua, 2, LUA_TTABLE);
    options.volume = option_number(lua, "volume", 0.0, 1.0f);
    options.pan = option_number(lua, "pan", -1.0, 0.0f);
    if (lua_getfield(lua, 2, "loop") != LUA_TNIL) {
      if (!lua_isboolean(lua, -1)) luaL_error(lua, "option %s is not a boolean", "loop");
      options.loop = lua_toboolean(lua, -1) != 0;
    }
    // Pops the field whether it was nil or a boolean, since lua_getfield pushes a value in both
    // cases.
    lua_pop(lua, 1);
  }
  const std::string_view mod = quenlor::mod_id(lua);
  // The range test comes before the cast: 4294967297 would otherwise narrow to 1 and could name a
  // real sound. Looking the id up under the calling mod keeps one mod from playing another's
  // sounds.
  if (sound < 0 || sound > lua_Integer(UINT32_MAX) ||
      !s_mixer.has_sound(mod, static_cast<std::uint32_t>(sound)))
    luaL_error(lua, "sound %I is not one of this mod's sounds", sound);
  sound_poll();
  const std::optional<ModVoice> voice =
      s_mixer.play(mod, static_cast<std::uint32_t>(sound), options);
  // The sound was found above, so an empty result is the answer for no idle voice, given to the
  // mod as nil and not as an error.
  if (!voice) {
    lua_pushnil(lua);
    return 1;
  }
  // A generation of 2^31 or more makes the Lua integer negative; check_voice casts back to
  // unsigned, so the handle still comes apart correctly.
  lua_pushinteger(lua, static_cast<lua_Integer>(
                           std::uint64_t(voice->generation) << HANDLE_SLOT_BITS | voice->slot));
  return 1;
}

// Splits any integer without judging it: the cast keeps the low 32 bits as the slot, the shift
// gives the generation. The mixer's live_slot then turns down a slot out of range or a generation
// that has passed.
ModVoice check_voice(lua_State* lua) {
  const auto handle = static_cast<std::uint64_t>(luaL_checkinteger(lua, 1));
  return {static_cast<std::uint32_t>(handle),
          static_cast<std::uint32_t>(handle >> HANDLE_SLOT_BITS)};
}

int stop(lua_State* lua) {
  const ModVoice voice = check_voice(lua);
  sound_poll();
  s_mixer.stop(voice);
  return 0;
}

int playing(lua_State* lua) {
  const ModVoice voice = check_voice(lua);
  sound_poll();
  lua_pushboolean(lua, s_mixer.playing(voice));
  return 1;
}
}  // namespace

std::vector<quenlor::ModFunction> mod_audio_functions() {
  // Each row holds the Lua name, the type signature, the help text and the function. The ranges in
  // the texts repeat the checks above and nothing ties them together, so change both.
  return {
      {"play_effect", "fun(program: integer, tone: integer, note: integer, volume?: integer)",
       "Plays a game sound effect, from the sound bank (program 0 to 127, tone 0 to 15, note 0 to "
       "127, volume 0 to "
       "127). Nothing while no bank is loaded.",
       play_effect},
      {"play_effect_at",
       "fun(x: integer, y: integer, z: integer, program: integer, tone: integer, note: integer, "
       "volume?: integer)",
       "As play_effect, placed at a world position: the game's distance and pan from the listener.",
       play_effect_at},
      {"play_music", "fun(index: integer)",
       "Plays the current floor's music, SND<index>.SEQ (index 0 to 2), in place of what plays. A "
       "Lua error while "
       "no sound bank is loaded.",
       play_music},
      {"stop_music", "fun()", "Stops the music that is playing.", stop_music},
      {"load", "fun(file: string): integer",
       "Loads a WAV file from the mod's folder (PCM at 8 or 16 bits, 1 or 2 channels, 8000 to "
       "96000 Hz) and returns "
       "its sound id. A Lua error with the reason if it cannot.",
       load},
      {"play",
       "fun(sound: integer, options?: {volume?: number, pan?: number, loop?: boolean}): integer?",
       "Plays one of the mod's sounds on a voice, and returns the voice; nil when all 16 voices "
       "are busy. volume 0 "
       "to 1, pan -1 (left) to 1 (right), loop. Voices stop while mods are off or the mod is held.",
       play},
      {"stop", "fun(voice: integer)", "Stops a voice. A voice that has ended does nothing.", stop},
      {"playing", "fun(voice: integer): boolean", "Whether a voice is still playing.", playing},
  };
}

ModAudioMixer& mod_audio_mixer() { return s_mixer; }
void mod_audio_forget(std::string_view id) { s_mixer.forget(id); }
bool mod_audio_any_playing() { return s_mixer.any_playing(); }
void mod_audio_stop_all() { s_mixer.stop_all(); }
// Unlike mod_audio_forget, this leaves the mod's sounds loaded, so the ids it holds can be played
// again.
void mod_audio_stop_mod(std::string_view id) { s_mixer.stop_mod(id); }
void mod_audio_mix_frame(float& left, float& right) { s_mixer.mix(left, right); }
}  // namespace qv::ext
