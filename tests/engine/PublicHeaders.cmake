# Fails when a public engine header includes a backend's library header (SDL, curl, litehtml, the
# JNI backends) or names a backend type. Backends live under engine/src/backends/; what a host
# needs of one is in engine/host/include/ (see Backends.h).
#   cmake -DHEADERS=<engine/include/engine> -P PublicHeaders.cmake
file(GLOB_RECURSE headers RELATIVE ${HEADERS} ${HEADERS}/*)
set(forbidden
  "#include[ \t]*[<\"](SDL|curl/|litehtml|jvm/|enginehost/|backends/|engine/backends/)"
  "[^A-Za-z_](SDL_[A-Za-z]|Sdl[A-Z]|Html[A-Z][a-z]|litehtml::|CURL|HostWebView|EmbeddedJavaVm|HeadlessPlatform|AudioRecorder)")
set(faults "")
foreach(header ${headers})
  file(STRINGS ${HEADERS}/${header} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments may point at a backend; code may not.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    foreach(pattern ${forbidden})
      if(code MATCHES "${pattern}")
        string(APPEND faults "  ${header}:${number}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(NOT headers)
  message(FATAL_ERROR "no headers under ${HEADERS}")
endif()
if(faults)
  message(FATAL_ERROR "public engine headers name a backend:\n${faults}")
endif()
