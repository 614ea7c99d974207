# Fails when a program that starts the game or the service loads, at its start, a library that
# only some runs need: the PostgreSQL client (and what it brings) belongs to the store module, the
# mixer (synthesisers, sound servers) to the sound module, libcurl (and its TLS, Kerberos, LDAP and
# SSH libraries) to the HTTP module that the first request loads, SDL_ttf (FreeType, HarfBuzz) to
# the text module that the first system-font text loads, and pictures are PNG files
# read by libpng, without a general image library's decoders. Each of them costs every start its
# mapping and relocation. The libraries a program is linked with are read with ldd; the game is
# also started headless for one frame, and every library it loads on the way, linked or opened
# at run time, is read from the loader's own trace.
#   cmake -DPROGRAMS="<exe>;<exe>" -DGAME=<exe> -DDATA=<dir> -P StartLibraries.cmake
set(forbidden "libpq\\.so" "libSDL2_mixer" "libfluidsynth" "libSDL2_image" "libtiff" "libcurl" "libgnutls"
  "libkrb5" "libldap" "libssh2" "libSDL2_ttf" "libfreetype" "libharfbuzz")
set(faults "")
# Adds a fault for each forbidden library that `listing` names after `prefix`.
function(find_forbidden listing prefix what)
  foreach(pattern ${forbidden})
    if(listing MATCHES "${prefix}${pattern}")
      string(APPEND faults "  ${what} loads ${pattern}\n")
    endif()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(program ${PROGRAMS})
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
  if(failed OR NOT loaded MATCHES "libc\\.so")
    message(FATAL_ERROR "ldd cannot list the libraries of ${program}")
  endif()
  find_forbidden("${loaded}" "" "${program}")
endforeach()

if(GAME)
  file(REMOVE_RECURSE ${DATA})
  file(MAKE_DIRECTORY ${DATA})
  # Twice: the first start registers, the second is a player's every-day start.
  foreach(turn first second)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=files
                    ${GAME} --headless --frames 1 --no-java-host --data ${DATA}
                    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE trace TIMEOUT 120)
  endforeach()
  file(REMOVE_RECURSE ${DATA})
  if(failed OR NOT trace MATCHES "file=libc\\.so")
    message(FATAL_ERROR "the game did not start headless (${failed}) or the loader gave no trace")
  endif()
  find_forbidden("${trace}" "file=[^ ]*" "a headless start of ${GAME}")
endif()

if(faults)
  message(FATAL_ERROR "a start loads what only a module should:\n${faults}")
endif()
