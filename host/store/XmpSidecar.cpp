#include "XmpSidecar.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <exiv2/exiv2.hpp>

#include "output/ReplacingFile.hpp"

namespace vyr::host {

namespace {

// The properties other applications read. ExifTool documents lr:hierarchicalSubject and
// dc:subject as bags, digiKam:TagsList as a sequence, and xmp:Rating as 0 to 5, or -1 for
// rejected.
constexpr const char* LIGHTROOM_KEYWORDS = "Xmp.lr.hierarchicalSubject";
constexpr const char* DIGIKAM_KEYWORDS = "Xmp.digiKam.TagsList";
constexpr const char* PLAIN_KEYWORDS = "Xmp.dc.subject";
constexpr const char* STAR_RATING = "Xmp.xmp.Rating";
constexpr const char* LABEL = "Xmp.xmp.Label";

// The host's own record of what it wrote: the keywords exactly as written into each of the
// three lists, so that they can be taken out again, and the star rating, so that a rating the
// user set can be told from the host's.
constexpr const char* OWN_LIGHTROOM_KEYWORDS = "Xmp.vyr.HierarchicalSubject";
constexpr const char* OWN_DIGIKAM_KEYWORDS = "Xmp.vyr.TagsList";
constexpr const char* OWN_PLAIN_KEYWORDS = "Xmp.vyr.Subject";
constexpr const char* OWN_STAR_RATING = "Xmp.vyr.Rating";
constexpr const char* OWN_LABEL = "Xmp.vyr.Label";
constexpr const char* OWN_SCORE = "Xmp.vyr.Score";
constexpr const char* OWN_NETWORK = "Xmp.vyr.Network";
constexpr const char* OWN_RATED_AT = "Xmp.vyr.RatedAt";

// Sidecars written by Exiv2's own sidecar image type start with this declaration too.
constexpr const char* XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Taken by Exiv2 around its registrations of namespaces.
std::mutex xmpToolkitMutex;
// Exiv2's lock covers only the registry of namespaces, and parsing or encoding on two threads at
// once fails now and then, so every use of the toolkit holds this. Reading and writing the
// files, the slow part, stay outside it.
std::mutex xmpCodingMutex;

void lockXmpToolkit(void* mutex, bool lock) {
  if (lock) {
    static_cast<std::mutex*>(mutex)->lock();
  } else {
    static_cast<std::mutex*>(mutex)->unlock();
  }
}

std::string joined(const std::vector<std::string>& names, char separator) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) {
      text += separator;
    }
    text += name;
  }
  return text;
}

std::string errorText(int error) { return std::system_category().message(error); }

// Exiv2 takes about fifty times a packet's size to parse it (0.43 GB for 8.4 MB). Sidecars of
// photo tools hold a few kilobytes, up to a megabyte with a long edit history; one beyond this
// is refused rather than read.
constexpr std::uintmax_t LARGEST_SIDECAR = 4 << 20;

// Every XMP packet declares the RDF namespace; a file without it is something else that happens
// to lie at the sidecar's path, and is never replaced.
constexpr const char* RDF_NAMESPACE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// The existing sidecar, read whole under the size limit; none when there is no file. An empty
// file holds nothing to keep.
std::optional<std::string> readSidecar(const std::filesystem::path& sidecar) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(sidecar, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(sidecar, error)) {
    throw std::runtime_error("is not a regular file");
  }
  const std::uintmax_t size = std::filesystem::file_size(sidecar, error);
  if (!error && size > LARGEST_SIDECAR) {
    throw std::runtime_error("is larger than the " + std::to_string(LARGEST_SIDECAR >> 20) +
                             " MB a sidecar may hold; it is left as it is");
  }
  std::ifstream stream(sidecar, std::ios::binary);
  std::ostringstream read;
  read << stream.rdbuf();
  if (!stream) {
    throw std::runtime_error("cannot be read: " + errorText(errno));
  }
  const std::string text = read.str();
  if (!text.empty() && text.find(RDF_NAMESPACE) == std::string::npos) {
    throw std::runtime_error("holds no XMP packet; it is left as it is");
  }
  return text;
}

std::vector<std::string> values(const Exiv2::XmpData& data, const char* key) {
  std::vector<std::string> result;
  const auto found = data.findKey(Exiv2::XmpKey(key));
  if (found != data.end()) {
    for (long index = 0; index < found->count(); ++index) {
      result.push_back(found->toString(index));
    }
  }
  return result;
}

