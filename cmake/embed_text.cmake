# larkspur_embed_text(<target> <input file> <C++ symbol> <header name>)
#
# Compiles the bytes of a text file into <target> as `extern const std::string_view <symbol>;`
# (the symbol may be qualified, e.g. larkspur::assets::kStyleSheet). The bytes are kept exactly
# as they are in the file (line ends included) and emitted as a char array, so no compiler limit
# on string literals applies. <header name> is the include path of the declaring header, e.g.
# "assets/style_sheet_text.hpp". The source with the bytes is generated at build time and again
# whenever the input changes; the header holds only the declaration, so it is written at
# configure time (and only rewritten when the symbol changes).
#
# The same file runs in script mode (cmake -P) to do the build-time generation.
include_guard(GLOBAL)


# Splits a qualified symbol into its name and the lines that open and close its namespace
# (both empty for an unqualified symbol).
function(_larkspur_embed_names symbol out_name out_open out_close)
  if(symbol MATCHES "^(.*)::([A-Za-z_][A-Za-z0-9_]*)$")
    set(${out_name} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    set(${out_open} "namespace ${CMAKE_MATCH_1} {\n" PARENT_SCOPE)
    set(${out_close} "}  // namespace ${CMAKE_MATCH_1}\n" PARENT_SCOPE)
  elseif(symbol MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    set(${out_name} "${symbol}" PARENT_SCOPE)
    set(${out_open} "" PARENT_SCOPE)
    set(${out_close} "" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "larkspur_embed_text: '${symbol}' is not a C++ name")
  endif()
endfunction()

function(larkspur_embed_text target input symbol header)
  get_filename_component(input_path "${input}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  _larkspur_embed_names("${symbol}" name open_namespace close_namespace)
  string(MAKE_C_IDENTIFIER "${symbol}" stem)

  # A folder per target, so that only the target and those linking it see the header.
  set(header_root ${PROJECT_BINARY_DIR}/generated/${target})
  set(header_path ${header_root}/${header})
  set(source_path ${CMAKE_CURRENT_BINARY_DIR}/embedded/${stem}.cpp)
  file(RELATIVE_PATH shown_input ${PROJECT_SOURCE_DIR} ${input_path})

  file(CONFIGURE OUTPUT ${header_path} @ONLY NEWLINE_STYLE UNIX CONTENT
"// Generated from ${shown_input}: declares the constant that holds its bytes.
#pragma once

#include <string_view>

${open_namespace}
extern const std::string_view ${name};

${close_namespace}")

  add_custom_command(
    OUTPUT ${source_path}
    COMMAND ${CMAKE_COMMAND}
      -DLARKSPUR_EMBED_INPUT=${input_path}
      -DLARKSPUR_EMBED_OUTPUT=${source_path}
      -DLARKSPUR_EMBED_SYMBOL=${symbol}
      -DLARKSPUR_EMBED_HEADER=${header}
      -DLARKSPUR_EMBED_SHOWN=${shown_input}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${input_path} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Embedding ${shown_input} as ${symbol}"
    VERBATIM)

  # An interface library has no sources of its own; the bytes then go into a small static
  # library of their own, so that they are compiled once however many targets use them.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(holder ${target}_${name})
    add_library(${holder} STATIC ${source_path})
    target_include_directories(${holder} PUBLIC ${header_root})
    target_link_libraries(${target} INTERFACE ${holder})
  else()
    target_sources(${target} PRIVATE ${source_path})
    target_include_directories(${target} PUBLIC ${header_root})
  endif()
endfunction()

# Script mode: write the source that holds the input's bytes.
if(CMAKE_SCRIPT_MODE_FILE AND LARKSPUR_EMBED_OUTPUT)
  _larkspur_embed_names("${LARKSPUR_EMBED_SYMBOL}" name open_namespace close_namespace)
  file(READ ${LARKSPUR_EMBED_INPUT} hex HEX)
  file(SIZE ${LARKSPUR_EMBED_INPUT} size)
  # 16 bytes a line, each byte as a char literal; a final NUL keeps the array non-empty and
  # lets the text be handed to C interfaces as well.
  string(REPEAT "[0-9a-f]" 32 line_pattern)
  string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1', " bytes "${hex}")
  string(REGEX REPLACE " \n" "\n  " bytes "${bytes}")
  set(bytes_name "${name}_bytes")
  file(WRITE ${LARKSPUR_EMBED_OUTPUT}
"// Generated from ${LARKSPUR_EMBED_SHOWN}: ${size} bytes.
#include \"${LARKSPUR_EMBED_HEADER}\"

${open_namespace}
namespace {
constexpr char ${bytes_name}[] = {
  ${bytes}'\\0'};
}

constinit const std::string_view ${name}{${bytes_name}, sizeof(${bytes_name}) - 1};

${close_namespace}")
endif()
