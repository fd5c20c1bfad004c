/*
 * Turns the EXIF date of a photograph into seconds that can be subtracted from one another.
 * captureTime opens the metadata with Exiv2 and hands the first date tag it finds, with that tag's
 * fraction, to exifDateTimeSeconds. That checks the text's shape and ranges, then counts whole
 * days with daysFromCivil and adds the time of day. An absent or malformed date and an Exiv2 error
 * all end as an empty result.
 */
#include "CaptureTime.hpp"

#include <cctype>
#include <cstdio>

#include <exiv2/exiv2.hpp>

namespace vyr::host {

namespace {

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar (Howard Hinnant's
// days_from_civil).
long long daysFromCivil(long long year, unsigned month, unsigned day) {
  // Years start in March here, so that a leap day falls at the end of its year. 1970-01-01 becomes
  // year 1969 with era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080: 584388 + 135080 -
  // 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

std::optional<std::string> exifText(const Exiv2::ExifData& data, const char* key) {
  const auto found = data.findKey(Exiv2::ExifKey(key));
  if (found == data.end()) {
    return std::nullopt;
  }
  return found->toString();
}

}  // namespace

std::optional<double> exifDateTimeSeconds(const std::string& dateTime,
                                          const std::string& subSeconds) {
  // "YYYY:MM:DD HH:MM:SS": the digits and separators at fixed places.
  static constexpr char LAYOUT[] = "dddd:dd:dd dd:dd:dd";
  if (dateTime.size() < sizeof LAYOUT - 1) {
    return std::nullopt;
  }
  // sscanf alone would also accept signs, blanks and shorter numbers. Text after the 19th
  // character is ignored.
  for (std::size_t index = 0; index + 1 < sizeof LAYOUT; ++index) {
    const auto character = static_cast<unsigned char>(dateTime[index]);
    const bool fits =
        LAYOUT[index] == 'd' ? std::isdigit(character) != 0 : dateTime[index] == LAYOUT[index];
    if (!fits) {
      return std::nullopt;
    }
  }
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  // The ranges refuse a blank date of zeros, since its month is 0; second 60 admits a leap second.
  if (std::sscanf(dateTime.c_str(), "%4u:%2u:%2u %2u:%2u:%2u", &year, &month, &day, &hour, &minute,
                  &second) != 6 ||
      month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  double fraction = 0.0;
  double scale = 0.1;
  // Each digit weighs a tenth of the one before: "25" gives 0.25 and "05" gives 0.05. Padding
  // after the digits ends the loop.
  for (const char digit : subSeconds) {
    if (std::isdigit(static_cast<unsigned char>(digit)) == 0) {
      break;
    }
    fraction += (digit - '0') * scale;
    scale /= 10.0;
  }
  const long long days = daysFromCivil(year, month, day);
  return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
}

std::optional<double> captureTime(const std::filesystem::path& file) {
  try {
    const auto image = Exiv2::ImageFactory::open(file.string());
    if (image.get() == nullptr) {
      return std::nullopt;
    }
    image->readMetadata();
    const Exiv2::ExifData& data = image->exifData();
    // Each date is paired with its own fraction, so the two tags' times never mix.
    for (const auto& [dateKey, subSecondKey] :
         {std::pair{"Exif.Photo.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal"},
          std::pair{"Exif.Photo.DateTimeDigitized", "Exif.Photo.SubSecTimeDigitized"}}) {
      if (const auto dateTime = exifText(data, dateKey)) {
        return exifDateTimeSeconds(*dateTime, exifText(data, subSecondKey).value_or(""));
      }
    }
  } catch (const Exiv2::AnyError&) {
    // A file whose metadata cannot be read has no capture time; its rating stands.
  }
  return std::nullopt;
}

}  // namespace vyr::host
