#pragma once

namespace vyr::host {

/// The contact sheet's page (tools/vyr/report/contact-sheet.html), built into the program. Its
/// one marker "@REPORT_DATA@" stands where the page's data goes.
extern const char* const CONTACT_SHEET_TEMPLATE;

}  // namespace vyr::host
