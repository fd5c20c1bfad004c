/*
 * Keeps one status line on a stream by erasing and rewriting it, and takes it away while a message
 * is printed. Each change is flushed, so the line shows without a newline.
 */
#include "ProgressLine.hpp"

namespace vyr::host {

namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* CLEAR_LINE = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine(std::ostream& output, bool enabled, std::size_t total)
    : output(output), enabled(enabled), total(total) {}

void ProgressLine::update(std::size_t doneNow) {
  done = doneNow;
  if (!enabled) {
    return;
  }
  output << CLEAR_LINE << "rated " << done << " of " << total;
  output.flush();
  shown = true;
}

void ProgressLine::message(const std::string& line) {
  clear();
  output << line << '\n';
  if (enabled && shown) {
    update(done);
  }
  output.flush();
}

void ProgressLine::finish() {
  clear();
  shown = false;
  output.flush();
}

// Leaves `shown` set, so that a later `message` draws the report again; `finish` resets it.
void ProgressLine::clear() {
  if (enabled && shown) {
    output << CLEAR_LINE;
    output.flush();
  }
}

}  // namespace vyr::host
