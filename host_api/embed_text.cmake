# Turns a text file into a C++ source defining one std::string_view.
file(READ ${IN} content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUT} "#include <string_view>\nnamespace vellmoor::host_api::embedded {\nstatic const char ${SYMBOL}_data[] = {${bytes} 0};\nextern const std::string_view ${SYMBOL}(${SYMBOL}_data, ${size});\n}\n")
