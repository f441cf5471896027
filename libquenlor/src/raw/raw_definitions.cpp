// libquenlor/src/raw/raw_definitions.cpp: the raw layers told to mod authors as Lua Language Server
// annotations: the type texts they share and the sections of qv.raw, qv.call and qv.hook.
#include "libquenlor/src/raw/raw_definitions.h"

#include <algorithm>
#include <vector>

namespace quenlor {
namespace {
// Pairs a kind of hook with the lowest allowance that opens it. A hook with allowance 1 is listed
// under before and after, but not under replace, which needs 2.
struct HookKindText {
  std::string_view name;
  std::uint8_t least_allowance;
};
constexpr HookKindText HOOK_KINDS[] = {
    {"before", RAW_WATCH_ONLY}, {"after", RAW_WATCH_ONLY}, {"replace", RAW_REPLACEABLE}};

// The separator goes between parts only: three parts and ", " give "a, b, c", one part stands
// alone, and no parts give an empty text.
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += between;
    text += parts[i];
  }
  return text;
}

// Strips nested arrays down to what they hold, so an array of arrays of integers gives the integer
// type. An array without an element type is returned as it is.
const RawType& innermost(const RawType& type) {
  const RawType* inner = &type;
  while (inner->kind == RawKind::array && inner->element != nullptr) inner = inner->element;
  return *inner;
}

std::string mode_line(std::uint8_t mode) {
  if (mode == RAW_ANYWHERE) return "---May be called anywhere.\n";
  if (mode == RAW_RUNS_FRAMES)
    return "---Only directly in on_between_updates. Runs frames until it is done.\n";
  // Any mode other than the two above ends here, so an unknown one is described with the stricter
  // rule.
  return "---Only directly in on_between_updates.\n";
}

// The parameter's description, then "nil for none" when -1 stands for none.
std::string param_description(const RawParam& param) {
  std::string text = raw_field_description(*param.type, param.limits);
  // The leading space is added only when there is text to part it from.
  if (param.nil_for_none) text += text.empty() ? "nil for none" : " nil for none";
  return text;
}

// What a call gives back: its result, then every parameter it returns.
std::vector<std::string> returns_of(const RawFunction& function, std::string_view prefix) {
  // Lists the values in the order raw_push_results pushes them. The question mark goes on the
  // result alone, since that is where -1 becomes nil.
  std::vector<std::string> returns;
  if (function.result != nullptr)
    returns.push_back(raw_type_text(*function.result, prefix) +
                      (function.result_nil_for_none ? "?" : ""));
  for (const RawParam& param : function.params)
    if (param.direction != RAW_IN) returns.push_back(raw_type_text(*param.type, prefix));
  return returns;
}

// Builds the handler's type for one kind. The arguments are kept twice, with names for parameter
// lists and as bare types for the return list of a before handler.
std::string hook_handler_type(const RawHook& hook, std::string_view kind, std::string_view prefix) {
  const RawFunction& function = hook.function;
  std::vector<std::string> arguments, argument_types;
  for (const RawParam& param : function.params) {
    if (param.direction == RAW_OUT) continue;
    const std::string type = raw_type_text(*param.type, prefix) + (param.nil_for_none ? "?" : "");
    arguments.push_back(std::string(param.name) + ": " + type);
    argument_types.push_back(type);
  }
  const std::vector<std::string> returns = returns_of(function, prefix);
  if (kind == "before") {
    std::string text = "fun(" + joined(arguments, ", ") + ")";
    // A handler may return new arguments when the hook allows it and there are any. For an integer
    // a and a number b the text ends in ": integer, number|nil".
    if (hook.allowance != RAW_WATCH_ONLY && !arguments.empty())
      text += ": " + joined(argument_types, ", ") + "|nil";
    return text;
  }
  if (kind == "after") {
    std::vector<std::string> seen;
    if (function.result != nullptr)
      seen.push_back("result: " + raw_type_text(*function.result, prefix) +
                     (function.result_nil_for_none ? "?" : ""));
    // A parameter given both ways shows up twice, as x_out with its value after the call and as x
    // with what was passed; the suffix keeps the two names apart.
    for (const RawParam& param : function.params)
      if (param.direction != RAW_IN)
        seen.push_back(std::string(param.name) + "_out: " + raw_type_text(*param.type, prefix));
    seen.insert(seen.end(), arguments.begin(), arguments.end());
    return "fun(" + joined(seen, ", ") + ")";
  }
  // The handler gets the original first and then the same arguments, and both return the same. One
  // integer a and a boolean result give "fun(original: fun(a: integer): boolean, a: integer):
  // boolean".
  const std::string gives = returns.empty() ? "" : ": " + joined(returns, ", ");
  return "fun(original: fun(" + joined(arguments, ", ") + ")" + gives +
         (arguments.empty() ? "" : ", " + joined(arguments, ", ")) + ")" + gives;
}

