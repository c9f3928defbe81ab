# Installs the files whose place or text follows the prefix given at install
# time (cmake --install --prefix, DESTDIR, the package): the service, whose
# unit names the program and the settings file, the settings file, and the
# man pages, which name the installed paths. The system's
# own prefix keeps its settings in /etc, as GNUInstallDirs has it; any other
# keeps them under itself. Run by cmake --install with the variables
# packaging/CMakeLists.txt sets before it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(M74_SYSCONFDIR /etc)
else()
  set(M74_SYSCONFDIR "${CMAKE_INSTALL_PREFIX}/etc")
endif()
set(M74_BINDIR "${CMAKE_INSTALL_PREFIX}/bin")
configure_file(${M74_SOURCE_DIR}/m74clcd.service.in ${M74_BINARY_DIR}/m74clcd.service @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
     FILES ${M74_BINARY_DIR}/m74clcd.service)
file(INSTALL DESTINATION "${M74_SYSCONFDIR}/default" TYPE FILE RENAME m74clcd
     FILES ${M74_SOURCE_DIR}/m74clcd.default)

set(CMAKE_INSTALL_FULL_DATADIR "${CMAKE_INSTALL_PREFIX}/${M74_DATADIR}")
set(M74_DOCDIR "${CMAKE_INSTALL_PREFIX}/${M74_DOCDIR_IN_PREFIX}")
set(M74_SYSTEMD_UNITDIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
set(M74_UDEV_RULESDIR "${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d")
set(M74_SYSUSERSDIR "${CMAKE_INSTALL_PREFIX}/lib/sysusers.d")
set(M74_MODULESLOADDIR "${CMAKE_INSTALL_PREFIX}/lib/modules-load.d")
foreach(page ${M74_MAN_PAGES})
  set(roff ${M74_BINARY_DIR}/man-installed/${page}.1)
  configure_file(${M74_MAN_SOURCE_DIR}/${page}.1.in ${roff} @ONLY)
  execute_process(COMMAND gzip -9nkf ${roff} RESULT_VARIABLE gzipped)
  if(NOT gzipped EQUAL 0)
    message(FATAL_ERROR "gzip ${roff} failed")
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${M74_MANDIR}/man1" TYPE FILE FILES ${roff}.gz)
endforeach()
