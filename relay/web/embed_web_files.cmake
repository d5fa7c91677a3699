# Writes OUTPUT, a C++ file holding the files NAMES (comma-separated) of
# WEB_DIR as raw string literals, and the binary files BINARY (comma-
# separated name=path pairs) as escaped bytes, so that the relay carries
# its templates, stylesheet, script and icon inside the binary.
#   cmake -DWEB_DIR=... -DNAMES=a.html,b.css -DBINARY=icon.ico=/path/x.ico -DOUTPUT=web_file_table.cpp -P embed_web_files.cmake
set(delimiter "tessaro_web")
string(REPLACE "," ";" names "${NAMES}")
string(REPLACE "," ";" binaries "${BINARY}")
set(text "// Generated from relay/web/ at build time by embed_web_files.cmake: edit the files there.\n")
string(APPEND text "#include \"web/web_files.h\"\n\nusing namespace std::string_view_literals;\n\n")
string(APPEND text "std::span<const WebFileEntry> EmbeddedWebFiles() {\n")
string(APPEND text "  static constexpr WebFileEntry files[] = {\n")
foreach(name IN LISTS names)
  file(READ "${WEB_DIR}/${name}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the raw string delimiter )${delimiter}\"")
  endif()
  string(APPEND text "      {\"${name}\", R\"${delimiter}(${content})${delimiter}\"},\n")
endforeach()
foreach(pair IN LISTS binaries)
  string(FIND "${pair}" "=" equals)
  string(SUBSTRING "${pair}" 0 ${equals} name)
  math(EXPR after "${equals} + 1")
  string(SUBSTRING "${pair}" ${after} -1 path)
  file(READ "${path}" hex HEX)
  # Every byte as its own escape; the literal's size keeps the zero bytes.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND text "      {\"${name}\", \"${escaped}\"sv},\n")
endforeach()
string(APPEND text "  };\n  return files;\n}\n")
# Rewritten only when it changed, so that an unchanged file rebuilds nothing.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
