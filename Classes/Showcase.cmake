# The showcase data folders: one small scene per engine subsystem, written by the data builder
# (tools/PlayerData/Showcase) under Showcase/<name>, each run with `velto --data <folder>`.
set(VELTO_SHOWCASES physics3d physics2d particles lighting deferred text legacy-animation touch-joystick)
set(showcase_levels)
foreach(name ${VELTO_SHOWCASES})
  velto_scene_data_folder(${CMAKE_CURRENT_BINARY_DIR}/Showcase/${name} "--showcase;${name}"
                          "Writing the ${name} showcase's data folder")
  list(APPEND showcase_levels ${CMAKE_CURRENT_BINARY_DIR}/Showcase/${name}/level0)
endforeach()
add_custom_target(velto_showcase_data ALL DEPENDS ${showcase_levels})
add_dependencies(velto velto_showcase_data)
