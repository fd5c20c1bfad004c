/*
 * Pins down what a module does when a subclass adds nothing, and the values a tagger starts with.
 * Two minimal subclasses stand in for real plugins: one inherits the base behaviour unchanged, the
 * other fills in the tagger's overrides and opens inherited state to the tests. Failures are
 * compared as whole messages, so rewording one in the library breaks these tests.
 */
#include <vyr/algorithms/Module.hpp>
#include <vyr/algorithms/tagging/Tagger.hpp>

#include <gtest/gtest.h>

#include "support/ThrownMessage.hpp"

namespace {

using vyr::test::messageOf;

using vyr::algorithms::Module;
using vyr::algorithms::PluginParameters;
using vyr::algorithms::tagging::LocalizedAnnotationResult;
using vyr::algorithms::tagging::Tagger;

class PlainModule : public Module {
 public:
  PlainModule() : Module("PlainModule") {}
};

// The accessors below read inherited members that a test could not reach from outside the class.
class PlainTagger : public Tagger {
 public:
  PlainTagger() : Tagger("PlainTagger") {}
  void setPluginParameters(const PluginParameters& parameters) override {
    // Forwards to the base version, so this tagger treats parameters just as a plain module does.
    Module::setPluginParameters(parameters);
  }
  std::vector<LocalizedAnnotationResult> annotate(
      vyr::algorithms::misc::ImageWrapper&) const override {
    return {};
  }
  std::uint64_t revision() const { return interfaceRevision; }
  std::int32_t priority() const { return schedulingPriority; }
  bool hasFactory() const { return neuralNetFactory != nullptr; }
  std::size_t segmenterCount() const { return requiredSegmenters.size(); }
};

TEST(Module, IgnoresParametersWithoutItsSection) {
  PlainModule module;
  EXPECT_NO_THROW(module.setPluginParameters({{"OtherModule", {{"KEY", "value"}}}}));
  EXPECT_NO_THROW(module.setPluginParameters({}));
}

// An empty section is enough to trigger the failure: what counts is that the module's name is
// present as a key, not that it has settings.
TEST(Module, RejectsParametersWithItsSection) {
  PlainModule module;
  EXPECT_EQ(messageOf<std::runtime_error>([&] {
              module.setPluginParameters({{"PlainModule", {}}});
            }),
            "\n\tFunction not implemented for PlainModule : \tvirtual void "
            "Module::setPluginParameters(const PluginParameters& pluginParameters)");
}

// Null gets no special treatment, so a caller cannot use it to reset a module that takes no
// factory.
TEST(Module, SetNeuralNetFactoryThrowsEvenForNull) {
  PlainModule module;
  EXPECT_EQ(messageOf<std::runtime_error>([&] { module.setNeuralNetFactory(nullptr); }),
            "\n\tFunction not implemented for PlainModule : \tvoid "
            "Module::setNeuralNetFactory(::vyr::algorithms::misc::NeuralNetFactory* "
            "neuralNetFactory)");
}

TEST(Module, LoadResourcesDoesNothing) {
  PlainModule module;
  EXPECT_NO_THROW(module.loadResources());
  EXPECT_EQ(module.getName(), "PlainModule");
}

TEST(Tagger, StartsWithItsDefaults) {
  const PlainTagger tagger;
  EXPECT_EQ(tagger.revision(), 1u);
  EXPECT_EQ(tagger.priority(), 4);
  EXPECT_FALSE(tagger.hasFactory());
  EXPECT_EQ(tagger.segmenterCount(), 0u);
}

}  // namespace
