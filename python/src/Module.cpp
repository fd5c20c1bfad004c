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
#include "decode/DecoderMessages.hpp"
#include "decode/ImageDecoder.hpp"
#include "decode/ImageFileDiscovery.hpp"
#include "decode/ImageFormats.hpp"
#include "rating/ParallelRating.hpp"

namespace nb = nanobind;
using vyr::python::PackagedRater;

namespace {

// (record, None), or (None, reason) for an image that cannot be rated.
nb::tuple pythonOutcome(const vyr::python::Outcome& outcome) {
  if (outcome.error.empty()) {
    return nb::make_tuple(vyr::python::pythonRecord(outcome.record), nb::none());
  }
  return nb::make_tuple(nb::none(), outcome.error);
}

nb::tuple rateFile(const PackagedRater& rater, const std::filesystem::path& file) {
  vyr::python::Outcome outcome;
  {
    nb::gil_scoped_release released;
    outcome = rater.rateFile(file);
  }
  return pythonOutcome(outcome);
}

nb::tuple rateImage(const PackagedRater& rater, const nb::ndarray<nb::ro>& array, bool bgr) {
  using vyr::python::ChannelOrder;
  const cv::Mat image =
      vyr::python::imageFromArray(array, bgr ? ChannelOrder::BGR : ChannelOrder::RGB);
  vyr::python::Outcome outcome;
  {
    // The caller's array stays referenced by this call, so its pixels outlive the rating.
    nb::gil_scoped_release released;
    outcome = rater.rateImage(image);
  }
  return pythonOutcome(outcome);
}

// One (record, None) or (None, reason) pair per file, in the files' order.
nb::list rateFiles(const PackagedRater& rater, const std::vector<std::filesystem::path>& files) {
  std::vector<vyr::python::Outcome> outcomes;
  {
    nb::gil_scoped_release released;
    outcomes = rater.rateFiles(files);
  }
  nb::list pairs;
  for (const auto& outcome : outcomes) {
    pairs.append(pythonOutcome(outcome));
  }
  return pairs;
}

// nanobind converts the argument before this body and the result after it, both under the GIL, so
// only the search itself runs without it.
std::vector<std::filesystem::path> findImageFiles(
    const std::vector<std::filesystem::path>& inputs) {
  nb::gil_scoped_release released;
  return vyr::host::findImageFiles(inputs);
}

}  // namespace

NB_MODULE(_vyr, module) {
  module.doc() = "The native part of vyr: the command-line host's rating, bound for Python.";
  // What decoder libraries print of a file they cannot read becomes that file's error, as the
  // command line reports it, instead of lines of their own on the process's standard error.
  // Python's own sys.stderr writes to the descriptor itself and is not affected.
  vyr::host::routeStandardErrorByThread();
  nb::exception<vyr::host::ConfigurationError>(module, "ConfigurationError", PyExc_ValueError);

  module.def("library_version", [] { return std::string(vyr::getVersion()); });
  module.attr("MAXIMUM_JOBS") = vyr::host::MAXIMUM_JOBS;
  module.attr("MAXIMUM_PIXELS") = vyr::host::MAXIMUM_DECODED_PIXELS;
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
      .def("rate_image", &rateImage, nb::arg("image").noconvert(), nb::arg("bgr"))
      .def("rate_files", &rateFiles, nb::arg("files"));
}
