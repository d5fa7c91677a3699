# Writes OUTPUT, a C++ file holding the files NAMES (comma-separated) of
# WEB_DIR as raw string literals, so that the relay carries its templates,
# stylesheet and script inside the binary.
#   cmake -DWEB_DIR=... -DNAMES=a.html,b.css -DOUTPUT=web_file_table.cpp -P embed_web_files.cmake
set(delimiter "tessaro_web")
string(REPLACE "," ";" names "${NAMES}")
set(text "// Generated from relay/web/ at build time by embed_web_files.cmake: edit the files there.\n")
string(APPEND text "#include \"web/web_files.h\"\n\nstd::span<const WebFileEntry> EmbeddedWebFiles() {\n")
string(APPEND text "  static constexpr WebFileEntry files[] = {\n")
foreach(name IN LISTS names)
  file(READ "${WEB_DIR}/${name}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the raw string delimiter )${delimiter}\"")
  endif()
  string(APPEND text "      {\"${name}\", R\"${delimiter}(${content})${delimiter}\"},\n")
endforeach()
string(APPEND text "  };\n  return files;\n}\n")
# Rewritten only when it changed, so that an unchanged file rebuilds nothing.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
