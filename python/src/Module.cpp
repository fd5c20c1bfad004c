// The native part of the Python package vyr: the host's rating, its configuration and its file
// discovery, bound with the GIL released around every image's work.

#include <filesystem>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <vyr/Version.hpp>

#include "ImageArray.hpp"
#include "PackagedRater.hpp"
#include "PythonRecord.hpp"
#include "configuration/HostConfiguration.hpp"
#include "decode/ImageFileDiscovery.hpp"

namespace nb = nanobind;
using vyr::python::PackagedRater;

namespace {

nb::object rateFile(const PackagedRater& rater, const std::filesystem::path& file) {
  nlohmann::json record;
  {
    nb::gil_scoped_release released;
    record = rater.rateFile(file);
  }
  return vyr::python::pythonRecord(record);
}

nb::object rateImage(const PackagedRater& rater, const nb::ndarray<nb::ro>& array) {
  const cv::Mat image = vyr::python::imageFromArray(array);
  nlohmann::json record;
  {
    // The caller's array stays referenced by this call, so its pixels outlive the rating.
    nb::gil_scoped_release released;
    record = rater.rateImage(image);
  }
  return vyr::python::pythonRecord(record);
}

// One (record, None) or (None, reason) pair per file, in the files' order.
nb::list rateFiles(const PackagedRater& rater, const std::vector<std::filesystem::path>& files) {
  std::vector<vyr::python::FileOutcome> outcomes;
  {
    nb::gil_scoped_release released;
    outcomes = rater.rateFiles(files);
  }
  nb::list pairs;
  for (const auto& outcome : outcomes) {
    if (outcome.error.empty()) {
      pairs.append(nb::make_tuple(vyr::python::pythonRecord(outcome.record), nb::none()));
    } else {
      pairs.append(nb::make_tuple(nb::none(), outcome.error));
    }
  }
  return pairs;
}

std::vector<std::filesystem::path> findImageFiles(
    const std::vector<std::filesystem::path>& inputs) {
  nb::gil_scoped_release released;
  return vyr::host::findImageFiles(inputs);
}

}  // namespace

NB_MODULE(_vyr, module) {
  module.doc() = "The native part of vyr: the command-line host's rating, bound for Python.";
  nb::exception<vyr::host::ConfigurationError>(module, "ConfigurationError", PyExc_ValueError);
  nb::exception<vyr::python::RatingError>(module, "RatingError", PyExc_RuntimeError);

  module.def("library_version", [] { return std::string(vyr::getVersion()); });
  module.def(
      "check_configuration",
      [](const std::filesystem::path& file) { vyr::host::readHostConfiguration(file); },
      nb::arg("file"),
      "Reads a host configuration as a rater does, without loading its networks; raises "
      "ConfigurationError naming the faulty file or key.");
  module.def("find_image_files", &findImageFiles, nb::arg("inputs"),
             "The image files among files and folders (searched recursively), as the host finds "
             "them.");

  nb::class_<PackagedRater>(module, "_Rater")
      .def(nb::init<const std::filesystem::path&, unsigned int>(), nb::arg("configuration"),
           nb::arg("jobs"), nb::call_guard<nb::gil_scoped_release>())
      .def_prop_ro("jobs", &PackagedRater::getJobs)
      .def("rate_file", &rateFile, nb::arg("file"))
      .def("rate_image", &rateImage, nb::arg("image").noconvert())
      .def("rate_files", &rateFiles, nb::arg("files"));
}
