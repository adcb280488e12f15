# Turns a binary file into a C++ source that serves its bytes.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include \"EmbeddedAssembly.h\"

namespace Orvix::Platform {
namespace {
alignas(16) const unsigned char kBytes[${size}] = {
    ${bytes}
};
}  // namespace

const unsigned char* EmbeddedAssemblyData() noexcept { return kBytes; }
std::size_t EmbeddedAssemblySize() noexcept { return sizeof kBytes; }

}  // namespace Orvix::Platform
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
