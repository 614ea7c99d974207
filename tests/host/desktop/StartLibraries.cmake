# Fails when a program that starts the game or the service loads, at its start, a library that
# only some runs need: the PostgreSQL client (and what it brings) belongs to the store module, the
# mixer (synthesisers, sound servers) to the sound module, and pictures are PNG files read by
# libpng, without a general image library's decoders. Each of them costs every start its mapping
# and relocation.
#   cmake -DPROGRAMS="<exe>;<exe>" -P StartLibraries.cmake
set(forbidden "libpq\\.so" "libSDL2_mixer" "libfluidsynth" "libSDL2_image" "libtiff")
set(faults "")
foreach(program ${PROGRAMS})
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
  if(failed OR NOT loaded MATCHES "libc\\.so")
    message(FATAL_ERROR "ldd cannot list the libraries of ${program}")
  endif()
  foreach(pattern ${forbidden})
    if(loaded MATCHES "${pattern}")
      string(APPEND faults "  ${program} loads ${pattern}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "a start loads what only a module should:\n${faults}")
endif()
