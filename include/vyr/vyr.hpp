#pragma once

// Every public header of the library.

#include <vyr/Export.hpp>
#include <vyr/Version.hpp>
#include <vyr/algorithms/Module.hpp>
#include <vyr/algorithms/PluginParameters.hpp>
#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/misc/NeuralNetFactory.hpp>
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>
#include <vyr/algorithms/neural_net_interface/Factory.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>
#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationLeaf.hpp>
#include <vyr/algorithms/tagging/AnnotationMap.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>
#include <vyr/algorithms/tagging/Tagger.hpp>
#include <vyr/algorithms/utility/TagAssignment.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsParser.hpp>
#include <vyr/algorithms/utility/XmlAnnotationsSchema.hpp>
#include <vyr/error_handling/AlgorithmsException.hpp>
#include <vyr/independent/punct_facet.hpp>
#include <vyr/independent/strtof.hpp>
#include <vyr/plugin/Factory.hpp>
#include <vyr/plugin/Registration.hpp>
#include <vyr/plugin/TypeMap.hpp>
