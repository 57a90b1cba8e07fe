# larkspur_module(<target> [DEPS libs...] [TEST_DEPS libs...] [EXCLUDE files...])
#
# Makes one library of the *.cpp files in the calling folder (an INTERFACE library when
# there are none) and, when the folder holds *_test.cpp files, one GoogleTest program
# `<target>_test` registered with CTest and linked with the test support (src/test_support).
#
# DEPS names every library the module's own files use; TEST_DEPS what its tests use besides.
# Headers are included by their path below src/ ("platform/text/utf8.hpp") or, for tools/,
# below the project root ("tools/cosmos_gateway/gateway.hpp"), but there is no include root
# for all: each module's headers are linked into an include folder of its own in the build tree
# (build/include/<target>/platform/text/utf8.hpp), which the module hands on to whoever links
# it. So a module can include only its own headers and those of the libraries it links, and a
# header of a module it does not name fails to compile. The generated program settings
# (larkspur_version.hpp) are no module and are seen by all.
#
# Which may use which: the folders of src/ stand in layers, platform/ below services/,
# update_check/ and assets/, those below screens/, and main/ on top. A module's DEPS lie in its
# own layer or below it, and never in tools/ (test tools) or src/test_support, and no module
# reaches itself through DEPS (a cycle, also inside one layer); either stops the configure run
# with a message. TEST_DEPS are free: a test may place its module below what uses it. Nor may a
# source reach past the include folders with a path relative to itself ("../../main/x.hpp", or
# "headless/x.hpp" into a module folder below its own): the configure run reads every module's
# #include lines, and one that names a file of another folder is refused unless that folder is
# a module the file's own may use (its DEPS and theirs; for a *_test.cpp its TEST_DEPS and
# the test support too).
include_guard(GLOBAL)

function(larkspur_module target)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(excluded IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()

  _larkspur_module_headers(${target} include_root)
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope}
    ${include_root} ${PROJECT_BINARY_DIR}/generated/settings)
  target_link_libraries(${target} ${scope} ${M_DEPS})
  _larkspur_layer(${CMAKE_CURRENT_SOURCE_DIR} layer)
  set_property(GLOBAL APPEND PROPERTY LARKSPUR_MODULES ${target})
  set_property(GLOBAL PROPERTY LARKSPUR_LAYER_${target} "${layer}")
  set_property(GLOBAL PROPERTY LARKSPUR_DEPS_${target} "${M_DEPS}")
  set_property(GLOBAL PROPERTY LARKSPUR_TEST_DEPS_${target} "${M_TEST_DEPS}")
  set_property(GLOBAL PROPERTY LARKSPUR_FOLDER_${target} "${CMAKE_CURRENT_SOURCE_DIR}")

  if(tests)
    add_executable(${target}_test ${tests})
    target_link_libraries(${target}_test PRIVATE ${target} test_support ${M_TEST_DEPS}
      GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${target}_test PRIVATE
      LARKSPUR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      LARKSPUR_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target}_test DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()

# larkspur_gcc12_restrict_false_positive(<files...>)
#
# GCC 12 warns, in an optimised build, that std::string's insert may copy between overlapping
# bytes when it is inlined into "text" + a temporary string ("d" + std::to_string(i)): a false
# -Wrestrict of that compiler. The named files of the calling folder are compiled without that
# one warning there; other compilers and versions see them as they are.
function(larkspur_gcc12_restrict_false_positive)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-restrict)
  endif()
endfunction()

