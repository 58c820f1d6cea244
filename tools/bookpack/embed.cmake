# Writes OUT, a C++ file defining vellumo::bookpack::NAME as the bytes of IN.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "#include <cstdint>\n#include <span>\nnamespace vellumo::bookpack {\n"
     "namespace {\nconst std::uint8_t kBytes[] = {${bytes}};\n}\n"
     "extern const std::span<const std::uint8_t> ${NAME};\n"
     "const std::span<const std::uint8_t> ${NAME}(kBytes, sizeof kBytes);\n}\n")
