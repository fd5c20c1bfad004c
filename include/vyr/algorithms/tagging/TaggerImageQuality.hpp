#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vyr/Export.hpp>
#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/Tagger.hpp>
#include <vyr/plugin/TypeMap.hpp>

// Failures: std::runtime_error starting "TaggerImageQuality: " for steps taken out of order and
// for missing or empty parameters, a missing tag file, a region count other than one from the
// entire-image segmenter, a face-segmenter region that is not a face and an empty network output;
// std::out_of_range for a missing segmenter key or output layer. The factory's, the tag parser's,
// the image wrapper's and the network's own exceptions pass through unchanged, as does
// boost::filesystem's for a tag path whose status cannot be read.

namespace vyr::algorithms {
namespace neural_net_interface {
class NeuralNet;
}

namespace tagging {

/// The names a host and the image-quality tagger share: the tagger's name (also the section of
/// its plug-in parameters and its element in the factory's task table), the tasks of its two
/// networks, and the keys of its plug-in parameters.
namespace image_quality {
inline constexpr char TAGGER_NAME[] = "ImageQualityTagger";
/// The network for images at least as wide as high.
inline constexpr char NN_TASK_IQA_REGRESSOR_H[] = "IMAGE_QUALITY_H";
/// The network for images higher than wide; it takes the landscape network's input transposed.
inline constexpr char NN_TASK_IQA_REGRESSOR_V[] = "IMAGE_QUALITY_V";
/// The name of the segmenter that adds the one whole-image region.
inline constexpr char PARAMETER_ENTIRE_IMAGE_SEGMENTER[] = "ENTIRE_IMAGE_SEGMENTER";
/// The name of the segmenter that adds the face regions.
inline constexpr char PARAMETER_FACE_SEGMENTER[] = "FACE_SEGMENTER";
/// The path of the tag definition file.
inline constexpr char PARAMETER_LABELS_XML[] = "LABELS";
}  // namespace image_quality

/// Rates the technical quality of a photograph with a landscape or a portrait regression
/// network and reports the score as the tag of node 0 of its tag tree. Registered as
/// "ImageQualityTagger".
class VYR_EXPORT TaggerImageQuality : public Tagger {
 public:
  TaggerImageQuality();
  ~TaggerImageQuality() override;

  /// Binds the host's factory (not owned; it must outlive the tagger) and looks up the
  /// networks of the tasks "IMAGE_QUALITY_H" and "IMAGE_QUALITY_V".
  void setNeuralNetFactory(misc::NeuralNetFactory* neuralNetFactory) override;

  /// Reads the entire-image and face segmenter names and loads the tag definition file named by
  /// "LABELS" from the section "ImageQualityTagger".
  void setPluginParameters(const PluginParameters& pluginParameters) override;

  /// Has the factory create (or share) both networks.
  void loadResources() override;

  /// One result for the whole-image region: its tags for the network's score of the image,
  /// resized to cover the network input and cut around the faces.
  std::vector<LocalizedAnnotationResult> annotate(misc::ImageWrapper& image) const override;

 private:
  std::string neuralNetNameH;
  std::string neuralNetNameV;
  std::shared_ptr<neural_net_interface::NeuralNet> neuralNetH;
  std::shared_ptr<neural_net_interface::NeuralNet> neuralNetV;
  AnnotationMap annotationMap;
  std::string entireImageSegmenter;
  std::string faceSegmenter;
};

}  // namespace tagging
}  // namespace vyr::algorithms

/// The plug-in's registration function, exported unmangled for hosts that find it with dlsym:
/// enters the factory of TaggerImageQuality under "ImageQualityTagger" in the type map's
/// tagger factories. Calling it again sets the same factory again.
extern "C" VYR_EXPORT void boost_extension_exported_type_map_function(vyr::plugin::TypeMap& types);
