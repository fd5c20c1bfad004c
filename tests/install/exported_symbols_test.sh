#!/usr/bin/env bash
# The shared library exports the public toolkit and hides the engine unit and other internals.
set -euo pipefail
library=$1
# Functions and objects the library defines itself (T, D, B); vague-linkage symbols that engine
# headers instantiate (u, V, W) are left aside.
symbols=$(nm -D --defined-only -C "$library" | awk '$2 ~ /^[TDB]$/')

expect_exported() {
  grep -qF -- "$1" <<<"$symbols" || { echo "not exported: $1" >&2; exit 1; }
}
expect_hidden() {
  if grep -qF -- "$1" <<<"$symbols"; then echo "exported but internal: $1" >&2; exit 1; fi
}

expect_exported "vyr::getVersion()"
expect_exported "vyr::error_handling::AlgorithmsException::AlgorithmsException("
expect_exported "vyr::algorithms::Module::setPluginParameters("
expect_exported "vyr::algorithms::tagging::Tagger::annotateIntermediate("
expect_exported "vyr::algorithms::neural_net_interface::getAvailableIntelDevices"
expect_exported "vyr::algorithms::tagging::TaggerImageQuality::annotate("
expect_exported "vyr::algorithms::tagging::qualityNetworkWindow("
expect_exported "vyr::algorithms::tagging::qualityFaceCentre("
expect_exported "vyr::algorithms::tagging::qualityNetworkInputSize("
expect_exported "vyr::algorithms::misc::ImageWrapper::getImage("
expect_exported "vyr::algorithms::misc::resize("
expect_exported "vyr::algorithms::misc::NeuralNetFactory::getNeuralNet("
expect_exported "vyr::algorithms::neural_net_interface::createNeuralNet("
expect_exported "vyr::algorithms::segmentation::deserializeImageRegion("
expect_exported "vyr::algorithms::ip::regionOfInterest("
expect_exported "vyr::algorithms::utility::loadTagsFromXml("
expect_exported "vyr::algorithms::utility::assignTags("
expect_hidden "implementation_wrapper::engine::"
expect_hidden "implementation_wrapper::IntelNeuralNetWrapper::"
expect_hidden "ov::"
# The registration function is found by its plain name, so it must not be mangled.
nm -D --defined-only "$library" | grep -qE ' T boost_extension_exported_type_map_function$' ||
  { echo "not exported unmangled: boost_extension_exported_type_map_function" >&2; exit 1; }
echo "exports checked"
