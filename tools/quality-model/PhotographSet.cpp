#include "PhotographSet.hpp"

#include <utility>

#include <vyr/algorithms/misc/ResizePrimitives.hpp>
#include <vyr/algorithms/tagging/QualityWindow.hpp>

namespace vyr::tools::quality_model {

const std::vector<Photograph>& calibrationPhotographs() {
  static const std::vector<Photograph> photographs = [] {
    const std::string examples = "/usr/share/doc/opencv-doc/examples/";
    // Two views of one scene (aero1 and aero3) stay on the same side of the split; the second
    // views of the held-out or training scenes (leuvenB, aloeR, graf3, rubberwhale2, right) are
    // left out altogether.
    const std::vector<std::pair<std::string, bool>> opencvExamples = {
        {"data/aero1.jpg", false},        {"data/aero3.jpg", false},
        {"data/aloeL.jpg", false},        {"data/apple.jpg", false},
        {"data/board.jpg", false},        {"data/butterfly.jpg", false},
        {"data/chicky_512.png", false},   {"data/ela_original.jpg", false},
        {"data/graf1.png", false},        {"data/home.jpg", false},
        {"data/left.jpg", false},         {"data/orange.jpg", false},
        {"data/rubberwhale1.png", false}, {"data/stuff.jpg", false},
        {"data/baboon.jpg", true},        {"data/building.jpg", true},
        {"data/fruits.jpg", true},        {"data/leuvenA.jpg", true},
        {"data/messi5.jpg", true},        {"data/smarties.png", true},
        {"data/squirrel_cls.jpg", true},  {"alphamat/input_images/plant.jpg", false},
        {"hfs/data/000.jpg", false},      {"hfs/data/001.jpg", false},
        {"hfs/data/002.jpg", true},       {"text/scenetext01.jpg", false},
        {"text/scenetext02.jpg", false},  {"text/scenetext03.jpg", false},
        {"text/scenetext04.jpg", true},   {"text/scenetext05.jpg", false},
        {"text/scenetext06.jpg", true},   {"data/basketball1.png", false},
        {"data/box_in_scene.png", true}};
    // The real photographs among the wallpapers, in the size every one of them comes in.
    const std::vector<std::pair<std::string, bool>> wallpapers = {
        {"BytheWater", false}, {"ColdRipple", false},   {"DarkestHour", false},
        {"EveningGlow", true}, {"FallenLeaf", false},   {"Grey", true},
        {"Kite", false},       {"OneStandsOut", false}, {"Path", false},
        {"summer_1am", true}};
    // The photographs among scikit-image's sample images; its scientific images (the Hubble
    // deep field, the retina) and the grey ones are left out.
    const std::vector<std::pair<std::string, bool>> scikitImages = {{"astronaut.png", false},
                                                                    {"chelsea.png", true},
                                                                    {"coffee.png", false},
                                                                    {"motorcycle_left.png", false},
                                                                    {"rocket.jpg", true}};
    // The photographs among the wallpapers of Lomiri (as shipped with Ubuntu Touch 16.04 and
    // 20.04) and of MATE's nature folder, and matplotlib's portrait sample. Within each package,
    // in name order, every third photograph is held out. Left out as renders or paintings:
    // analogpattern, umang, Fossa, Infinite-Sea, Painting-Colors and MATE's other folders.
    const std::vector<std::pair<std::string, bool>> lomiriWallpapers = {
        {"Bridge_by_Sander_Klootwijk.jpg", false},
        {"Dragonfly_by_Bolly.jpg", false},
        {"Picture_0B_by_freespace.jpg", true},
        {"Picture_1A_by_freespace.jpg", false},
        {"Wine_by_Jakkub_Mede.jpg", false},
        {"aitzgorri_by_Aitzol_Berasategi.jpg", true},
        {"free_by_Peter_Nerlich.jpg", false},
        {"friends_by_Aitzol_Berasategi.jpg", false},
        {"greentock_by_Peter_Nerlich.jpg", true},
        {"life_by_Aitzol_Berasategi.jpg", false},
        {"picosdeeuropa_by_Aitzol_Berasategi.jpg", false},
        {"seeding_by_Clements_Engelhardt.jpg", true},
        {"sunset_by_Aitzol_Berasategi.jpg", false}};
    const std::vector<std::pair<std::string, bool>> mateNature = {
        {"Aqua.jpg", false},        {"Blinds.jpg", false},    {"Dune.jpg", true},
        {"FreshFlower.jpg", false}, {"Garden.jpg", false},    {"GreenMeadow.jpg", true},
        {"LadyBird.jpg", false},    {"RainDrops.jpg", false}, {"Storm.jpg", true},
        {"TwoWings.jpg", false},    {"Wood.jpg", false},      {"YellowFlower.jpg", true}};
    std::vector<Photograph> all;
    for (const auto& [file, heldOut] : opencvExamples) {
      all.push_back({"opencv-doc", examples + file, heldOut});
    }
    for (const auto& [name, heldOut] : wallpapers) {
      all.push_back({"plasma-workspace-wallpapers",
                     "/usr/share/wallpapers/" + name + "/contents/images/1280x1024.jpg", heldOut});
    }
    for (const auto& [file, heldOut] : scikitImages) {
      all.push_back(
          {"python3-skimage", "/usr/lib/python3/dist-packages/skimage/data/" + file, heldOut});
    }
    for (const auto& [file, heldOut] : lomiriWallpapers) {
      all.push_back({"lomiri-wallpapers-16.04", "/usr/share/backgrounds/" + file, heldOut});
    }
    all.push_back(
        {"lomiri-wallpapers-20.04", "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg", false});
    for (const auto& [file, heldOut] : mateNature) {
      all.push_back({"mate-backgrounds", "/usr/share/backgrounds/mate/nature/" + file, heldOut});
    }
    all.push_back({"python-matplotlib-data",
                   "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", false});
    return all;
  }();
  return photographs;
}

cv::Mat coverForNetwork(const cv::Mat& photograph, int width, int height) {
  cv::Mat resized;
  algorithms::misc::resize(photograph, resized, cv::Size(width, height),
                           algorithms::misc::ResizeMethod::HIGH_QUALITY_COVER);
  return resized;
}

cv::Mat prepareForNetwork(const cv::Mat& photograph, int width, int height) {
  const cv::Mat resized = coverForNetwork(photograph, width, height);
  // The centred window the tagger cuts from a photograph without faces.
  const cv::Rect window = algorithms::tagging::qualityNetworkWindow(
      resized.size(), cv::Size(width, height), cv::Point2f(0.5F, 0.5F));
  return resized(window).clone();
}

std::vector<float> toPlanarFloats(const cv::Mat& prepared) {
  std::vector<cv::Mat> channels;
  cv::split(prepared, channels);
  std::vector<float> planar;
  planar.reserve(prepared.total() * 3);
  for (const cv::Mat& channel : channels) {
    cv::Mat asFloat;
    channel.convertTo(asFloat, CV_32F);
    planar.insert(planar.end(), asFloat.begin<float>(), asFloat.end<float>());
  }
  return planar;
}

}  // namespace vyr::tools::quality_model