std::optional<std::string> text(const Exiv2::XmpData& data, const char* key) {
  const auto found = data.findKey(Exiv2::XmpKey(key));
  if (found == data.end()) {
    return std::nullopt;
  }
  return found->toString();
}

void erase(Exiv2::XmpData& data, const char* key) {
  const auto found = data.findKey(Exiv2::XmpKey(key));
  if (found != data.end()) {
    data.erase(found);
  }
}

void setList(Exiv2::XmpData& data, const char* key, Exiv2::TypeId type,
             const std::vector<std::string>& items) {
  erase(data, key);
  if (items.empty()) {
    return;
  }
  Exiv2::XmpArrayValue value(type);
  for (const std::string& item : items) {
    value.read(item);
  }
  data.add(Exiv2::XmpKey(key), &value);
}

void setText(Exiv2::XmpData& data, const char* key, const std::string& value) {
  erase(data, key);
  data.add(Exiv2::XmpKey(key), Exiv2::XmpTextValue(value).clone().get());
}

bool contains(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Takes out of the list `key` what the host wrote there last time and adds what it writes
// now, keeping every other item and the order of the items kept.
void mergeKeywords(Exiv2::XmpData& data, const char* key, const char* ownKey, Exiv2::TypeId type,
                   const std::vector<std::string>& written) {
  const std::vector<std::string> writtenBefore = values(data, ownKey);
  std::vector<std::string> items;
  for (const std::string& item : values(data, key)) {
    if (contains(written, item) || !contains(writtenBefore, item)) {
      items.push_back(item);
    }
  }
  for (const std::string& item : written) {
    if (!contains(items, item)) {
      items.push_back(item);
    }
  }
  setList(data, key, type, items);
  setList(data, ownKey, Exiv2::xmpBag, written);
}

void mergeStarRating(Exiv2::XmpData& data, int starRating, bool replaceUserRating) {
  const std::optional<std::string> current = text(data, STAR_RATING);
  const std::optional<std::string> writtenBefore = text(data, OWN_STAR_RATING);
  const bool setByUser = current && current != writtenBefore;
  if (setByUser && !replaceUserRating) {
    erase(data, OWN_STAR_RATING);
    return;
  }
  setText(data, STAR_RATING, std::to_string(starRating));
  setText(data, OWN_STAR_RATING, std::to_string(starRating));
}

// A label is the user's as soon as it differs from what the host wrote: the host then neither
// replaces nor removes it, and forgets its own.
void mergeLabel(Exiv2::XmpData& data, const std::optional<std::string>& label) {
  const std::optional<std::string> current = text(data, LABEL);
  const std::optional<std::string> writtenBefore = text(data, OWN_LABEL);
  if (current && current != writtenBefore) {
    erase(data, OWN_LABEL);
    return;
  }
  if (label) {
    setText(data, LABEL, *label);
    setText(data, OWN_LABEL, *label);
  } else {
    erase(data, LABEL);
    erase(data, OWN_LABEL);
  }
}

std::string formattedScore(float score) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(score));
  return text;
}

void merge(Exiv2::XmpData& data, const SidecarRating& rating, bool replaceUserRating) {
  std::vector<std::string> lightroom;
  std::vector<std::string> digikam;
  std::vector<std::string> plain;
  for (const auto& path : rating.keywordPaths) {
    lightroom.push_back(joined(path, '|'));
    digikam.push_back(joined(path, '/'));
    if (!path.empty() && !contains(plain, path.back())) {
      plain.push_back(path.back());
    }
  }
  mergeKeywords(data, LIGHTROOM_KEYWORDS, OWN_LIGHTROOM_KEYWORDS, Exiv2::xmpBag, lightroom);
  mergeKeywords(data, DIGIKAM_KEYWORDS, OWN_DIGIKAM_KEYWORDS, Exiv2::xmpSeq, digikam);
  mergeKeywords(data, PLAIN_KEYWORDS, OWN_PLAIN_KEYWORDS, Exiv2::xmpBag, plain);
  mergeStarRating(data, rating.marks.starRating, replaceUserRating);
  mergeLabel(data, rating.marks.label);
  setText(data, OWN_SCORE, formattedScore(rating.score));
  setText(data, OWN_NETWORK, rating.network);
  setText(data, OWN_RATED_AT, rating.ratedAt);
}

