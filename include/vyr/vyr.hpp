#pragma once

// Every public header of the library.

#include <vyr/Export.hpp>
#include <vyr/Version.hpp>
#include <vyr/algorithms/ExifOrientation.hpp>
#include <vyr/algorithms/Module.hpp>
#include <vyr/algorithms/PluginParameters.hpp>
#include <vyr/algorithms/ip/AffineTransform.hpp>
#include <vyr/algorithms/ip/RegionOfInterest.hpp>
#include <vyr/algorithms/ip/RotatedRectangle.hpp>
#include <vyr/algorithms/misc/ImagePreprocessor.hpp>
#include <vyr/algorithms/misc/ImageWrapper.hpp>
#include <vyr/algorithms/misc/NeuralNetFactory.hpp>
#include <vyr/algorithms/misc/NeuralNetworkParameters.hpp>
#include <vyr/algorithms/misc/ResizePrimitives.hpp>
#include <vyr/algorithms/neural_net_interface/Factory.hpp>
#include <vyr/algorithms/neural_net_interface/NeuralNet.hpp>
#include <vyr/algorithms/neural_net_interface/Types.hpp>
#include <vyr/algorithms/segmentation/CircularImageRegion.hpp>
#include <vyr/algorithms/segmentation/FaceImageRegion.hpp>
#include <vyr/algorithms/segmentation/ImageRegion.hpp>
#include <vyr/algorithms/segmentation/PolygonalImageRegion.hpp>
#include <vyr/algorithms/segmentation/RectangularImageRegion.hpp>
#include <vyr/algorithms/segmentation/RegionType.hpp>
#include <vyr/algorithms/tagging/AnnotationResult.hpp>
#include <vyr/algorithms/tagging/Tagger.hpp>
#include <vyr/error_handling/AlgorithmsException.hpp>
#include <vyr/plugin/Factory.hpp>
#include <vyr/plugin/Registration.hpp>
#include <vyr/plugin/TypeMap.hpp>
