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
