# The plug-in's folders are layers: each is one static library whose link line
# states what it may use, and whose sources may include headers only from its
# own folder, from the folders it USES, and the single HEADERS of other
# folders meant for it. An include beyond that fails the build.
#
#   corvane_layer(corvane_grid FOLDER grid
#                 USES automation platform util core
#                 HEADERS chrome/html_switches.h update/hidden_frame.h)
#
# Every folder named in USES or HEADERS is linked as corvane_<folder>.

set(CORVANE_INCLUDE_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

# Checks the includes of every source of `folder` (under `root`) before
# `target` builds; runs again whenever one of them changes.
function(corvane_check_includes target root folder)
  cmake_parse_arguments(C "" "" "USES;HEADERS" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes.stamp)
  string(REPLACE ";" "," uses "${C_USES}")
  string(REPLACE ";" "," headers "${C_HEADERS}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DFOLDER=${folder} "-DUSES=${uses}" "-DHEADERS=${headers}"
            -DSTAMP=${stamp} -P ${CORVANE_INCLUDE_CHECK}
    DEPENDS ${files} ${CORVANE_INCLUDE_CHECK}
    COMMENT "Checking the includes of ${folder}/"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

function(corvane_layer target)
  cmake_parse_arguments(L "" "FOLDER" "USES;HEADERS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/component\\.cpp$")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  set(links)
  foreach(folder ${L_USES})
    list(APPEND links corvane_${folder})
  endforeach()
  foreach(header ${L_HEADERS})
    string(REGEX REPLACE "/.*" "" folder ${header})
    list(APPEND links corvane_${folder})
  endforeach()
  list(REMOVE_DUPLICATES links)
  target_link_libraries(${target} PUBLIC ${links})
  corvane_check_includes(${target} ${CMAKE_CURRENT_SOURCE_DIR}/.. ${L_FOLDER} USES ${L_USES} HEADERS ${L_HEADERS})
endfunction()
