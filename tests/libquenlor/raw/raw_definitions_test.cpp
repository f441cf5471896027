// tests/libquenlor/raw/raw_definitions_test.cpp: the raw layers' annotation texts: type texts and
// descriptions, and the qv.raw, qv.call and qv.hook sections of a small fixture layer.
#include "libquenlor/src/raw/raw_definitions.h"

#include <gtest/gtest.h>

#include "tests/support/raw_fixture.h"

namespace {
using quenlor::RawKind;
using quenlor::RawType;

// The C type name "unsigned" is a filler: an integer's text is "integer" whatever its name, and
// only the range reaches the description.
RawType integer(std::int64_t min, std::int64_t max) {
  return {RawKind::integer, "unsigned", min, max};
}

TEST(RawDefinitions, TypeTextsAndDescriptions) {
  const RawType byte = integer(0, 255);
  const RawType boolean{RawKind::boolean, "bool"};
  // The 12 is the size of the buffer in bytes. One is kept for the terminator, so the description
  // promises at most 11, and a buffer of one byte leaves 0.
  const RawType text12{RawKind::string, "char", 0, 0, {}, {}, nullptr, 12};
  const RawType text1{RawKind::string, "char", 0, 0, {}, {}, nullptr, 1};
  // Array types refer to their element type by pointer, so text12, byte and bytes4 must stay alive
  // for as long as the arrays built on them are used.
  const RawType strings{RawKind::array, "", 0, 0, {}, {}, &text12, 3};
  const RawType bytes4{RawKind::array, "", 0, 0, {}, {}, &byte, 4};
  const RawType nested{RawKind::array, "", 0, 0, {}, {}, &bytes4, 3};
  const RawType empty{RawKind::array, "", 0, 0, {}, {}, &byte, 0};
  const RawType mode{RawKind::enumeration, "Mode", 0, 255};
  // A kind cast from a plain number takes the fallback: the text "any" and no description, rather
  // than a failure.
  const RawType odd{static_cast<RawKind>(9), "odd"};
  quenlor::RawLimits none, wide, noted;
  wide.has_range = true;
  wide.range = {-1000, 1000};
  noted.has_range = true;
  // Deliberately reaches past a byte. Each bound is narrowed on its own, so with 0 to 255 the
  // lower one becomes 300 and the upper one stays 255. The result is an empty range, printed as it
  // is.
  noted.range = {300, 400};
  noted.read_only = "the game owns it";
  noted.note = "A note.";
  struct Case {
    const RawType* type;
    const quenlor::RawLimits* limits;
    const char* text;
    const char* description;
  };
  // An enumeration shows a range only when the limits bring one: -1000 to 1000 is then narrowed to
  // 0 to 255, while no limits gives no description even though the type has bounds. For a nested
  // array only the outer count is given, followed by the limits of the innermost element, so the
  // inner 4 appears nowhere. A boolean ignores the range but keeps the read-only reason and the
  // note.
  const Case cases[] = {
      {&odd, &none, "any", ""},
      {&mode, &none, "qv.raw.Mode", ""},
      {&mode, &wide, "qv.raw.Mode", "(0 to 255)"},
      {&byte, &noted, "integer", "(300 to 255) (read-only: the game owns it) A note."},
      {&boolean, &noted, "boolean", "(read-only: the game owns it) A note."},
      {&text12, &none, "string", "(at most 11 bytes)"},
      {&text1, &none, "string", "(at most 0 bytes)"},
      {&strings, &none, "{[integer]: string}", "(3 elements, from 0) (at most 11 bytes)"},
      {&nested, &none, "{[integer]: {[integer]: integer}}", "(3 elements, from 0) (0 to 255)"},
      {&empty, &none, "{[integer]: integer}", "(0 elements, from 0) (0 to 255)"},
  };
  for (const Case& c : cases) {
    // The prefix goes only in front of named types such as Mode. Plain ones like integer and
    // string come out without it.
    EXPECT_EQ(quenlor::raw_type_text(*c.type, "qv.raw."), c.text);
    EXPECT_EQ(quenlor::raw_field_description(*c.type, *c.limits), c.description) << c.text;
  }
}

TEST(RawDefinitions, DocLinesAndTypeBlocksInNameOrder) {
  std::string doc;
  // The empty line in the middle becomes a bare "---", but the final newline does not open another
  // line. An empty text adds nothing, and a lone carriage return is kept as part of its line
  // instead of ending it.
  quenlor::raw_append_doc(doc, "a\n\nb\n");
  quenlor::raw_append_doc(doc, "");
  quenlor::raw_append_doc(doc, "c\r");
  EXPECT_EQ(doc, "---a\n---\n---b\n---c\r\n");

  const RawType byte = integer(0, 255);
  const quenlor::RawEnumerator bits[] = {{"BIT_A", 1}, {"BIT_NONE", -1}};
  const RawType flags{RawKind::flags, "Vec", 0, 255, bits};
  // Without enumerators a flags type still gets its "bits:" line, with nothing after the colon,
  // while an enumeration without values gets just its alias line.
  const RawType no_bits{RawKind::flags, "_x", 0, 255};
  const RawType no_values{RawKind::enumeration, "a", 0, 255};
  // This structure shares the name "B" with the one collected before it. The first one collected
  // wins, so the field "never" must not turn up in the output.
  const quenlor::RawField second_fields[] = {{"never", &byte}};
  const RawType second{RawKind::structure, "B", 0, 0, {}, second_fields};
  const quenlor::RawField inner_fields[] = {{"v", &byte}};
  const RawType ab{RawKind::structure, "Ab", 0, 0, {}, inner_fields};
  // Only the structure holding these fields is handed over: Ab, Vec, _x and a are found by walking
  // its fields, each of which points at its type.
  const quenlor::RawField fields[] = {
      {"ab", &ab}, {"flags", &flags}, {"none", &no_bits}, {"mode", &no_values}};
  const RawType first{RawKind::structure, "B", 0, 0, {}, fields};
  const quenlor::RawField vector_fields[] = {{"x", &byte}};
  const RawType vector{RawKind::structure, "VECTOR", 0, 0, {}, vector_fields};
  quenlor::RawTypeTables tables;
  // The order of these calls matters for the two structures named B, since the first decides what
  // is written. It doesn't affect where the blocks appear.
  quenlor::raw_collect_types(first, tables);
  quenlor::raw_collect_types(second, tables);
  quenlor::raw_collect_types(vector, tables);
  std::string text;
  quenlor::raw_append_types(text, tables, "p.");
  // Structures come first, then flags, then enumerations, each group sorted by name. Names compare
  // by character code and not by alphabet, so the capital V of Vec sorts ahead of the underscore
  // of _x; with case ignored the two would swap.
  EXPECT_EQ(text,
            "\n---@class p.Ab\n---@field v integer (0 to 255)\n"
            "\n---@class p.B\n---@field ab p.Ab\n---@field flags p.Vec\n---@field none "
            "p._x\n---@field mode p.a\n"
            "\n---@class p.VECTOR\n---@field x integer (0 to 255)\n"
            "\n---bits: BIT_A = 1, BIT_NONE = -1\n---@alias p.Vec integer\n"
            "\n---bits: \n---@alias p._x integer\n"
            "\n---@alias p.a integer\n");
}

TEST(RawDefinitions, TheFixtureLayersSections) {
  // Globals and fields keep the order they are listed in, which is why fx_player stands before
  // fx_locked, while the class blocks below are sorted by name. The helpers copy and path come
  // after the globals. The comparison covers the whole text, so a change to the fixture layer or
  // to the wording means changing this literal as well.
  EXPECT_EQ(quenlor::raw_definitions(qvtest::fx_raw_layer()), R"txt(---Fixture globals.
---@class qv.raw
---@field fx_player qv.raw.FxPlayer
---@field fx_locked qv.raw.FxLocked
---@field fx_counter integer (0 to 1000)
---@field fx_deep {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: {[integer]: integer}}}}}}}}}}}}}}}}} (1 elements, from 0) (0 to 255)
---@field copy fun(proxy: any): table A struct or array as a plain table, arrays from 0.
---@field path fun(proxy: any): string The path a proxy stands for.
qv.raw = {}

