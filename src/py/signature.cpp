/*
 * Records the parameter names of each binding and builds its text signature. declare refuses a
 * second declaration that differs, fills the Signature, and composes text such as "head($self,
 * count)". signature_doc adds the marker from which the interpreter reads __text_signature__, and
 * lasting_text keeps each such string alive for the whole process.
 */
#include "py/signature.hpp"

#include <cstring>
#include <deque>
#include <stdexcept>

namespace kv::py {

const char* lasting_text(const std::string& text) {
  // Type objects and signatures keep pointers to these for the life of the
  // process; a deque never moves its elements as it grows, so they stay valid.
  static std::deque<std::string> texts;
  // Each call stores a fresh copy, even of a text stored before, and nothing is ever removed.
  texts.push_back(text);
  return texts.back().c_str();
}

const char* signature_doc(const char* text_signature) { return lasting_text(std::string(text_signature) + "\n--\n\n"); }

namespace {

// The default empty function name marks a Signature that is not declared yet.
bool is_declared(const Signature& sig) { return sig.function[0] != '\0'; }

bool declares_alike(const Signature& sig, const char* function, std::span<const Param> params) {
  // Alike means the same function name and the same names in the same order; shown defaults are
  // not compared.
  if (std::strcmp(sig.function, function) != 0 || static_cast<size_t>(sig.count) != params.size()) return false;
  for (int i = 0; i < sig.count; ++i)
    if (std::strcmp(sig.names[i], params[i].name) != 0) return false;
  return true;
}

// "head(count)": a declaration as the refusal names it.
std::string declaration_text(const char* function, std::span<const char* const> names) {
  std::string text = std::string(function) + "(";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + std::string(names[i]);
  return text + ")";
}

[[noreturn]] void refuse_second_declaration(const Signature& sig, const char* function, std::span<const Param> params) {
  const char* names[kMaxArgs];
  // params.size() is at most kMaxArgs here, because declare checks it before calling this.
  for (size_t i = 0; i < params.size(); ++i) names[i] = params[i].name;
  throw std::logic_error("one binding function is declared as " +
                         declaration_text(sig.function, {sig.names, static_cast<size_t>(sig.count)}) + " and as " +
                         declaration_text(function, {names, params.size()}) +
                         ": each declaration needs a binding function of its own");
}

}  // namespace

const char* declare(Signature& sig, const char* function, std::span<const Param> params, Receiver receiver) {
  // More than kMaxArgs parameters would overrun sig.names.
  if (params.size() > kMaxArgs) throw std::length_error(std::string(function) + ": too many parameters");
  if (is_declared(sig) && !declares_alike(sig, function, params)) refuse_second_declaration(sig, function, params);
  sig.function = function;
  // Reset because an alike re-declaration refills the same slots.
  sig.count = 0;
  std::string text = std::string(function) + "(";
  const char* separator = "";
  // Example: "head" with Self and {"count"} gives "head($self, count)"; a Param {"sym", "None"}
  // adds "sym=None".
  if (receiver == Receiver::Self) text += "$self", separator = ", ";
  for (const Param& p : params) {
    sig.names[sig.count++] = p.name;
    text += separator + std::string(p.name);
    if (p.shown_default) text += std::string("=") + p.shown_default;
    separator = ", ";
  }
  // The text is copied into lasting storage, so the local string may be freed.
  return signature_doc((text + ")").c_str());
}

}  // namespace kv::py
