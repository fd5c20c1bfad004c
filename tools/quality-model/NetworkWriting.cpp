/*
 * Writes the whole-image network and the detail network to disk, then proves each by reading it
 * back and running it on images kept for the purpose. A network's outputs are compared with
 * applyHead on the features stored with the same images, so graph, weights and file format are
 * tested together. A mismatch throws and ends the writing at that point, which means the detail
 * network is reached only after the first one has passed.
 */
#include "NetworkWriting.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <stdexcept>

#include "HeadFitting.hpp"
#include "ReportedCauses.hpp"

namespace vyr::tools::quality_model {

namespace {

// Largest difference allowed between the written network's score and the head's score computed
// in double precision: the network folds the standardisation into 32-bit weights.
constexpr double SCORE_TOLERANCE = 1e-4;

// Runs the written network on the kept images and compares it with the head.
void checkWrittenNetwork(const std::string& definition, const std::string& weights,
                         const QualityHead& head, const std::vector<QualityHead>& causeHeads,
                         const std::vector<CheckImage>& images) {
  // Loading from the files, not from memory, brings the serialisation into the comparison.
  auto network = NetworkRunner::read(definition.c_str(), weights.c_str());
  double largest = 0.0;
  double lowest = 1.0;
  double highest = 0.0;
  for (const CheckImage& image : images) {
    const std::vector<float> outputs = network->run(image.planarBgr);
    // Output 0 is the score and output 1 + i belongs to cause head i. With two cause heads three
    // values are expected; the detail network, which has none, must give exactly one.
    if (outputs.size() != 1 + causeHeads.size()) {
      throw std::runtime_error("the written network does not have the score and every cause");
    }
    const double fitted = applyHead(head, image.features);
    largest = std::max(largest, std::abs(static_cast<double>(outputs[0]) - fitted));
    for (std::size_t cause = 0; cause < causeHeads.size(); ++cause) {
      // Causes share one maximum with the score, so a single deviating cause fails the check as
      // well.
      largest = std::max(largest, std::abs(static_cast<double>(outputs[1 + cause]) -
                                           applyHead(causeHeads[cause], image.features)));
    }
    lowest = std::min(lowest, fitted);
    highest = std::max(highest, fitted);
  }
  std::cout << std::defaultfloat << std::setprecision(6)
            << "written network against the head: largest difference " << largest << " on "
            << images.size() << " images scored " << lowest << " to " << highest << "\n";
  // A score of 0.7320 against a fitted 0.7322 differs by 0.0002 and is rejected.
  if (!(largest <= SCORE_TOLERANCE)) {
    throw std::runtime_error("the written network does not compute the fitted head");
  }
}

}  // namespace

void writeNetworks(const std::filesystem::path& folder, const BuiltNetworks& networks,
                   const Collected& collected, const std::string& pretrainedFeatures) {
  // Missing parent folders are created too, and an existing folder is accepted.
  std::filesystem::create_directories(folder);
  const auto definition = (folder / "image-quality.xml").string();
  const auto weights = (folder / "image-quality.bin").string();
  writeQualityNetwork(definition.c_str(), weights.c_str(), INPUT_WIDTH, INPUT_HEIGHT, networks.head,
                      networks.causeHeads, pretrainedFeatures);
  checkWrittenNetwork(definition, weights, networks.head, networks.causeHeads,
                      collected.checkImages);
  std::cout << "written: " << definition << ", " << weights << ", " << writeCauseList(definition)
            << "\n";
  const auto detailDefinition = (folder / "image-quality-detail.xml").string();
  const auto detailWeights = (folder / "image-quality-detail.bin").string();
  // The empty list leaves this network without cause outputs, and the check below passes the same
  // empty list to match. Its input is a square of DETAIL_SIDE, so it needs check images of its
  // own.
  writeQualityNetwork(detailDefinition.c_str(), detailWeights.c_str(), DETAIL_SIDE, DETAIL_SIDE,
                      networks.detailHead, {});
  checkWrittenNetwork(detailDefinition, detailWeights, networks.detailHead, {},
                      collected.detailCheckImages);
  // The weight is not passed to writeQualityNetwork, so it is reported here for the host's
  // settings.
  std::cout << "written: " << detailDefinition << ", " << detailWeights
            << "; the host's detail weight: " << networks.detailWeight << "\n";
}

}  // namespace vyr::tools::quality_model
