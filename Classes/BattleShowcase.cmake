# The battle showcase (Showcase/battle): the four participants' main units as sprite characters
# at their spawn points with their nameplates, playing their idle clips. The data builder stores
# the built game data folder's unit atlas, libraries and unit table in the scene, so the folder
# follows the game data.
include(${PROJECT_SOURCE_DIR}/cmake/VeltoGameContent.cmake)
set(battle_data ${CMAKE_CURRENT_BINARY_DIR}/Showcase/battle)
add_custom_command(
  OUTPUT ${battle_data}/level0 "${battle_data}/velto default resources"
  COMMAND ${CMAKE_COMMAND} -E make_directory ${battle_data}
  COMMAND velto_make_player_data ${battle_data} --battle-scene
  COMMAND ${CMAKE_COMMAND} -E copy "${player_data}/velto default resources" "${battle_data}/velto default resources"
  DEPENDS velto_make_player_data "${player_data}/velto default resources" ${VELTO_GAME_DATA_DIR}/manifest.json
  COMMENT "Writing the battle showcase's data folder")
add_custom_target(velto_battle_showcase_data ALL DEPENDS ${battle_data}/level0)
add_dependencies(velto_battle_showcase_data velto_game_data)
