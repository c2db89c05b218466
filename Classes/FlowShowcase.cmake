# The game foundations' showcase (Showcase/flow): a camera whose script reads the game's tables,
# binds a label's text and pools tokens on taps. The data builder stores the built game data
# folder's tables in the scene, so the folder follows the game data.
include(${PROJECT_SOURCE_DIR}/cmake/VeltoGameContent.cmake)
set(flow_data ${CMAKE_CURRENT_BINARY_DIR}/Showcase/flow)
add_custom_command(
  OUTPUT ${flow_data}/level0 "${flow_data}/velto default resources"
  COMMAND ${CMAKE_COMMAND} -E make_directory ${flow_data}
  COMMAND velto_make_player_data ${flow_data} --flow-scene
  COMMAND ${CMAKE_COMMAND} -E copy "${player_data}/velto default resources" "${flow_data}/velto default resources"
  DEPENDS velto_make_player_data "${player_data}/velto default resources" ${VELTO_GAME_DATA_DIR}/manifest.json
  COMMENT "Writing the game foundations' showcase's data folder")
add_custom_target(velto_flow_showcase_data ALL DEPENDS ${flow_data}/level0)
add_dependencies(velto_flow_showcase_data velto_game_data)
