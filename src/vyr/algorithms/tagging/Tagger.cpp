/*
 * Passes the tagger's name on to Module and supplies an annotateIntermediate that throws a runtime
 * error built from its own signature, for taggers that bring no version of their own.
 */
#include <vyr/algorithms/tagging/Tagger.hpp>

#include <stdexcept>
#include <utility>

namespace vyr::algorithms::tagging {

Tagger::Tagger(std::string name) : Module(std::move(name)) {}

Tagger::~Tagger() = default;

std::vector<LocalizedIntermediateAnnotationResult> Tagger::annotateIntermediate(
    misc::ImageWrapper& /*image*/) const {
  throw std::runtime_error(notImplementedMessage(
      "\tconst std::vector<::vyr::algorithms::tagging::LocalizedIntermediateAnnotationResult> "
      "Tagger::annotateIntermediate(::vyr::algorithms::misc::ImageWrapper&) const"));
}

}  // namespace vyr::algorithms::tagging
