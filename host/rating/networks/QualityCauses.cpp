/*
 * Hands a layer's output from a network run to the code that started it, past a caller that did
 * not ask for it. A thread-local pointer links the two: forward finds the capture of its own
 * thread and stores the tensor there, and strengths reads it afterwards. A run on another thread
 * leaves nothing in this capture.
 */
#include "QualityCauses.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vyr::host {

namespace nni = algorithms::neural_net_interface;

namespace {

thread_local CauseLayerCapture* activeCapture = nullptr;

}  // namespace

CauseLayerCapture::CauseLayerCapture() {
  if (activeCapture != nullptr) {
    throw std::logic_error("a cause layer capture is already active on this thread");
  }
  activeCapture = this;
}

CauseLayerCapture::~CauseLayerCapture() { activeCapture = nullptr; }

CauseLayerCapture* CauseLayerCapture::active() { return activeCapture; }

std::vector<float> CauseLayerCapture::strengths(const std::string& layer, std::size_t count) const {
  if (!layerValues) {
    throw std::runtime_error("the tagger ran no network with the cause layer \"" + layer + "\"");
  }
  // Only the first row of the flattened tensor is read; values beyond count are ignored.
  const auto values = layerValues->flatten();
  if (values.empty() || values.front().size() < count) {
    throw std::runtime_error("the network's layer \"" + layer + "\" has fewer than " +
                             std::to_string(count) + " cause values");
  }
  return {values.front().begin(), values.front().begin() + static_cast<std::ptrdiff_t>(count)};
}

// The network must not be null: its name is read here.
CauseLayerNetwork::CauseLayerNetwork(std::shared_ptr<const nni::NeuralNet> network,
                                     std::string causeLayer)
    : ForwardingNetwork(network->getName(), network), causeLayer(std::move(causeLayer)) {}

std::unordered_map<std::string, std::shared_ptr<nni::Tensor>> CauseLayerNetwork::forward(
    const nni::InputData& data, const std::vector<std::string>& outputLayers,
    const boost::optional<std::string>& fromLayer) const {
  CauseLayerCapture* capture = CauseLayerCapture::active();
  if (capture == nullptr) {
    return ForwardingNetwork::forward(data, outputLayers, fromLayer);
  }
  const bool asked =
      std::find(outputLayers.begin(), outputLayers.end(), causeLayer) != outputLayers.end();
  std::vector<std::string> layers = outputLayers;
  if (!asked) {
    layers.push_back(causeLayer);
  }
  auto outputs = running().forward(data, layers, fromLayer);
  // A later run on this thread replaces the tensor, and the shared pointer keeps it alive after
  // the erase below.
  capture->layerValues = outputs.at(causeLayer);
  if (!asked) {
    outputs.erase(causeLayer);
  }
  return outputs;
}

}  // namespace vyr::host
