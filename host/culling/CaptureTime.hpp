#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vyr::host {

/// When the photograph was taken, in seconds since 1970-01-01 00:00 of the camera's clock
/// (its time zone is not known, and only the differences between frames matter), from the EXIF
/// original date and time ("Exif.Photo.DateTimeOriginal", else "Exif.Photo.DateTimeDigitized")
/// with its fraction of a second ("SubSecTimeOriginal"); never from the file's modification
/// time or the EXIF date of the last change. None when the file holds neither or cannot be read.
/// Reads with Exiv2, whose XMP toolkit is not to be set up on two threads at once: call it on
/// one thread, while no sidecar is written.
std::optional<double> captureTime(const std::filesystem::path& file);

/// An EXIF date and time "YYYY:MM:DD HH:MM:SS" and its fraction of a second (the digits after
/// the decimal point, possibly empty) in seconds since 1970-01-01 00:00; none for a text that
/// is not such a date.
std::optional<double> exifDateTimeSeconds(const std::string& dateTime,
                                          const std::string& subSeconds);

}  // namespace vyr::host
