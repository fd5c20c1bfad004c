#include <vyr/algorithms/misc/NeuralNetFactory.hpp>

#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include <vyr/algorithms/neural_net_interface/Factory.hpp>

#include "vyr/error_handling/UnitErrors.hpp"

namespace vyr::algorithms::misc {

namespace nni = neural_net_interface;

namespace {

constexpr error_handling::UnitErrors ERRORS{"NeuralNetFactory - "};

// Width and height, with or without a batch size, fix the input size; anything less keeps the
// size the network's files define. Images always have three colour channels.
nni::Shape inputShapeOf(const NeuralNetworkParameters& parameters) {
  if (!parameters.hasImageWidth() || !parameters.hasImageHeight()) {
    return nni::Shape();
  }
  if (parameters.hasBatchSize()) {
    return nni::Shape(parameters.getBatchSize(), parameters.getImageWidth(),
                      parameters.getImageHeight(), 3);
  }
  return nni::Shape(parameters.getImageWidth(), parameters.getImageHeight(), 3);
}

}  // namespace

std::shared_ptr<nni::NeuralNet> NeuralNetFactory::makeNeuralNetInternal(
    const std::string& name, const std::string& libsPath) const {
  const auto entry = parameterMap.find(name);
  if (entry == parameterMap.end()) {
    throw ERRORS.runtimeError("Neural net parameter for '" + name + "' not found!");
  }
  const NeuralNetworkParameters& parameters = entry->second;
  const std::string& effectiveLibsPath = libsPath == DEFAULT_LIBS_PATH ? this->libsPath : libsPath;
  const std::vector<std::string> outputLayers = parameters.hasAdditionalOutputLayers()
                                                    ? parameters.additionalOutputLayers()
                                                    : std::vector<std::string>{};
  return nni::createNeuralNet(parameters.getInferenceEngine(), parameters.getParameterFile(),
                              parameters.getModelFile(), name, outputLayers,
                              inputShapeOf(parameters), effectiveLibsPath,
                              parameters.getThreadConfiguration(),
                              parameters.getInferencePrecision(), parameters.getModelCacheFolder());
}

void NeuralNetFactory::makeNeuralNet(const std::string& name, const std::string& libsPath) {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (neuralNets.count(name) != 0) {
      return;
    }
  }
  // Created without the lock, so that different networks are created in parallel.
  auto network = makeNeuralNetInternal(name, libsPath);
  const std::lock_guard<std::mutex> lock(mutex);
  neuralNets.emplace(name, std::move(network));
}

void NeuralNetFactory::makeNeuralNets(const std::vector<std::string>& names,
                                      const std::uint32_t& threadCount,
                                      const std::string& libsPath) {
  auto cursor = names.begin();
  std::mutex cursorMutex;
  std::exception_ptr failure;
  std::mutex failureMutex;
  // A worker takes the next name as soon as it is free; one that fails stops taking names.
  // It never holds both mutexes, nor the cursor's while creating.
  const auto work = [&] {
    for (;;) {
      std::string name;
      {
        const std::lock_guard<std::mutex> lock(cursorMutex);
        if (cursor == names.end()) {
          return;
        }
        name = *cursor++;
      }
      try {
        makeNeuralNet(name, libsPath);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureMutex);
        failure = std::current_exception();
        return;
      }
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threadCount);
  const auto joinAll = [&] {
    for (auto& worker : workers) {
      worker.join();
    }
  };
  try {
    for (std::uint32_t index = 0; index < threadCount; ++index) {
      workers.emplace_back(work);
    }
  } catch (...) {
    // The workers already started use this call's cursor and slot: they must end first.
    joinAll();
    throw;
  }
  joinAll();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

const std::shared_ptr<nni::NeuralNet>& NeuralNetFactory::getNeuralNet(const std::string& name,
                                                                      bool create) {
  std::map<std::string, std::shared_ptr<nni::NeuralNet>>::iterator entry;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    entry = neuralNets.find(name);
    if (entry == neuralNets.end()) {
      if (!create) {
        throw ERRORS.runtimeError("Neural net " + name + " not found!");
      }
      // Created under the lock: every other user of the cache waits for it. With the factory's
      // own libs path, so that a host's setLibsPath reaches the networks its taggers create.
      entry = neuralNets.emplace(name, makeNeuralNetInternal(name, DEFAULT_LIBS_PATH)).first;
    }
  }
  // Map entries stay where they are until reset, which must not run concurrently.
  return entry->second;
}

void NeuralNetFactory::setNeuralNet(const std::string& name,
                                    std::shared_ptr<nni::NeuralNet> network) {
  if (!network) {
    throw ERRORS.invalidArgument("No neural net to cache as " + name + "!");
  }
  const std::lock_guard<std::mutex> lock(mutex);
  neuralNets.insert_or_assign(name, std::move(network));
}

std::set<std::string> NeuralNetFactory::getAssignedNeuralNets(const std::string& name) const {
  const auto entry = assignmentMap.find(name);
  if (entry == assignmentMap.end()) {
    throw ERRORS.runtimeError("Neural net assignment for " + name + " not found!");
  }
  return entry->second;
}

std::string NeuralNetFactory::getNeuralNetForTask(const std::string& element,
                                                  const std::string& task) const {
  const auto entry = tasksMap.find({element, task});
  if (entry == tasksMap.end()) {
    throw ERRORS.runtimeError("Neural net for element " + element + " and task " + task +
                              " not found!");
  }
  return entry->second;
}

bool NeuralNetFactory::hasNeuralNetForTask(const std::string& element,
                                           const std::string& task) const {
  return tasksMap.count({element, task}) != 0;
}

const NeuralNetworkParameters& NeuralNetFactory::getNeuralNetworkParameters(
    const std::string& name) const {
  const auto entry = parameterMap.find(name);
  if (entry == parameterMap.end()) {
    throw ERRORS.runtimeError("Neural network parameters for neural net '" + name + "' not found!");
  }
  return entry->second;
}

void NeuralNetFactory::setParameterMap(const std::map<std::string, NeuralNetworkParameters>& map) {
  parameterMap = map;
}

void NeuralNetFactory::setAssignmentMap(const std::map<std::string, std::set<std::string>>& map) {
  assignmentMap = map;
}

void NeuralNetFactory::setTasksMap(
    const std::map<std::pair<std::string, std::string>, std::string>& map) {
  tasksMap = map;
}

void NeuralNetFactory::setLibsPath(const std::string& path) { libsPath = path; }

void NeuralNetFactory::reset() {
  neuralNets.clear();
  parameterMap.clear();
  assignmentMap.clear();
  tasksMap.clear();
}

}  // namespace vyr::algorithms::misc
