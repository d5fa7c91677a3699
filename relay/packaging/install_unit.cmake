# Installs one systemd unit of relay/ (UNIT) into UNIT_DIR, its paths
# turned into those of this installation: the units name the package's
# /usr/bin/tessaro-relay, /etc/tessaro-relay and /usr/share/tessaro-relay, and an installation under
# another prefix names its own. Run at install time (install(CODE)), so
# that "cmake --install --prefix P" is what counts.
function(tessaro_install_unit unit unit_dir bindir sysconfdir datadir)
  foreach(dir unit_dir bindir sysconfdir datadir)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  file(READ "${unit}" text)
  string(REPLACE "/usr/bin/tessaro-relay" "${bindir}/tessaro-relay" text "${text}")
  string(REPLACE "/etc/tessaro-relay/" "${sysconfdir}/tessaro-relay/" text "${text}")
  string(REPLACE "/usr/share/tessaro-relay/" "${datadir}/tessaro-relay/" text "${text}")
  get_filename_component(name "${unit}" NAME)
  set(target "$ENV{DESTDIR}${unit_dir}/${name}")
  message(STATUS "Installing: ${target}")
  file(WRITE "${target}" "${text}")
endfunction()
