// Support program of bench/burst_culling.sh: writes a shoot of bursts made of sample
// photographs, each frame a JPEG file with its capture time in its EXIF data, and the truth of
// every frame as tab-separated lines on the standard output: file, burst, change, keeper.
//
//   vyr_burst_shoot OUTPUT_FOLDER PHOTOGRAPH...
//
// The frames of a burst are 0.4 s apart. The bursts follow each other by turns 1.5 s apart,
// within the default time window, so that only the pictures tell them apart, and 40 s apart.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "support/BurstFrames.hpp"

namespace {

constexpr double FRAME_INTERVAL = 0.4;
constexpr double CLOSE_BURST_GAP = 1.5;
constexpr double DISTANT_BURST_GAP = 40.0;

// "2026:05:01 HH:MM:SS" and the hundredths of the second, from seconds after 10:00.
std::pair<std::string, std::string> exifTime(double seconds) {
  const long hundredths = static_cast<long>(seconds * 100.0 + 0.5);
  const long whole = hundredths / 100;
  char dateTime[64];
  std::snprintf(dateTime, sizeof dateTime, "2026:05:01 %02ld:%02ld:%02ld", 10 + whole / 3600,
                whole / 60 % 60, whole % 60);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, "%02ld", hundredths % 100);
  return {dateTime, fraction};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vyr_burst_shoot OUTPUT_FOLDER PHOTOGRAPH...\n");
    return 2;
  }
  const std::filesystem::path output = argv[1];
  std::filesystem::create_directories(output);
  double time = 0.0;
  for (int burst = 0; burst + 2 < argc; ++burst) {
    const std::filesystem::path source = argv[burst + 2];
    const cv::Mat photograph = cv::imread(source.string(), cv::IMREAD_COLOR);
    if (photograph.empty()) {
      std::fprintf(stderr, "cannot read %s\n", source.c_str());
      return 1;
    }
    int frame = 0;
    for (const vyr::test::FrameChange& change : vyr::test::burstChanges()) {
      char name[64];
      std::snprintf(name, sizeof name, "burst%02d-frame%d.jpg", burst, frame++);
      const auto [dateTime, subSeconds] = exifTime(time);
      vyr::test::writeJpegTakenAt(output / name, vyr::test::changedFrame(photograph, change),
                                  dateTime, subSeconds);
      std::printf("%s\t%s\t%s\t%d\n", name, source.stem().c_str(), change.name.c_str(),
                  change.keeper ? 1 : 0);
      time += FRAME_INTERVAL;
    }
    time += (burst % 2 == 0 ? CLOSE_BURST_GAP : DISTANT_BURST_GAP) - FRAME_INTERVAL;
  }
  return 0;
}
