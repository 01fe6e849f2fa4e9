# Writes a C++ source that holds files as byte arrays, for data a program carries inside it.
#   cmake -DOUT=file.cpp -DDIR=folder -DFILES="a;b" -DHEADER=name.h -DTABLE=name -P embed_files.cmake
# The source defines `const EmbeddedFile TABLE[]` and `const size_t TABLE_count` (EmbeddedFile:
# name, bytes, size; declared in HEADER).
set(text "// Generated from ${DIR} by cmake/embed_files.cmake.\n#include \"${HEADER}\"\n\nnamespace {\n")
set(index 0)
foreach(file IN LISTS FILES)
    file(READ ${DIR}/${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND text "const unsigned char k${index}[] = {${bytes}0};\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "}  // namespace\n\nconst EmbeddedFile ${TABLE}[] = {\n")
set(index 0)
foreach(file IN LISTS FILES)
    string(APPEND text "    {\"${file}\", k${index}, sizeof(k${index}) - 1},\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "};\nconst size_t ${TABLE}_count = ${index};\n")
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