std::string hook_kind_line(const RawHook& hook, std::string_view kind) {
  if (kind == "after") return "---After it runs: sees what it returned and what it was given.\n";
  if (kind == "replace")
    return "---In place of it; original runs it. What the handler returns is checked.\n";
  // Must test the allowance as hook_handler_type does, or the sentence and the handler's return
  // type would disagree.
  if (hook.allowance != RAW_WATCH_ONLY)
    return "---Before it runs: may return every argument to change them, each checked.\n";
  return "---Before it runs: sees what it was given, and may not change it.\n";
}

// The layer's doc, its class and its empty table, then a blank line.
std::string section_start(std::string_view name, std::string_view doc) {
  std::string text;
  raw_append_doc(text, doc);
  return text + "---@class " + std::string(name) + "\n" + std::string(name) + " = {}\n\n";
}

void collect_function_types(const RawFunction& function, RawTypeTables& tables) {
  for (const RawParam& param : function.params) raw_collect_types(*param.type, tables);
  if (function.result != nullptr) raw_collect_types(*function.result, tables);
}
}  // namespace

// Gathers the named types a type leads to, so that they can be declared once at the end of a
// section. Arrays are looked through, and plain leaves need no declaration.
void raw_collect_types(const RawType& type, RawTypeTables& tables) {
  const RawType& inner = innermost(type);
  if (inner.kind == RawKind::enumeration || inner.kind == RawKind::flags) {
    tables.enums.emplace(inner.name, &inner);
  } else if (inner.kind == RawKind::structure) {
    // The structure is entered before its fields are walked, and a name already present ends the
    // walk. Types shared by many fields are therefore followed once.
    if (!tables.structs.emplace(inner.name, &inner).second) return;
    for (const RawField& field : inner.fields) raw_collect_types(*field.type, tables);
  }
}

std::string raw_type_text(const RawType& type, std::string_view prefix) {
  switch (type.kind) {
    case RawKind::integer:
      return "integer";
    case RawKind::enumeration:
    case RawKind::flags:
    case RawKind::structure:
      return std::string(prefix) + std::string(type.name);
    case RawKind::boolean:
      return "boolean";
    case RawKind::number:
      return "number";
    case RawKind::string:
      return "string";
    case RawKind::array:
      // Written as a map from integers because the elements start at 0. Arrays in arrays nest:
      // "{[integer]: {[integer]: number}}".
      return "{[integer]: " +
             (type.element != nullptr ? raw_type_text(*type.element, prefix) : "any") + "}";
  }
  return "any";
}

// Puts together the remarks that follow a type, in a fixed order and parted by spaces; empty when
// there is nothing to say. For an array, the limits describe its innermost elements, while the
// count is that of the outermost array.
std::string raw_field_description(const RawType& type, const RawLimits& limits) {
  std::vector<std::string> pieces;
  if (type.kind == RawKind::array)
    pieces.push_back("(" + std::to_string(type.count) + " elements, from 0)");
  const RawType& inner = innermost(type);
  const RawRange own{inner.min, inner.max};
  // An enumeration or flags type shows a range only when the place sets one, as its names already
  // tell the usual values. An integer always shows one, falling back on the bounds of its type.
  if ((inner.kind == RawKind::enumeration || inner.kind == RawKind::flags) && limits.has_range)
    pieces.push_back(raw_range_text(raw_intersect(limits.range, own)));
  else if (inner.kind == RawKind::integer)
    pieces.push_back(raw_range_text(limits.has_range ? raw_intersect(limits.range, own) : own));
  // The count includes the terminator, so a char array of 32 is described as at most 31 bytes.
  if (inner.kind == RawKind::string)
    pieces.push_back("(at most " + std::to_string(inner.count - 1) + " bytes)");
  if (!limits.read_only.empty())
    pieces.push_back("(read-only: " + std::string(limits.read_only) + ")");
  if (!limits.note.empty()) pieces.emplace_back(limits.note);
  return joined(pieces, " ");
}

// Prefixes each line, so "a\nb" becomes two comment lines. An empty doc adds nothing, and a
// newline at the very end adds no blank comment line.
void raw_append_doc(std::string& text, std::string_view doc) {
  while (!doc.empty()) {
    const std::size_t end = doc.find('\n');
    text += "---";
    text += doc.substr(0, end);
    text += '\n';
    if (end == std::string_view::npos) break;
    doc.remove_prefix(end + 1);
  }
}

