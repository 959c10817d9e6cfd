# Writes a C++ source holding the embedded assets (already Brotli-compressed files) and the raw
# RGBA window icon as byte arrays.
#   cmake -DOUTPUT=out.cpp -DASSETS="/key=file.br|..." -DICON_RGBA=icon.rgba -DICON_SIZE=16
#         -P embed_assets.cmake

function(bytes_of file out_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  if(length EQUAL 0)
    message(FATAL_ERROR "embed_assets: ${file} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" ASSETS "${ASSETS}")
set(arrays "")
set(entries "")
set(index 0)
foreach(asset IN LISTS ASSETS)
  string(FIND "${asset}" "=" split)
  string(SUBSTRING "${asset}" 0 ${split} key)
  math(EXPR after "${split} + 1")
  string(SUBSTRING "${asset}" ${after} -1 path)
  bytes_of("${path}" bytes)
  string(APPEND arrays "constexpr std::uint8_t kAsset${index}[] = {\n${bytes}\n};\n")
  string(APPEND entries "    webshell::EmbeddedAsset{\"${key}\", kAsset${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

bytes_of("${ICON_RGBA}" icon_bytes)
file(SIZE "${ICON_RGBA}" icon_length)
math(EXPR expected "${ICON_SIZE} * ${ICON_SIZE} * 4")
if(NOT icon_length EQUAL expected)
  message(FATAL_ERROR "embed_assets: ${ICON_RGBA} holds ${icon_length} bytes, not ${expected}")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from assets/; do not edit.
#include <array>
#include <cstdint>

#include \"main/embedded_assets.h\"

namespace shell {
namespace {

${arrays}
constexpr std::uint8_t kWindowIcon[] = {
${icon_bytes}
};

constexpr std::array kAssets = {
${entries}};

}  // namespace

std::span<const webshell::EmbeddedAsset> embedded_assets() { return kAssets; }

webshell::Icon window_icon() {
  return webshell::Icon{${ICON_SIZE}, ${ICON_SIZE}, {std::begin(kWindowIcon), std::end(kWindowIcon)}};
}

}  // namespace shell
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
