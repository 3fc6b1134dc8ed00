// The text-to-integer conversion of the proxy port.

#include <gtest/gtest.h>

#include "app/str_to_int.h"

namespace {

struct Valid {
  const char* text;
  std::int32_t value;
};

// Accepted forms: a sign, leading spaces and zeros, and hex after "$", "0x" or "0X", with a sign
// also before "$". "$FFFFFFFF" yields -1 as a 32-bit pattern, and 70000 passes, so no port range
// applies here.
TEST(StrToIntTest, AcceptedTexts) {
  const Valid cases[] = {
      {"0", 0},          {"8080", 8080},         {"+12", 12},          {"-12", -12},
      {"007", 7},        {"  42", 42},           {"$1F", 31},          {"0x1f", 31},
      {"0X10", 16},      {"-$10", -16},          {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},                {"$FFFFFFFF", -1},    {"70000", 70000},
  };
  for (const Valid& c : cases) {
    EXPECT_EQ(str_to_int(QString::fromLatin1(c.text)), c.value) << c.text;
  }
}

// Trailing spaces, decimals, exponents, bare signs or prefixes, values one past either 32-bit
// bound, and full-width digits are all rejected; the message quotes the input exactly as given.
TEST(StrToIntTest, RejectedTextsNameThemselvesInTheError) {
  const char* cases[] = {"",    "abc",  " ",   "-",     "+",  "12 ",  "1.5",  "1e3", "$",
                         "0x",  "$G1",  "2147483648", "-2147483649", "$100000000", "8O8O", "１２",
                         "x10"};
  for (const char* text : cases) {
    const QString input = QString::fromUtf8(text);
    try {
      str_to_int(input);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const ConversionError& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()),
                QStringLiteral("'%1' is not a valid integer value").arg(input));
    }
  }
}

}  // namespace
