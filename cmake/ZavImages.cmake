# zav_draw_images(GENERATOR <target> DIR <folder> QRC <name> COMMENT <text>
#                 IMAGES <relative paths...>)
#
# The product's images are drawn at build time by a generator program of its
# own (`<generator> <folder>` writes every image below <folder>). This runs
# the generator into <DIR>/images, writes <DIR>/<QRC>.qrc listing the images
# under ":/images/", and sets <QRC>_outputs (the image files) and <QRC>_qrc
# (the resource file) in the caller's scope.
function(zav_draw_images)
  cmake_parse_arguments(ARG "" "GENERATOR;DIR;QRC;COMMENT" "IMAGES" ${ARGN})
  set(outputs "")
  set(qrc "<RCC>\n  <qresource prefix=\"/\">\n")
  foreach(image ${ARG_IMAGES})
    list(APPEND outputs ${ARG_DIR}/images/${image})
    string(APPEND qrc "    <file>images/${image}</file>\n")
  endforeach()
  string(APPEND qrc "  </qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT ${ARG_DIR}/${ARG_QRC}.qrc CONTENT "${qrc}")
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:${ARG_GENERATOR}> ${ARG_DIR}/images
    DEPENDS ${ARG_GENERATOR}
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
  set(${ARG_QRC}_outputs ${outputs} PARENT_SCOPE)
  set(${ARG_QRC}_qrc ${ARG_DIR}/${ARG_QRC}.qrc PARENT_SCOPE)
endfunction()

# zav_image_set(<set> GENERATOR <target> SOURCES <generator sources...>
#               DIR <folder> COMMENT <text> IMAGES <relative paths...>
#               [EXTRA_QRC <resource files...>] [EXTRA_DEPENDS <files...>])
#
# One set of images: builds the generator program <target> from SOURCES and
# the shared image kit, draws the images into DIR (zav_draw_images, resource
# file <set>_images.qrc), compiles them (with EXTRA_QRC) into Qt resources,
# and gives the caller <set>_rcc_sources, to list in a library, and the target
# <set>_resource_files, the drawn files (and EXTRA_DEPENDS), for
# add_dependencies.
function(zav_image_set set)
  cmake_parse_arguments(ARG "" "GENERATOR;DIR;COMMENT" "SOURCES;IMAGES;EXTRA_QRC;EXTRA_DEPENDS" ${ARGN})
  set(kit ${PROJECT_SOURCE_DIR}/zav/status_viewer/gui/images)
  add_executable(${ARG_GENERATOR} ${ARG_SOURCES} ${kit}/imagekit.cpp ${kit}/imagekit.h)
  set_target_properties(${ARG_GENERATOR} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(${ARG_GENERATOR} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/zav/status_viewer)
  target_link_libraries(${ARG_GENERATOR} PRIVATE Qt5::Gui zav_options)
  zav_draw_images(GENERATOR ${ARG_GENERATOR} DIR ${ARG_DIR} QRC ${set}_images COMMENT "${ARG_COMMENT}"
                  IMAGES ${ARG_IMAGES})
  qt5_add_resources(rcc_sources ${${set}_images_qrc} ${ARG_EXTRA_QRC})
  # The compiled-in images are large arrays: each compiles on its own.
  set_source_files_properties(${rcc_sources} PROPERTIES SKIP_AUTOGEN ON SKIP_UNITY_BUILD_INCLUSION ON)
  add_custom_target(${set}_resource_files DEPENDS ${${set}_images_outputs} ${ARG_EXTRA_DEPENDS})
  set(${set}_rcc_sources ${rcc_sources} PARENT_SCOPE)
endfunction()