// The packet with the value of every rdf:about emptied. Tools that merge packets may leave
// descriptions of the one resource under different names (a file name, a UUID), which ExifTool
// reads and Adobe's toolkit refuses; a sidecar describes its one image whatever the name says.
// A plain scan: a regular expression recurses once a character of the value in libstdc++, and a
// long value would overflow the stack.
std::string withResourceNamesEmptied(const std::string& packet) {
  static const std::string NAME = "rdf:about";
  std::string emptied;
  emptied.reserve(packet.size());
  std::size_t copied = 0;
  for (std::size_t found = packet.find(NAME); found != std::string::npos;
       found = packet.find(NAME, copied)) {
    std::size_t position = found + NAME.size();
    const auto skipSpace = [&] {
      while (position < packet.size() &&
             std::isspace(static_cast<unsigned char>(packet[position]))) {
        ++position;
      }
    };
    skipSpace();
    if (position >= packet.size() || packet[position] != '=') {
      emptied.append(packet, copied, position - copied);
      copied = position;
      continue;
    }
    ++position;
    skipSpace();
    const std::size_t end =
        position < packet.size() && (packet[position] == '"' || packet[position] == '\'')
            ? packet.find(packet[position], position + 1)
            : std::string::npos;
    if (end == std::string::npos) {
      emptied.append(packet, copied, position - copied);
      copied = position;
      continue;
    }
    emptied.append(packet, copied, found - copied);
    emptied += "rdf:about=\"\"";
    copied = end + 1;
  }
  emptied.append(packet, copied);
  return emptied;
}

Exiv2::XmpData parse(const std::string& packet) {
  Exiv2::XmpData data;
  if (Exiv2::XmpParser::decode(data, packet) == 0) {
    return data;
  }
  data.clear();
  if (Exiv2::XmpParser::decode(data, withResourceNamesEmptied(packet)) != 0) {
    throw std::runtime_error("is not valid XMP");
  }
  return data;
}

std::string encode(const Exiv2::XmpData& data) {
  std::string packet;
  if (Exiv2::XmpParser::encode(packet, data, Exiv2::XmpParser::useCompactFormat) != 0) {
    throw std::runtime_error("cannot be encoded as XMP");
  }
  return XML_DECLARATION + packet;
}

}  // namespace

int starRatingFor(float score, const StarRatingBands& bands) {
  if (bands.rejectBelow && score < *bands.rejectBelow) {
    return -1;
  }
  int stars = 1;
  for (const float threshold : bands.thresholds) {
    stars += score >= threshold ? 1 : 0;
  }
  return stars;
}

std::filesystem::path sidecarPath(const std::filesystem::path& image, SidecarNaming naming) {
  std::filesystem::path sidecar = image;
  if (naming == SidecarNaming::REPLACED_EXTENSION) {
    return sidecar.replace_extension(".xmp");
  }
  return sidecar += ".xmp";
}

XmpToolkit::XmpToolkit() {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  if (!Exiv2::XmpParser::initialize(lockXmpToolkit, &xmpToolkitMutex)) {
    throw std::runtime_error("the XMP toolkit cannot be initialised");
  }
  Exiv2::XmpProperties::registerNs(XMP_NAMESPACE, XMP_PREFIX);
}

XmpToolkit::~XmpToolkit() { Exiv2::XmpParser::terminate(); }

void writeSidecar(const std::filesystem::path& sidecar, const SidecarRating& rating,
                  bool replaceUserRating) {
  try {
    const std::optional<std::string> existing = readSidecar(sidecar);
    std::string packet;
    {
      const std::lock_guard<std::mutex> lock(xmpCodingMutex);
      Exiv2::XmpData data;
      if (existing) {
        data = parse(*existing);
      }
      merge(data, rating, replaceUserRating);
      packet = encode(data);
    }
    ReplacingFile replacement(sidecar);
    replacement.write(packet);
    if (existing) {
      replacement.keepModeOfTarget();
    }
    replacement.replaceTarget();
  } catch (const Exiv2::AnyError& error) {
    throw std::runtime_error("the sidecar " + sidecar.string() + ": " + error.what());
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("the sidecar " + sidecar.string() + ": " + error.what());
  }
}

}  // namespace vyr::host
