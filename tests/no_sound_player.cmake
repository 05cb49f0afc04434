# A program that only reads and writes packages holds none of the game's sound player: no
# symbol of AudioOutput, PulseOutput or SDL's audio in PROGRAM (read with NM).
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR symbols STREQUAL "")
  message(FATAL_ERROR "${NM} cannot list the symbols of ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*(AudioOutput|PulseOutput|SDL_)[^\n]*" found "${symbols}")
if(found)
  list(LENGTH found count)
  list(GET found 0 first)
  message(FATAL_ERROR "${PROGRAM} holds ${count} symbols of the game's sound player, such as: ${first}")
endif()
