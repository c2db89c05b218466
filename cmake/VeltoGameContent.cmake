# Where the game content sheet is and where the game's data folder is built: shared by the
# sheet's tool, the data build and the tests, which are configured before the tools.
set(VELTO_GAME_CONTENT_DIR ${PROJECT_SOURCE_DIR}/Game/Content)
set(VELTO_GAME_CONTENT_TOOL ${PROJECT_SOURCE_DIR}/tools/GameContent/game_content.py)
set(VELTO_GAME_DATA_TOOL ${PROJECT_SOURCE_DIR}/tools/GameData/game_data.py)
set(VELTO_GAME_DATA_DIR ${PROJECT_BINARY_DIR}/Game/Data)
set(VELTO_GAME_DATA_WORK_DIR ${PROJECT_BINARY_DIR}/Game/DataSources)
