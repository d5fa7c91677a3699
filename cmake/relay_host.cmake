# The check of a relay host as the build takes it: a host name or an IPv4
# address, optionally followed by ":PORT" (1 to 65535). The host goes into
# the program as a C string and into the package's file name, so nothing
# else is let through. CMakeLists.txt includes this file; scripts run it:
#   cmake -DTESSARO_RELAY_HOST=relay.example.com:8080 -P cmake/relay_host.cmake
function(tessaro_check_relay_host host)
  set(why "")
  if(NOT host MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:([0-9]+))?$")
    set(why "a host name or IPv4 address takes letters, digits, dots and hyphens only")
  elseif(NOT CMAKE_MATCH_3 STREQUAL "")
    string(LENGTH "${CMAKE_MATCH_3}" digits)
    if(digits GREATER 5 OR CMAKE_MATCH_3 LESS 1 OR CMAKE_MATCH_3 GREATER 65535)
      set(why "the port must be 1 to 65535")
    endif()
  endif()
  if(why)
    message(FATAL_ERROR "relay host \"${host}\" is not HOST or HOST:PORT: ${why}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  tessaro_check_relay_host("${TESSARO_RELAY_HOST}")
endif()
