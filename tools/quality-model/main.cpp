// Builds the second-generation image-quality network and the host's detail network: computes the
// network's own features and those of a pretrained network's early layers on graded degradations
// of real photographs (at the network's cover size, at their own size and at scales between),
// fits the head to multi-scale SSIM targets and one head per cause to the strength of the cause
// on the training photographs, fits the detail network on the most detailed window of each copy
// at the host's decoding resolution and the share of its score, evaluates everything against
// the landed network and BRISQUE on the held-out photographs and writes both networks as IR.

#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "Degradations.hpp"
#include "Evaluation.hpp"
#include "HeldOutReport.hpp"
#include "NetworkWriting.hpp"
#include "PhotographSet.hpp"
#include "SampleCollection.hpp"
#include "Training.hpp"

namespace {

using namespace vyr::tools::quality_model;

void run(const std::filesystem::path& photographList, const std::filesystem::path& fetchedFolder,
         const std::filesystem::path& landedFolder, const std::filesystem::path& folder,
         const std::filesystem::path& pretrainedFeatures) {
  const std::vector<Photograph> photographs =
      readCalibrationPhotographs(photographList, fetchedFolder);
  printPhotographs(photographs);
  // The landed network is read before the new one is written, which may be over it.
  const Collected collected = collectAll(photographs, landedFolder, pretrainedFeatures);
  const std::vector<Sample>& samples = collected.samples;
  const HeadTraining training = chooseTraining(samples);
  QualityHead head = fitOn(
      samples, [](const Sample& sample) { return !sample.heldOut; }, training);
  // Fitted, the head scores on the target's own scale; the network scores on the score scale.
  head.scoreExponent = static_cast<float>(SCALE_EXPONENT / training.targetExponent);
  const std::vector<QualityHead> causeHeads = fitCauseHeads(samples);
  const std::vector<Sample> detailSamples = detailSamplesOf(samples);
  const double detailWeight = chooseDetailWeight(samples, detailSamples, training);
  QualityHead detailHead = fitOn(
      detailSamples, [](const Sample& sample) { return !sample.heldOut; }, training);
  detailHead.scoreExponent = head.scoreExponent;
  std::cout << "\nfit on the training photographs (cover size and random scales):\n\n";
  printEvaluation(std::cout, scoreSide(samples, head, false), degradationFamilies());
  for (const auto& [view, name] : {std::pair{View::OWN_SIZE, "degraded at their own size"},
                                   std::pair{View::COVER, "degraded at the cover size"}}) {
    std::cout << "\nheld-out photographs, " << name << ":\n\n";
    const std::vector<ScoredImage> heldOut = scoreView(samples, head, view);
    printEvaluation(std::cout, heldOut, degradationFamilies());
    printLevelMeanFigures(scoreSide(samples, head, false), heldOut);
    printCauseDetection(samples, causeHeads, view);
    std::cout << "\nthe same, the detail network alone (its window at the host's resolution):\n\n";
    printEvaluation(std::cout, scoreDetailView(samples, head, detailHead, -1.0, view),
                    degradationFamilies());
    std::cout << "\nthe same, the reported score (detail weight " << detailWeight << "):\n\n";
    printEvaluation(std::cout, scoreDetailView(samples, head, detailHead, detailWeight, view),
                    degradationFamilies());
  }
  writeNetworks(folder, {head, causeHeads, detailHead, detailWeight}, collected,
                pretrainedFeatures.string());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Builds and calibrates the second-generation image-quality network and the host's detail "
      "network."};
  std::string photographs = "data/calibration-photographs.tsv";
  std::string fetched = "build/calibration-photographs";
  // The default output holds no committed network: models/ holds the default network, which
  // another builder makes, and a run with the defaults must not overwrite it.
  std::string folder = "build/quality-model";
  std::string landed = "models";
  app.add_option("--photographs", photographs, "the list of calibration photographs");
  app.add_option("--fetched-photographs", fetched,
                 "folder scripts/fetch_calibration_photographs.py fetched the photographs of "
                 "registry packages into");
  app.add_option("--output", folder, "folder the network files are written to")
      ->capture_default_str();
  app.add_option("--landed", landed,
                 "folder whose image-quality network (image-quality.xml and .bin) is evaluated "
                 "beside the new one")
      ->capture_default_str();
  std::string pretrained = "build/pretrained/pose-features.xml";
  app.add_option("--pretrained-features", pretrained,
                 "the feature network (IR) of a pretrained network's early layers that "
                 "scripts/pretrained_features.py writes; its outputs join the network's own "
                 "features and the written network holds it; empty for none");
  CLI11_PARSE(app, argc, argv);
  try {
    run(photographs, fetched, landed, folder, pretrained);
  } catch (const std::exception& error) {
    std::cerr << "vyr-quality-model: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
