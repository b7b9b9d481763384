// A binding's entry finds its signature by its binding function alone. A
// function bound under a second name would give the first name's errors the
// second name, so the second declaration is refused and the first one stays.
#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "py/signature.hpp"

using namespace kv::py;

namespace {

struct Redeclaration {
  const char* label;
  const char* function;
  std::vector<Param> params;
};

TEST(Signature, AFunctionDeclaredAgainOtherwiseIsRefusedAndKeepsItsFirstDeclaration) {
  const Redeclaration cases[] = {
      {"another name", "tail", {"count"}},
      {"other parameter names", "head", {"n"}},
      {"more parameters", "head", {"count", "step"}},
      {"fewer parameters", "head", {}},
  };
  for (const Redeclaration& c : cases) {
    Signature sig;
    declare(sig, "head", {"count"}, Receiver::Self);
    EXPECT_THROW(declare(sig, c.function, std::span<const Param>(c.params), Receiver::Self), std::logic_error)
        << c.label;
    EXPECT_STREQ(sig.function, "head") << c.label;
    ASSERT_EQ(sig.count, 1) << c.label;
    EXPECT_STREQ(sig.names[0], "count") << c.label;
  }
}

TEST(Signature, TheRefusalNamesBothDeclarations) {
  Signature sig;
  declare(sig, "net_profit_pct", {"net_profit", "initial_capital"}, Receiver::None);
  try {
    declare(sig, "gross_profit_pct", {"gross_profit", "initial_capital"}, Receiver::None);
    ADD_FAILURE() << "no refusal";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "one binding function is declared as net_profit_pct(net_profit, initial_capital) and as "
              "gross_profit_pct(gross_profit, initial_capital): each declaration needs a binding function of its own");
  }
}

// A new import after a failed one declares every binding again, alike.
TEST(Signature, TheSameDeclarationAgainIsAccepted) {
  Signature sig;
  const std::string first = declare(sig, "skip", {{"skip", "None"}}, Receiver::Self);
  const char* same_name = lasting_text("skip");  // another pointer to the same text
  const std::string again = declare(sig, same_name, {{"skip", "None"}}, Receiver::Self);
  EXPECT_EQ(again, first);
  EXPECT_EQ(first, "skip($self, skip=None)\n--\n\n");
  EXPECT_STREQ(sig.function, "skip");
}

}  // namespace
