#include "RaterIdentity.hpp"

#include <fstream>
#include <vector>

#include "ContentFingerprint.hpp"
#include "rating/networks/HostNetworks.hpp"

namespace vyr::host {

namespace {

// Read in one piece into a buffer of the file's size: the weights of a network with pretrained
// layers are tens of megabytes, and a stream copied through a growing string took most of a
// store rerun's time before its first row.
void addFile(FingerprintBuilder& builder, const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary | std::ios::ate);
  const std::streamoff size = stream ? static_cast<std::streamoff>(stream.tellg()) : -1;
  std::vector<char> content(size > 0 ? static_cast<std::size_t>(size) : 0);
  stream.seekg(0);
  stream.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (!stream || size < 0) {
    throw ConfigurationError("the file " + file.string() + " cannot be read");
  }
  builder.add(content.data(), content.size());
}

// Settings enter by their values, files by their content: moving the files changes nothing.
void addNumber(FingerprintBuilder& builder, double value) { builder.add(&value, sizeof value); }

}  // namespace

std::string raterIdentity(const HostConfiguration& configuration, bool reportFaces) {
  FingerprintBuilder builder;
  for (const NetworkConfiguration& network : configuration.networks) {
    builder.add(network.name);
    builder.add(network.engine);
    addFile(builder, network.descriptionFile);
    addFile(builder, network.weightsFile);
    addNumber(builder, network.inputWidth);
    addNumber(builder, network.inputHeight);
    builder.add(network.layerUsedByTagger);
    builder.add(network.inferencePrecision);
  }
  builder.add(configuration.landscapeNetwork);
  builder.add(configuration.portraitNetwork);
  addFile(builder, configuration.tagDefinitionFile);
  addNumber(builder, reportFaces ? 1 : 0);
  if (!reportFaces) {
    // Ratings without faces reported once searched for them all the same; those are stale now
    // that none are searched for.
    builder.add("no face search");
  }
  if (configuration.faceDetector == FaceDetectorKind::HAAR) {
    builder.add("haar");
    addFile(builder, configuration.faceCascadeFile);
  } else {
    builder.add("neural");
    addNumber(builder, configuration.eyesClosed.threshold);
    addNumber(builder, configuration.eyesClosed.tagIndex);
  }
  // Every network the configuration names, whether or not this rating runs it: reportFaces,
  // above, tells the rest.
  for (const HostNetwork& network : hostNetworks()) {
    if (const auto files = network.files(configuration)) {
      builder.add(network.key);
      addFile(builder, files->descriptionFile);
      addFile(builder, files->weightsFile);
      for (const double setting : network.settings(configuration)) {
        addNumber(builder, setting);
      }
    }
  }
  for (const QualityBand& band : {configuration.lowQuality, configuration.highQuality}) {
    addNumber(builder, band.threshold);
    addNumber(builder, band.tagIndex);
  }
  if (configuration.causes) {
    builder.add(configuration.causes->layer);
    for (const CauseTag& tag : configuration.causes->tags) {
      builder.add(tag.name);
      addNumber(builder, tag.threshold);
      addNumber(builder, tag.tagIndex);
    }
  }
  return builder.finish();
}

}  // namespace vyr::host
