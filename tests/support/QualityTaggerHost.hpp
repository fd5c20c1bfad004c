#pragma once

// What a host does before its first image, for the tests of the image-quality tagger: two
// hand-built networks in a real factory, a tag definition file, and the tagger created through
// the registration function that the built library exports.

#include <cstddef>
#include <memory>
#include <string>

#include <vyr/algorithms/PluginParameters.hpp>
#include <vyr/algorithms/misc/NeuralNetFactory.hpp>
#include <vyr/algorithms/tagging/Tagger.hpp>

#include "support/TemporaryFolder.hpp"

namespace vyr::test {

inline const std::string ENTIRE_IMAGE_SEGMENTER = "whole-image";
inline const std::string FACE_SEGMENTER = "faces";
inline const std::string LANDSCAPE_NETWORK = "quality-landscape";
inline const std::string PORTRAIT_NETWORK = "quality-portrait";

// Both networks score the mean of the blue channel of what they are fed; the portrait network
// negates it, so the sign of a score tells which network ran.
inline constexpr float LANDSCAPE_SCALE = 1.0F;
inline constexpr float PORTRAIT_SCALE = -1.0F;

/// A tag tree whose node 0, "quality", sits in group "technical" and brings "rated" with it.
std::string qualityTags();

/// A tag definition file holding the given nodes (the XML of the root's children).
std::string tagDefinition(const std::string& nodes);

/// A new tagger made by the factory that the library's exported registration function enters
/// into a fresh type map. The library is opened with dlopen, as a host does.
std::unique_ptr<algorithms::tagging::Tagger> createRegisteredTagger();

/// The tagger's section with the two segmenter names and the tag file.
algorithms::PluginParameters qualityParameters(const std::string& labelsFile);

/// A temporary folder with a landscape network of the given input size, a portrait network of
/// the transposed size, and a factory configured for both as a host configures it.
class QualityNetworks {
 public:
  /// `taggerLayer` is the output layer the parameters of both networks name for the tagger.
  QualityNetworks(std::size_t landscapeWidth, std::size_t landscapeHeight,
                  const std::string& taggerLayer = "score");

  algorithms::misc::NeuralNetFactory& factory() { return networkFactory; }
  /// Writes `content` to a file of the folder and returns its path.
  std::string writeFile(const std::string& name, const std::string& content) const;

 private:
  TemporaryFolder folder;
  algorithms::misc::NeuralNetFactory networkFactory;
};

/// A tagger through all host steps up to `loadResources`, with the default tag tree unless
/// other tags are given.
class ConfiguredQualityTagger {
 public:
  ConfiguredQualityTagger(std::size_t landscapeWidth, std::size_t landscapeHeight,
                          const std::string& tags = qualityTags(),
                          const std::string& taggerLayer = "score");

  const algorithms::tagging::Tagger& tagger() const { return *qualityTagger; }
  algorithms::tagging::Tagger& tagger() { return *qualityTagger; }
  QualityNetworks& networks() { return qualityNetworks; }

 private:
  QualityNetworks qualityNetworks;
  std::unique_ptr<algorithms::tagging::Tagger> qualityTagger;
};

}  // namespace vyr::test
