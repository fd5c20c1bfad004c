// vyr: the command-line host of the image-quality tagger.

#include <iostream>

#include <CLI/CLI.hpp>

#include <vyr/vyr.hpp>

namespace {

int printInfo() {
  std::cout << "vyr " << vyr::getVersion() << '\n';
  std::cout << "inference devices:";
  for (const auto& device : vyr::algorithms::neural_net_interface::getAvailableIntelDevices()) {
    std::cout << ' ' << device;
  }
  std::cout << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Rates the technical quality of photographs."};
  app.require_subcommand(1);
  auto* info = app.add_subcommand("info", "Print the library's version and the inference devices");
  CLI11_PARSE(app, argc, argv);
  if (info->parsed()) {
    return printInfo();
  }
  return 0;
}
