#pragma once

#include <string>

#include <vyr/Export.hpp>
#include <vyr/algorithms/PluginParameters.hpp>

namespace vyr::algorithms {

namespace misc {
class NeuralNetFactory;
}

/// Base of every analysis module a host drives. The optional operations throw a
/// "not implemented" message that names the module and the operation.
class VYR_EXPORT Module {
 public:
  virtual ~Module();

  /// Accepts parameters that hold no section for this module; rejects those that do.
  virtual void setPluginParameters(const PluginParameters& pluginParameters);
  /// UNSUPPORTED by a module without networks: the default always throws the "not implemented"
  /// message; a tagger that uses networks overrides it.
  virtual void setNeuralNetFactory(misc::NeuralNetFactory* neuralNetFactory);
  virtual void loadResources();

  const std::string& getName() const;

 protected:
  explicit Module(std::string name);
  Module(const Module&) = default;
  Module& operator=(const Module&) = default;

  /// The "not implemented" message for the operation described by `signature`.
  std::string notImplementedMessage(const std::string& signature) const;

  // The key of the module's section in PluginParameters; never changes after construction.
  std::string name;
};

}  // namespace vyr::algorithms
