# larkspur_stream_ops(<output> <page script> <header>)
#
# Writes <output>: the page script with its line `/* STREAM_OPS */` replaced by the op codes of
# the edit stream, read from `enum class StreamOp` in <header> (platform/ui/edit_stream.hpp), as
# constants named in capitals (SetAttribute = 6 becomes SET_ATTRIBUTE = 6). So the enum is the
# only place the codes are written; the output is made at build time and again whenever the
# script or the header changes.
#
# The same file runs in script mode (cmake -P) to do the build-time generation.
include_guard(GLOBAL)

function(larkspur_stream_ops output script header)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DLARKSPUR_OPS_SCRIPT=${script}
      -DLARKSPUR_OPS_HEADER=${header}
      -DLARKSPUR_OPS_OUTPUT=${output}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${script} ${header} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Writing the edit stream's op codes into the page script"
    VERBATIM)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND LARKSPUR_OPS_OUTPUT)
  file(READ ${LARKSPUR_OPS_HEADER} header)
  if(NOT header MATCHES "enum class StreamOp[^{]*{([^}]*)}")
    message(FATAL_ERROR "${LARKSPUR_OPS_HEADER} holds no enum class StreamOp")
  endif()
  set(body "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[A-Za-z][A-Za-z0-9]*[ \t]*=[ \t]*[0-9]+" entries "${body}")
  if(NOT entries)
    message(FATAL_ERROR "StreamOp in ${LARKSPUR_OPS_HEADER} names no op with its code")
  endif()
  set(constants "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^([A-Za-z][A-Za-z0-9]*)[ \t]*=[ \t]*([0-9]+)$" matched "${entry}")
    set(code "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" name "${CMAKE_MATCH_1}")
    string(TOUPPER "${name}" name)
    list(APPEND constants "${name} = ${code}")
  endforeach()
  list(JOIN constants ", " constants)

  file(READ ${LARKSPUR_OPS_SCRIPT} script)
  string(FIND "${script}" "/* STREAM_OPS */" marker)
  if(marker EQUAL -1)
    message(FATAL_ERROR "${LARKSPUR_OPS_SCRIPT} has no /* STREAM_OPS */ for the op codes")
  endif()
  string(REPLACE "/* STREAM_OPS */" "const ${constants};" script "${script}")
  file(WRITE ${LARKSPUR_OPS_OUTPUT} "${script}")
endif()
