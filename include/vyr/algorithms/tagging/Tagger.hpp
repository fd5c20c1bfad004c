#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/Export.hpp>
#include <vyr/algorithms/Module.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>

namespace vyr::algorithms {
namespace misc {
class ImageWrapper;
}

namespace tagging {

/// A module that turns an image with its segmented regions into tags per region.
class VYR_EXPORT Tagger : public Module {
 public:
  ~Tagger() override;

  void setPluginParameters(const PluginParameters& pluginParameters) override = 0;

  /// Tags per region. The wrapper is not const because resized copies enter its cache.
  virtual std::vector<LocalizedAnnotationResult> annotate(misc::ImageWrapper& image) const = 0;
  /// UNSUPPORTED: kept for the host's plug-in convention; no tagger of this library
  /// implements it, and the default throws std::runtime_error with the "not implemented" message.
  virtual std::vector<LocalizedIntermediateAnnotationResult> annotateIntermediate(
      misc::ImageWrapper& image) const;

 protected:
  explicit Tagger(std::string name);

  // UNSUPPORTED: carried for the host's plug-in convention (interfaceRevision and
  // schedulingPriority); this library never reads or changes them.
  std::uint64_t interfaceRevision = 1;
  misc::NeuralNetFactory* neuralNetFactory = nullptr;  // not owned; the host's factory
  std::int32_t schedulingPriority = 4;
  // Segmenters whose regions this tagger reads; grows with every configuration.
  std::vector<std::string> requiredSegmenters;
};

}  // namespace tagging
}  // namespace vyr::algorithms
