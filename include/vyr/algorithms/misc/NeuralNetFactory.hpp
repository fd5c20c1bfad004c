#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <vyr/Export.hpp>
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>

// Failures: std::runtime_error starting "NeuralNetFactory - " for a name or task without an
// entry; the failures of createNeuralNet pass through, makeNeuralNets rethrowing the last.

namespace vyr::algorithms::misc {

/// Creates networks from their configuration, caches them by name and shares them with every
/// caller. The host configures it before handing it out; the configuration must not change
/// while networks are created or looked up. Creation and look-up are safe from several threads.
class VYR_EXPORT NeuralNetFactory {
 public:
  /// A libs-path argument equal to this selects the factory's own libs path.
  static constexpr char DEFAULT_LIBS_PATH[] = "./shared-libs";

  NeuralNetFactory() = default;
  NeuralNetFactory(const NeuralNetFactory&) = delete;
  NeuralNetFactory& operator=(const NeuralNetFactory&) = delete;

  /// Makes sure network `name` is cached, creating it outside the cache's lock if it is not.
  /// When two threads create the same name at once, the first to insert wins.
  void makeNeuralNet(const std::string& name, const std::string& libsPath);
  /// Creates every network of `names` on exactly `threadCount` worker threads, which take the
  /// names in order. Rethrows the last failure once every worker has ended.
  void makeNeuralNets(const std::vector<std::string>& names, const std::uint32_t& threadCount,
                      const std::string& libsPath);
  /// The cached network `name`; with `create`, an absent one is first created under the
  /// cache's lock, with the factory's libs path. The reference stays valid until reset.
  const std::shared_ptr<neural_net_interface::NeuralNet>& getNeuralNet(const std::string& name,
                                                                       bool create);

  /// Caches `network` under `name` in place of any network cached there, so that every later
  /// look-up of `name` (a tagger's among them) gets it: a host hands its taggers a network of its
  /// own this way, for example one that wraps a created network to read more of its outputs.
  /// Networks handed out before live on with their holders. Not while `name` is looked up.
  /// Throws std::invalid_argument for a null network.
  void setNeuralNet(const std::string& name,
                    std::shared_ptr<neural_net_interface::NeuralNet> network);

  std::set<std::string> getAssignedNeuralNets(const std::string& name) const;
  std::string getNeuralNetForTask(const std::string& element, const std::string& task) const;
  bool hasNeuralNetForTask(const std::string& element, const std::string& task) const;
  const NeuralNetworkParameters& getNeuralNetworkParameters(const std::string& name) const;

  void setParameterMap(const std::map<std::string, NeuralNetworkParameters>& map);
  void setAssignmentMap(const std::map<std::string, std::set<std::string>>& map);
  void setTasksMap(const std::map<std::pair<std::string, std::string>, std::string>& map);
  void setLibsPath(const std::string& path);
  /// Forgets every network and the whole configuration but the libs path. Networks still held
  /// by callers live on.
  void reset();

  /// Creates network `name` from its parameters, without touching the cache.
  std::shared_ptr<neural_net_interface::NeuralNet> makeNeuralNetInternal(
      const std::string& name, const std::string& libsPath) const;

 private:
  std::string libsPath;
  std::map<std::string, std::shared_ptr<neural_net_interface::NeuralNet>> neuralNets;
  // Guards neuralNets only; the configuration is read without it.
  std::mutex mutex;
  std::map<std::string, NeuralNetworkParameters> parameterMap;
  std::map<std::string, std::set<std::string>> assignmentMap;
  std::map<std::pair<std::string, std::string>, std::string> tasksMap;
};

}  // namespace vyr::algorithms::misc
