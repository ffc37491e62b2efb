# Common widgets of the viewer: popups, touch controls, the on-screen keyboard
# with its Hangul automata, the GUI constant tables, the images they show and
# the two translation files. Included by gui/CMakeLists.txt.

set(ZAV_VIEWER_DIR ${PROJECT_SOURCE_DIR}/zav/status_viewer)
set(ZAV_WIDGET_RES_DIR ${CMAKE_CURRENT_BINARY_DIR}/widget_resources)

# ---- Translations: orva_lang_kr / orva_lang_en, as ":/orva_lang_kr.qm" ------
set(zav_ts_files
  ${ZAV_VIEWER_DIR}/translations/orva_lang_kr.ts
  ${ZAV_VIEWER_DIR}/translations/orva_lang_en.ts)
set_source_files_properties(${zav_ts_files} PROPERTIES OUTPUT_LOCATION ${ZAV_WIDGET_RES_DIR})
qt5_add_translation(zav_qm_files ${zav_ts_files})
file(CONFIGURE OUTPUT ${ZAV_WIDGET_RES_DIR}/zav_translations.qrc CONTENT
"<RCC>
  <qresource prefix=\"/\">
    <file>orva_lang_kr.qm</file>
    <file>orva_lang_en.qm</file>
  </qresource>
</RCC>
")
# The viewer loads them from its application folder: scripts/prepare-root.sh
# copies them there from the build or from the installed share folder.
install(FILES ${zav_qm_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/zav)

# ---- Images: drawn at build time by zav_image_gen, with the translations ----
set(zav_widget_images
  popup/msbox_bg.png popup/message_bg.png popup/pw_bg.png popup/bg2.png
  popup/yes_normal.png popup/yes_press.png popup/no_normal.png popup/no_press.png
  popup/yes2_normal.png popup/yes2_press.png popup/loader.gif
  common/power_off_ani.gif common/power_off.bmp
  keyboard/keyboard_bg.png
  indicator/wifi_non.png indicator/wifi_on_1.png indicator/wifi_on_2.png indicator/wifi_on_full.png
  indicator/lte_non.png indicator/lte_on_1.png indicator/lte_on_2.png indicator/lte_on_3.png
  indicator/lte_on_4.png indicator/lte_on_full.png
  indicator/connect_icon.png indicator/disconnect_icon.png indicator/update.png indicator/sync_icon.png)
foreach(level RANGE 0 4)
  list(APPEND zav_widget_images indicator/extra/battery${level}.png indicator/charge/battery${level}_c.png)
endforeach()
foreach(name non signal1 signal2 signal3)
  list(APPEND zav_widget_images network/Wifi/${name}.png network/Wifi/${name}_lock.png)
endforeach()
foreach(layout eng eng_s kor kor_s)
  foreach(state normal action)
    foreach(key RANGE 1 56)
      list(APPEND zav_widget_images keyboard/${layout}/${state}/${key}.png)
    endforeach()
  endforeach()
endforeach()

zav_image_set(zav_widget GENERATOR zav_image_gen
  SOURCES ${ZAV_VIEWER_DIR}/gui/images/widgets/imagegen.cpp
          ${ZAV_VIEWER_DIR}/gui/images/gifwriter.cpp ${ZAV_VIEWER_DIR}/gui/images/gifwriter.h
          ${CMAKE_CURRENT_SOURCE_DIR}/virtualKeyboard/vkkeylayout.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/virtualKeyboard/vkkeylayout.h
  DIR ${ZAV_WIDGET_RES_DIR}
  COMMENT "Drawing the viewer's images"
  EXTRA_QRC ${ZAV_WIDGET_RES_DIR}/zav_translations.qrc
  EXTRA_DEPENDS ${zav_qm_files}
  IMAGES ${zav_widget_images})

# ---- The library --------------------------------------------------------------
add_library(zav_viewer_widgets STATIC
  shell/guiconst.cpp shell/guiconst.h
  shell/poweroffguard.cpp shell/poweroffguard.h
  images/widgets/widgetresources.cpp images/widgets/widgetresources.h
  controls/widgettiming.cpp controls/widgettiming.h
  controls/cwrecognizetouchgesture.cpp controls/cwrecognizetouchgesture.h controls/cwrecognizetouchgesture.ui
  controls/cwlistwidget.cpp controls/cwlistwidget.h controls/cwlistwidget.ui
  controls/cwlabel.cpp controls/cwlabel.h controls/cwlabel.ui
  controls/cwlineedit.cpp controls/cwlineedit.h controls/cwlineedit.ui
  controls/cwlistlabel.cpp controls/cwlistlabel.h
  controls/textfit.cpp controls/textfit.h
  controls/touchscroll.h
  controls/retranslation.cpp controls/retranslation.h
  controls/stylesheet.h
  controls/cwslidetext.cpp controls/cwslidetext.h controls/cwslidetext.ui
  popup/cwmsgpopup.cpp popup/cwmsgpopup.h popup/cwmsgpopup.ui
  settings/cwinputvehicleinfopopup.cpp settings/cwinputvehicleinfopopup.h settings/cwinputvehicleinfopopup.ui
  popup/cwtoastpopup.cpp popup/cwtoastpopup.h
  popup/toastarranger.cpp popup/toastarranger.h
  popup/cwqpopup.cpp popup/cwqpopup.h popup/cwqpopup.ui
  popup/cwupdatepopup.cpp popup/cwupdatepopup.h popup/cwupdatepopup.ui
  popup/cwexitpopup.cpp popup/cwexitpopup.h popup/cwexitpopup.ui
  popup/cwshutdownafterignitionoff.cpp popup/cwshutdownafterignitionoff.h popup/cwshutdownafterignitionoff.ui
  popup/cwloadingpopup.cpp popup/cwloadingpopup.h popup/cwloadingpopup.ui
  popup/cwipinputpopup.cpp popup/cwipinputpopup.h popup/cwipinputpopup.ui
  popup/cwportinputpopup.cpp popup/cwportinputpopup.h popup/cwportinputpopup.ui
  network/cwpasspopup.cpp network/cwpasspopup.h network/cwpasspopup.ui
  popup/cwpageloading.cpp popup/cwpageloading.h popup/cwpageloading.ui
  popup/cwpagepoweroffani.cpp popup/cwpagepoweroffani.h popup/cwpagepoweroffani.ui
  virtualKeyboard/tesuautomata.cpp virtualKeyboard/tesuautomata.h
  virtualKeyboard/vkkeylayout.cpp virtualKeyboard/vkkeylayout.h
  virtualKeyboard/cwvkbutton.cpp virtualKeyboard/cwvkbutton.h virtualKeyboard/cwvkbutton.ui
  virtualKeyboard/cwvirtualkeyboard.cpp virtualKeyboard/cwvirtualkeyboard.h virtualKeyboard/cwvirtualkeyboard.ui
  ${zav_widget_rcc_sources})
add_dependencies(zav_viewer_widgets zav_widget_resource_files)
target_include_directories(zav_viewer_widgets PUBLIC ${PROJECT_SOURCE_DIR} ${ZAV_VIEWER_DIR})
target_link_libraries(zav_viewer_widgets
  PUBLIC zav_viewer_core Qt5::Widgets Qt5::Gui
  PRIVATE zav_options)
