/*
 * Pins the text and parts of AlgorithmsException: what() joins the class name, the numeric status
 * code and the description with colons, and a catch by std::exception reference still reaches that
 * text.
 */
#include <vyr/error_handling/AlgorithmsException.hpp>

#include <gtest/gtest.h>

namespace {

using vyr::error_handling::AlgorithmsException;
using vyr::error_handling::AlgorithmsStatusCodes;

TEST(AlgorithmsException, DescriptionOnlyGetsTheGeneralCode) {
  const AlgorithmsException error("");
  EXPECT_EQ(error.statusCode(), AlgorithmsStatusCodes::GENERAL_ERROR);
  // An empty description leaves the separator in place, so the text ends in a colon and a space.
  EXPECT_STREQ(error.what(), "AlgorithmsException: 1: ");
}

TEST(AlgorithmsException, ComposesCodeAndDescription) {
  const AlgorithmsException error(AlgorithmsStatusCodes::IMAGE_TOO_SMALL, "too small");
  EXPECT_EQ(static_cast<unsigned>(error.statusCode()), 100u);
  EXPECT_EQ(error.description(), "too small");
  EXPECT_STREQ(error.what(), "AlgorithmsException: 100: too small");
}

TEST(AlgorithmsException, IsCaughtAsStandardException) {
  try {
    throw AlgorithmsException(AlgorithmsStatusCodes::IMAGE_TOO_SMALL, "D");
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "AlgorithmsException: 100: D");
    return;
  }
  FAIL() << "not caught";
}

TEST(AlgorithmsException, CopiesKeepEveryPart) {
  const AlgorithmsException original(AlgorithmsStatusCodes::IMAGE_TOO_SMALL, "copied");
  const AlgorithmsException copy(original);  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(copy.statusCode(), original.statusCode());
  EXPECT_EQ(copy.description(), "copied");
  EXPECT_STREQ(copy.what(), original.what());
  // On C strings this macro compares addresses, not text, so the copy must hold its message in
  // storage of its own.
  EXPECT_NE(copy.what(), original.what());
}

}  // namespace
