/*
 * Looks up functions by name in shared modules and checks both ways this can fail, an absent
 * module and an absent function, as well as the stability of a successful lookup. Both failures
 * are a ModuleError whose text names what was sought.
 */
#include "loading/OptionalModule.hpp"

#include <gtest/gtest.h>

#include "support/ThrownMessage.hpp"

namespace vyr::host {
namespace {

using test::messageOf;

TEST(OptionalModule, NamesAModuleThatIsInNoFolderAndTheFoldersLookedIn) {
  const std::string message =
      messageOf<ModuleError>([] { optionalModuleSymbol("libvyr_no_such_module.so", "entry"); });
  // A search backwards from position 0 can match only at the very start, so the result 0 means
  // that the message begins with this text.
  EXPECT_EQ(message.rfind("the module libvyr_no_such_module.so is in none of the folders ", 0), 0U)
      << message;
  // The build tree's module folder, where the tests find the modules.
  EXPECT_NE(message.find(VYR_BUILD_DIR "/tools/vyr"), std::string::npos) << message;
}

TEST(OptionalModule, NamesAFunctionTheModuleLacks) {
  EXPECT_EQ(messageOf<ModuleError>(
                [] { optionalModuleSymbol("libvyr_image_codecs.so", "noSuchFunction"); }),
            "the module libvyr_image_codecs.so has no function noSuchFunction");
}

TEST(OptionalModule, GivesTheSameEntryOnEveryCall) {
  void* first = optionalModuleSymbol("libvyr_image_codecs.so", "vyrImageCodecs");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(optionalModuleSymbol("libvyr_image_codecs.so", "vyrImageCodecs"), first);
}

}  // namespace
}  // namespace vyr::host
