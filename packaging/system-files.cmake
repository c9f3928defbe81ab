# Installs the files whose place follows the prefix given at install time
# (cmake --install --prefix, DESTDIR, the package): the service, whose unit
# names the program and the settings file, and the settings file. The system's
# own prefix keeps its settings in /etc, as GNUInstallDirs has it; any other
# keeps them under itself. Run by cmake --install with M74_SOURCE_DIR and
# M74_BINARY_DIR set.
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
