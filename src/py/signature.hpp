#pragma once
// The parameter names of a binding and the text signature made from them,
// written once. Plain C++: the entries that bind arguments by these names
// live in args.hpp and bind.hpp.
#include <initializer_list>
#include <span>
#include <string>

namespace kv::py {

inline constexpr int kMaxArgs = 8;

struct Signature {
  const char* function = "";  // for error texts: "head"
  const char* names[kMaxArgs] = {};
  int count = 0;
};

// A parameter of a binding: its name and, where the text signature shows
// one, the text of its default: {"sym", "None"} reads "sym=None".
struct Param {
  constexpr Param(const char* name) : name(name) {}
  constexpr Param(const char* name, const char* shown_default) : name(name), shown_default(shown_default) {}
  const char* name;
  const char* shown_default = nullptr;
};
using Params = std::initializer_list<Param>;

// "<text signature>\n--\n\n": the doc from which the interpreter reads __text_signature__.
const char* signature_doc(const char* text_signature);
// A copy of `text` that lives as long as the process (signatures keep raw pointers).
const char* lasting_text(const std::string& text);

// Whether a text signature starts with the receiver.
enum class Receiver { Self, None };
// Fills `sig` with the parameter names and returns the doc of the text
// signature they make: "head($self, count)", or "from_bars(bars)" without a
// receiver.
//
// An entry finds its signature by its binding function alone, so a function
// bound twice would report the name it was bound under last in the errors of
// both. A signature is therefore declared once: declaring it again with
// another name or other parameters throws std::logic_error, which fails the
// module's import; declaring it again alike (a new import after a failed
// one) is allowed.
const char* declare(Signature& sig, const char* function, std::span<const Param> params, Receiver receiver);
inline const char* declare(Signature& sig, const char* function, Params params, Receiver receiver) {
  return declare(sig, function, std::span<const Param>(params.begin(), params.size()), receiver);
}

}  // namespace kv::py
