#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <vyr/Export.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>

// Failures: createNeuralNet throws std::invalid_argument ("neural_net_interface: intel: ...") for
// missing files or a network with other than one input, std::runtime_error starting
// "IntelNeuralNetWrapper: " for what the engine cannot read or compile, and std::runtime_error
// ("neural_net_interface: ...") for the engines this build does not have.

namespace vyr::algorithms::neural_net_interface {

/// The OpenVINO devices the engine finds on this machine, such as "CPU".
VYR_EXPORT std::vector<std::string> getAvailableIntelDevices();

/// Builds a network on `engine` from its layer description `descriptionFile` and its weights
/// `weightsFile`. `outputLayers` are made obtainable from forward besides the network's own
/// outputs; an empty `inputShape` keeps the files' input size; `libsPath` is the folder of the
/// engine's device plug-in libraries; on the CPU the network computes in `inferencePrecision`,
/// and a non-empty `modelCacheFolder` keeps the compiled network there for later runs (a cache
/// that is stale, damaged or cannot be written is passed over).
/// Only the OpenVINO engine (INTEL) is built in.
VYR_EXPORT std::shared_ptr<NeuralNet> createNeuralNet(
    InferenceEngine engine, const std::string& descriptionFile, const std::string& weightsFile,
    const std::string& name, const std::vector<std::string>& outputLayers, const Shape& inputShape,
    const std::string& libsPath, const ThreadConfiguration& threadConfiguration,
    const InferencePrecision& inferencePrecision = InferencePrecision::F32,
    const std::string& modelCacheFolder = "");

/// The shape each layer of `outputLayers` has when the network of `descriptionFile` and
/// `weightsFile` on `engine` takes an input of `inputShape`, found from the files without
/// compiling the network: a host checks so at start-up a network it compiles only when it first
/// needs it. Fails as createNeuralNet does, a layer the network lacks included.
VYR_EXPORT std::unordered_map<std::string, Shape> predictNeuralNetShapes(
    InferenceEngine engine, const std::string& descriptionFile, const std::string& weightsFile,
    const std::vector<std::string>& outputLayers, const Shape& inputShape,
    const std::string& libsPath);

/// The OpenVINO device of every network created afterwards (initially the CPU). Call it before
/// creating networks, never while a creation runs.
VYR_EXPORT void setIntelDevice(const IntelDevice& device);

/// UNSUPPORTED: the Core ML engine's device setting; this build has no Core ML engine, so it
/// always throws std::runtime_error.
VYR_EXPORT void setCoreMLDeviceRestriction(const CoreMLDeviceRestriction& restriction);

}  // namespace vyr::algorithms::neural_net_interface
