/*
 * Checks number reading and the punctuation facet while a comma is the decimal point of a C++
 * locale. The fixture swaps that locale in globally around each table case, and the expected
 * values follow the point whichever way the flag is set. The facet test uses a local locale object
 * instead, so it leaves the global one alone.
 */
#include <vyr/independent/strtof.hpp>

#include <locale>
#include <ostream>
#include <sstream>

#include <gtest/gtest.h>

#include <vyr/independent/punct_facet.hpp>

namespace {

using vyr::independent::punct_facet;

struct NumberCase {
  const char* text;
  bool localeIndependent;
  float expected;
};

void PrintTo(const NumberCase& testCase, std::ostream* out) {
  *out << '"' << testCase.text << "\" " << (testCase.localeIndependent ? "independent" : "C");
}

// Every case runs under a global locale whose decimal point is a comma; the C library's locale,
// which this does not change, stays "C".
class StrtofUnderCommaLocale : public testing::TestWithParam<NumberCase> {
 protected:
  void SetUp() override {
    // std::locale::global returns the locale it replaces; TearDown puts it back so that later
    // tests in the process do not inherit the comma.
    previous =
        std::locale::global(std::locale(std::locale::classic(), new punct_facet<char, ','>()));
  }
  void TearDown() override { std::locale::global(previous); }

 private:
  std::locale previous;
};

TEST_P(StrtofUnderCommaLocale, ReadsTheNumberAtTheStart) {
  EXPECT_EQ(vyr::independent::strtof(GetParam().text, GetParam().localeIndependent),
            GetParam().expected);
}

// Reading ends at the first character that cannot continue the number: "0,35" gives 0 and
// "1,000.5" gives 1. Text with no number at its start gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, StrtofUnderCommaLocale,
    testing::Values(NumberCase{"0.35", true, 0.35F}, NumberCase{"0,35", true, 0.0F},
                    NumberCase{"  \t1.5e2", true, 150.0F}, NumberCase{"-2.5x", true, -2.5F},
                    NumberCase{"7", true, 7.0F}, NumberCase{"abc", true, 0.0F},
                    NumberCase{"", true, 0.0F}, NumberCase{"1,000.5", true, 1.0F},
                    NumberCase{"0.35", false, 0.35F}, NumberCase{"0,35", false, 0.0F}));

TEST(PunctFacet, ReplacesOnlyTheDecimalPoint) {
  const std::locale locale(std::locale::classic(), new punct_facet<char, ','>());
  const auto& punctuation = std::use_facet<std::numpunct<char>>(locale);
  const auto& classic = std::use_facet<std::numpunct<char>>(std::locale::classic());
  EXPECT_EQ(punctuation.decimal_point(), ',');
  EXPECT_EQ(punctuation.thousands_sep(), classic.thousands_sep());
  EXPECT_EQ(punctuation.grouping(), classic.grouping());
  EXPECT_EQ(punctuation.truename(), "true");
  EXPECT_EQ(punctuation.falsename(), "false");
  std::ostringstream written;
  written.imbue(locale);
  written << 2.5;
  EXPECT_EQ(written.str(), "2,5");
}

}  // namespace
