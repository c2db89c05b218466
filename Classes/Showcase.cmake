# The showcase data folders: one small scene per engine subsystem, written by the data builder
# (tools/PlayerData/Showcase) under Showcase/<name>, each run with `velto --data <folder>`.
# One name a line, so that showcases added side by side merge cleanly.
set(VELTO_SHOWCASES
  physics3d
  physics2d
  particles
  lighting
  deferred
  text
  legacy-animation
  widget-sprites
  canvas
  command-buffers
  audio
  cloth
  lod-flares
  touch-joystick
  widget-bars
  widget-buttons
  ui-graphics
  ui-layout
  widget-popups
  animator
)
set(showcase_levels)
foreach(name ${VELTO_SHOWCASES})
  velto_scene_data_folder(${CMAKE_CURRENT_BINARY_DIR}/Showcase/${name} "--showcase;${name}"
                          "Writing the ${name} showcase's data folder")
  list(APPEND showcase_levels ${CMAKE_CURRENT_BINARY_DIR}/Showcase/${name}/level0)
endforeach()
add_custom_target(velto_showcase_data ALL DEPENDS ${showcase_levels})
add_dependencies(velto velto_showcase_data)
# The audio showcase's clip is the player's packed beep: its sound container is copied into the
# folder before the data builder reads it there.
set(audio_showcase ${CMAKE_CURRENT_BINARY_DIR}/Showcase/audio)
add_custom_command(
  OUTPUT ${audio_showcase}/sharedassets0.resource
  COMMAND ${CMAKE_COMMAND} -E make_directory ${audio_showcase}
  COMMAND ${CMAKE_COMMAND} -E copy ${player_data}/sharedassets0.resource ${audio_showcase}/sharedassets0.resource
  DEPENDS ${player_data}/sharedassets0.resource
  COMMENT "Copying the packed sounds into the audio showcase's folder")
add_custom_command(OUTPUT ${audio_showcase}/level0 APPEND DEPENDS ${audio_showcase}/sharedassets0.resource)