# Links the headers of the calling folder into build/include/<target>/, below the path they
# are included by, and names that folder in <out_root>. Links of headers that are gone are
# removed; the others are left alone, so a configure run does not rebuild what includes them.
function(_larkspur_module_headers target out_root)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^src/" "" include_path ${folder})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(linked_folder ${root}/${include_path})
  file(MAKE_DIRECTORY ${linked_folder})

  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  file(GLOB_RECURSE present LIST_DIRECTORIES false ${root}/*)
  set(wanted "")
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    list(APPEND wanted ${linked_folder}/${name})
    set(target_now "")
    if(IS_SYMLINK ${linked_folder}/${name})
      file(READ_SYMLINK ${linked_folder}/${name} target_now)
    endif()
    if(NOT target_now STREQUAL header)
      file(CREATE_LINK ${header} ${linked_folder}/${name} SYMBOLIC)
    endif()
  endforeach()
  foreach(link IN LISTS present)
    if(NOT link IN_LIST wanted)
      file(REMOVE ${link})
    endif()
  endforeach()
  set(${out_root} ${root} PARENT_SCOPE)
endfunction()

# The layer of a module folder (a number, higher uses lower), "tools" for the test tools and the
# test support, or
# empty for a folder outside the layers.
function(_larkspur_layer folder out)
  file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${folder})
  if(path MATCHES "^src/platform/")
    set(layer 0)
  elseif(path MATCHES "^src/(services|update_check|assets)(/|$)")
    set(layer 1)
  elseif(path MATCHES "^src/screens/")
    set(layer 2)
  elseif(path MATCHES "^src/main$")
    set(layer 3)
  elseif(path MATCHES "^tools/" OR path MATCHES "^src/test_support$")
    set(layer tools)
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Run once every module is known (deferred to the end of the top folder): refuses a module
# that uses one in a higher layer, or a test tool.
function(_larkspur_check_layers)
  get_property(modules GLOBAL PROPERTY LARKSPUR_MODULES)
  foreach(module IN LISTS modules)
    get_property(layer GLOBAL PROPERTY LARKSPUR_LAYER_${module})
    get_property(deps GLOBAL PROPERTY LARKSPUR_DEPS_${module})
    get_property(folder GLOBAL PROPERTY LARKSPUR_FOLDER_${module})
    if(layer STREQUAL "" OR layer STREQUAL "tools")
      continue()
    endif()
    foreach(dep IN LISTS deps)
      if(NOT dep IN_LIST modules)
        continue()
      endif()
      get_property(dep_layer GLOBAL PROPERTY LARKSPUR_LAYER_${dep})
      get_property(dep_folder GLOBAL PROPERTY LARKSPUR_FOLDER_${dep})
      if(dep_layer STREQUAL "tools" OR (NOT dep_layer STREQUAL "" AND dep_layer GREATER layer))
        file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${folder})
        file(RELATIVE_PATH to ${PROJECT_SOURCE_DIR} ${dep_folder})
        message(SEND_ERROR "${module} (${from}) may not use ${dep} (${to}): a module uses only "
                           "its own layer and those below it, and no test tool")
      endif()
    endforeach()
  endforeach()
endfunction()

# The modules `module` reaches through DEPS, itself left out, in <out>.
function(_larkspur_reach module out)
  get_property(modules GLOBAL PROPERTY LARKSPUR_MODULES)
  set(reached "")
  get_property(pending GLOBAL PROPERTY LARKSPUR_DEPS_${module})
  while(pending)
    list(POP_FRONT pending dep)
    if(NOT dep IN_LIST modules OR dep IN_LIST reached)
      continue()
    endif()
    list(APPEND reached ${dep})
    get_property(more GLOBAL PROPERTY LARKSPUR_DEPS_${dep})
    list(APPEND pending ${more})
  endwhile()
  set(${out} "${reached}" PARENT_SCOPE)
endfunction()

# Refuses a cycle of DEPS: a module that reaches itself. Each cycle is named once, by the
# module of it that comes first.
function(_larkspur_check_cycles)
  get_property(modules GLOBAL PROPERTY LARKSPUR_MODULES)
  set(named "")
  foreach(module IN LISTS modules)
    if(module IN_LIST named)
      continue()
    endif()
    _larkspur_reach(${module} reached)
    if(NOT module IN_LIST reached)
      continue()
    endif()
    # The cycle's other modules: those it reaches that reach it back.
    set(cycle ${module})
    foreach(other IN LISTS reached)
      _larkspur_reach(${other} back)
      if(NOT other STREQUAL module AND module IN_LIST back)
        list(APPEND cycle ${other})
      endif()
    endforeach()
    list(APPEND named ${cycle})
    list(JOIN cycle ", " shown)
    message(SEND_ERROR "${shown} use each other through DEPS: modules may not form a cycle")
  endforeach()
endfunction()

# Refuses an #include that names, by a path relative to the including file, a header of
# another folder than the module a file belongs to, unless that folder is a module it may use.
function(_larkspur_check_includes)
  get_property(modules GLOBAL PROPERTY LARKSPUR_MODULES)
  set(folders "")
  foreach(module IN LISTS modules)
    get_property(folder GLOBAL PROPERTY LARKSPUR_FOLDER_${module})
    list(APPEND folders ${folder})
  endforeach()
  foreach(module IN LISTS modules)
    get_property(folder GLOBAL PROPERTY LARKSPUR_FOLDER_${module})
    _larkspur_reach(${module} may_use)
    set(test_may_use "")
    get_property(test_deps GLOBAL PROPERTY LARKSPUR_TEST_DEPS_${module})
    foreach(dep IN LISTS test_deps ITEMS test_support)
      if(dep IN_LIST modules)
        _larkspur_reach(${dep} reached)
        list(APPEND test_may_use ${dep} ${reached})
      endif()
    endforeach()
    file(GLOB files ${folder}/*.cpp ${folder}/*.hpp)
    foreach(file IN LISTS files)
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
        cmake_path(ABSOLUTE_PATH included BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE target)
        if(NOT EXISTS ${target} OR IS_DIRECTORY ${target})
          continue()  # not beside the file: the include folders find it, or the compiler fails
        endif()
        get_filename_component(target_folder ${target} DIRECTORY)
        if(target_folder STREQUAL folder)
          continue()
        endif()
        list(FIND folders ${target_folder} at)
        set(owner "")
        if(at GREATER -1)
          list(GET modules ${at} owner)
        endif()
        if(owner AND (owner IN_LIST may_use OR (file MATCHES "_test\\.cpp$" AND owner IN_LIST test_may_use)))
          continue()
        endif()
        file(RELATIVE_PATH shown_file ${PROJECT_SOURCE_DIR} ${file})
        file(RELATIVE_PATH shown_target ${PROJECT_SOURCE_DIR} ${target})
        if(owner)
          set(why "${owner} is not among the modules ${module} uses")
        else()
          set(why "that folder is no module")
        endif()
        message(SEND_ERROR "${shown_file} includes ${shown_target} by a path relative to itself, and ${why}: "
                           "a module includes headers by their path below src/, of itself and its DEPS")
      endforeach()
    endforeach()
  endforeach()
endfunction()

function(_larkspur_check_modules)
  _larkspur_check_layers()
  _larkspur_check_cycles()
  _larkspur_check_includes()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _larkspur_check_modules)
