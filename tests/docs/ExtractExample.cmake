# Writes the C++ block that follows the "<!-- usage-example -->" line of a Markdown file to a
# source file, so the documented example is the one that is compiled.
# Run with -DMARKDOWN=... -DOUTPUT=...
file(READ "${MARKDOWN}" text)
string(FIND "${text}" "<!-- usage-example -->\n```cpp\n" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${MARKDOWN} has no usage example")
endif()
string(LENGTH "<!-- usage-example -->\n```cpp\n" marker)
math(EXPR start "${start} + ${marker}")
string(SUBSTRING "${text}" ${start} -1 rest)
string(FIND "${rest}" "\n```\n" end)
if(end EQUAL -1)
    message(FATAL_ERROR "${MARKDOWN}: the usage example is not closed")
endif()
math(EXPR end "${end} + 1")
string(SUBSTRING "${rest}" 0 ${end} code)
file(WRITE "${OUTPUT}.tmp" "${code}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
