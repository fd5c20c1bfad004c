/*
 * Gives a named module its fallback behaviour: loading resources does nothing, while setters it
 * does not support throw an error that names the module and the function.
 */
#include <vyr/algorithms/Module.hpp>

#include <stdexcept>
#include <utility>

namespace vyr::algorithms {

Module::Module(std::string name) : name(std::move(name)) {}

Module::~Module() = default;

// Parameters meant for other modules are ignored; only an entry under this module's own name
// throws, so that settings are not dropped silently.
void Module::setPluginParameters(const PluginParameters& pluginParameters) {
  if (pluginParameters.count(name) != 0) {
    throw std::runtime_error(notImplementedMessage(
        "\tvirtual void Module::setPluginParameters(const PluginParameters& pluginParameters)"));
  }
}

void Module::setNeuralNetFactory(misc::NeuralNetFactory* /*neuralNetFactory*/) {
  throw std::runtime_error(notImplementedMessage(
      "\tvoid Module::setNeuralNetFactory(::vyr::algorithms::misc::NeuralNetFactory* "
      "neuralNetFactory)"));
}

void Module::loadResources() {}

const std::string& Module::getName() const { return name; }

std::string Module::notImplementedMessage(const std::string& signature) const {
  return "\n\tFunction not implemented for " + name + " : " + signature;
}

}  // namespace vyr::algorithms
