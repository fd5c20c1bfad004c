#include <iostream>

#include <vyr/vyr.hpp>

int main() {
  const vyr::error_handling::AlgorithmsException error(
      vyr::error_handling::AlgorithmsStatusCodes::IMAGE_TOO_SMALL, "from the installed library");
  std::cout << vyr::getVersion() << '\n' << error.what() << '\n';
}