---@class qv.raw.FxLocked
---@field a integer (-2147483648 to 2147483647)
---@field inner qv.raw.FxVec (read-only: kept by the game)

---@class qv.raw.FxPlayer
---@field vitals qv.raw.FxVitals
---@field pos qv.raw.FxVec
---@field list {[integer]: integer} (4 elements, from 0) (-2147483648 to 2147483647)
---@field name string (at most 6 bytes)
---@field speed number
---@field alive boolean
---@field flags qv.raw.FxFlags
---@field mode qv.raw.FxMode
---@field pair {[integer]: qv.raw.FxVec} (2 elements, from 0)

---@class qv.raw.FxVec
---@field x integer (-2147483648 to 2147483647)
---@field y integer (-2147483648 to 2147483647)
---@field z integer (-2147483648 to 2147483647)

---@class qv.raw.FxVitals
---@field hp integer (0 to 999)
---@field hp_max integer (-32768 to 32767) (read-only: the game sets it from the level)
---@field level integer (0 to 255)

---bits: FX_FLAG_A = 1, FX_FLAG_B = 4
---@alias qv.raw.FxFlags integer

---FX_MODE_IDLE = 0
---FX_MODE_WALK = 1
---FX_MODE_RUN = 4
---@alias qv.raw.FxMode integer
)txt");
  // A function's mode becomes the sentence above it, with its own doc text following on the same
  // line, as for fx_run_frames. A parameter that is changed in place appears twice, as pos does in
  // fx_move: once as a parameter and once as a return. The output of fx_out is no parameter at all
  // and follows the result among the returns. Structures are written again under the qv.call
  // prefix, so this section doesn't lean on the qv.raw one.
  EXPECT_EQ(quenlor::raw_call_definitions(qvtest::fx_call_layer()), R"txt(---Fixture functions.
---@class qv.call
qv.call = {}

---May be called anywhere.
---@param a integer (0 to 100)
---@param b integer (-2147483648 to 2147483647)
---@return integer
function qv.call.fx_add(a, b) end

---May be called anywhere.
---@param pos qv.call.FxVec
---@param step integer (-10 to 10)
---@return qv.call.FxVec
function qv.call.fx_move(pos, step) end

---May be called anywhere.
---@param value integer (-2147483648 to 2147483647)
function qv.call.fx_note(value) end

---May be called anywhere.
---@return boolean, integer
function qv.call.fx_out() end

---May be called anywhere.
---@param a integer (-2147483648 to 2147483647)
---@param b integer (-2147483648 to 2147483647)
function qv.call.fx_pair(a, b) end

---Only directly in on_between_updates. Runs frames until it is done.
function qv.call.fx_run_frames() end

---May be called anywhere.
---@param value number
---@return number
function qv.call.fx_scale(value) end

---Only directly in on_between_updates.
---@param value integer (0 to 1000)
function qv.call.fx_set_counter(value) end

---May be called anywhere.
---@param slot integer? (0 to 7) nil for none
---@return integer?
function qv.call.fx_slot(slot) end


---@class qv.call.FxVec
---@field x integer (-2147483648 to 2147483647)
---@field y integer (-2147483648 to 2147483647)
---@field z integer (-2147483648 to 2147483647)
)txt");
  // Which function appears under which table depends on the function: fx_note can be watched but
  // has no entry under replace, and neither has fx_move. A before handler returns all arguments or
  // nil, and an after handler gets the results first and then the arguments, with pos_out holding
  // the changed copy of pos. A replace handler gets the original as a function in front of the
  // arguments. The signatures spell out this order, so it has to match what handlers are really
  // passed.
  EXPECT_EQ(quenlor::raw_hook_definitions(qvtest::fx_hook_layer()), R"txt(---Fixture hooks.
---@class qv.hook
qv.hook = {}

qv.hook.before = {}

---Before it runs: may return every argument to change them, each checked.
---@param handler (fun(a: integer, b: integer): integer, integer|nil)? nil removes this mod's
function qv.hook.before.fx_add(handler) end

---Before it runs: may return every argument to change them, each checked.
---@param handler (fun(pos: qv.hook.FxVec, step: integer): qv.hook.FxVec, integer|nil)? nil removes this mod's
function qv.hook.before.fx_move(handler) end

---Before it runs: sees what it was given, and may not change it.
---@param handler (fun(value: integer))? nil removes this mod's
function qv.hook.before.fx_note(handler) end

---Before it runs: may return every argument to change them, each checked.
---@param handler (fun(slot: integer?): integer?|nil)? nil removes this mod's
function qv.hook.before.fx_slot(handler) end

qv.hook.after = {}

---After it runs: sees what it returned and what it was given.
---@param handler (fun(result: integer, a: integer, b: integer))? nil removes this mod's
function qv.hook.after.fx_add(handler) end

---After it runs: sees what it returned and what it was given.
---@param handler (fun(pos_out: qv.hook.FxVec, pos: qv.hook.FxVec, step: integer))? nil removes this mod's
function qv.hook.after.fx_move(handler) end

---After it runs: sees what it returned and what it was given.
---@param handler (fun(value: integer))? nil removes this mod's
function qv.hook.after.fx_note(handler) end

---After it runs: sees what it returned and what it was given.
---@param handler (fun(result: integer?, slot: integer?))? nil removes this mod's
function qv.hook.after.fx_slot(handler) end

qv.hook.replace = {}

---In place of it; original runs it. What the handler returns is checked.
---@param handler (fun(original: fun(a: integer, b: integer): integer, a: integer, b: integer): integer)? nil removes this mod's
function qv.hook.replace.fx_add(handler) end

---In place of it; original runs it. What the handler returns is checked.
---@param handler (fun(original: fun(slot: integer?): integer?, slot: integer?): integer?)? nil removes this mod's
function qv.hook.replace.fx_slot(handler) end


---@class qv.hook.FxVec
---@field x integer (-2147483648 to 2147483647)
---@field y integer (-2147483648 to 2147483647)
---@field z integer (-2147483648 to 2147483647)
)txt");
}
}  // namespace
