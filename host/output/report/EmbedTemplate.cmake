# Writes the contact sheet's HTML template into a C++ source as one raw string literal, so that
# the program carries its page with it. Called with -DINPUT=... -DOUTPUT=...
file(READ "${INPUT}" page)
set(delimiter "vyr_page")
string(FIND "${page}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; edit that file instead.\n"
  "#include \"output/ContactSheetTemplate.hpp\"\n\n"
  "namespace vyr::host {\n\n"
  "const char* const CONTACT_SHEET_TEMPLATE = R\"${delimiter}(${page})${delimiter}\";\n\n"
  "}  // namespace vyr::host\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