// The prefix must be the one given to raw_type_text for the fields and parameters, or their type
// names would not match the classes and aliases declared here.
void raw_append_types(std::string& text, const RawTypeTables& tables, std::string_view prefix) {
  for (const auto& [name, type] : tables.structs) {
    text += "\n---@class " + std::string(prefix) + std::string(name) + "\n";
    for (const RawField& field : type->fields) {
      text += "---@field " + std::string(field.name) + " " + raw_type_text(*field.type, prefix);
      const std::string description = raw_field_description(*field.type, field.limits);
      if (!description.empty()) text += " " + description;
      text += "\n";
    }
  }
  for (const auto& [name, type] : tables.enums) {
    text += "\n";
    if (type->kind == RawKind::flags) {
      std::vector<std::string> bits;
      for (const RawEnumerator& e : type->enumerators)
        bits.push_back(std::string(e.name) + " = " + std::to_string(e.value));
      // Flags are listed on one line because their values combine; an enumeration gets a line per
      // name.
      text += "---bits: " + joined(bits, ", ") + "\n";
    } else {
      for (const RawEnumerator& e : type->enumerators)
        text += "---" + std::string(e.name) + " = " + std::to_string(e.value) + "\n";
    }
    // Both kinds are plain integers in Lua, so the names above serve as documentation and are not
    // values a mod can refer to.
    text += "---@alias " + std::string(prefix) + std::string(name) + " integer\n";
  }
}

std::string raw_definitions(const RawLayer& layer) {
  const std::string prefix = std::string(layer.name) + ".";
  RawTypeTables tables;
  std::string text;
  // Does not use section_start, because the field lines have to stand between the class line and
  // the table that closes it.
  raw_append_doc(text, layer.doc);
  text += "---@class " + std::string(layer.name) + "\n";
  for (const RawGlobal& global : layer.globals) {
    raw_collect_types(*global.type, tables);
    text += "---@field " + std::string(global.name) + " " + raw_type_text(*global.type, prefix);
    const std::string description = raw_field_description(*global.type, global.limits);
    if (!description.empty()) text += " " + description;
    text += "\n";
  }
  // These two are helpers of the raw table itself, not globals of the game, so they are written
  // for each layer.
  text +=
      "---@field copy fun(proxy: any): table A struct or array as a plain table, arrays from 0.\n";
  text += "---@field path fun(proxy: any): string The path a proxy stands for.\n";
  text += std::string(layer.name) + " = {}\n";
  raw_append_types(text, tables, prefix);
  return text;
}

std::string raw_call_definitions(const RawCallLayer& layer) {
  const std::string prefix = std::string(layer.name) + ".";
  RawTypeTables tables;
  std::string text = section_start(layer.name, layer.doc);
  for (const RawFunction& function : layer.functions) {
    raw_append_doc(text, function.doc);
    text += mode_line(function.mode);
    std::vector<std::string> given;
    for (const RawParam& param : function.params) {
      // Collected before the direction is looked at: a type that is only given back appears in the
      // return line and needs its declaration too.
      raw_collect_types(*param.type, tables);
      if (param.direction == RAW_OUT) continue;
      given.emplace_back(param.name);
      text += "---@param " + std::string(param.name) + " " + raw_type_text(*param.type, prefix) +
              (param.nil_for_none ? "?" : "");
      const std::string description = param_description(param);
      if (!description.empty()) text += " " + description;
      text += "\n";
    }
    if (function.result != nullptr) raw_collect_types(*function.result, tables);
    const std::vector<std::string> returns = returns_of(function, prefix);
    // All returned values share one line, in the order a call pushes them.
    if (!returns.empty()) text += "---@return " + joined(returns, ", ") + "\n";
    text +=
        "function " + prefix + std::string(function.name) + "(" + joined(given, ", ") + ") end\n\n";
  }
  raw_append_types(text, tables, prefix);
  return text;
}

std::string raw_hook_definitions(const RawHookLayer& layer) {
  const std::string prefix = std::string(layer.name) + ".";
  RawTypeTables tables;
  std::string text = section_start(layer.name, layer.doc);
  for (const HookKindText& kind : HOOK_KINDS) {
    // The table for a kind is written even if no hook is listed under it, so the name exists for
    // each of the three.
    text += prefix + std::string(kind.name) + " = {}\n\n";
    for (const RawHook& hook : layer.hooks) {
      if (hook.allowance < kind.least_allowance) continue;
      collect_function_types(hook.function, tables);
      text += hook_kind_line(hook, kind.name);
      // The parentheses make the question mark apply to the handler as a whole; without them it
      // would attach to the handler's last return type.
      text += "---@param handler (" + hook_handler_type(hook, kind.name, prefix) +
              ")? nil removes this mod's\n";
      text += "function " + prefix + std::string(kind.name) + "." +
              std::string(hook.function.name) + "(handler) end\n\n";
    }
  }
  raw_append_types(text, tables, prefix);
  return text;
}
}  // namespace quenlor
