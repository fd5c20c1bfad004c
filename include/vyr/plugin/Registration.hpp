#pragma once

#include <map>
#include <string>

#include <vyr/algorithms/tagging/Tagger.hpp>
#include <vyr/plugin/Factory.hpp>
#include <vyr/plugin/TypeMap.hpp>

// Failures: the registration function throws only what allocation throws.

namespace vyr::plugin {

/// The entry of a host's type map that maps tagger names to their factories.
using TaggerFactories = std::map<std::string, Factory<algorithms::tagging::Tagger>>;

/// The unmangled name under which a plug-in exports its registration function.
inline constexpr const char* REGISTRATION_FUNCTION_NAME =
    "boost_extension_exported_type_map_function";

/// The type of the registration function, as a host finds it with dlsym.
using RegistrationFunction = void (*)(TypeMap&);

}  // namespace vyr::plugin
