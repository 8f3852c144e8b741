# Installs the desktop entry with the installed program's full path in Exec, which holds the prefix
# given at install time ("cmake --install build --prefix ~/.local"): the folder the program goes to
# is often not on the PATH of the desktop session that starts it.
# Expects TOLVANE_ENTRY_SOURCE, TOLVANE_ENTRY_BUILD, TOLVANE_BINDIR and TOLVANE_DATADIR.
if(IS_ABSOLUTE "${TOLVANE_BINDIR}")
  set(program "${TOLVANE_BINDIR}/tolvane")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${TOLVANE_BINDIR}/tolvane")
endif()
if(IS_ABSOLUTE "${TOLVANE_DATADIR}")
  set(applications "${TOLVANE_DATADIR}/applications")
else()
  set(applications "${CMAKE_INSTALL_PREFIX}/${TOLVANE_DATADIR}/applications")
endif()
# Quoted as an Exec argument, then escaped as a desktop entry string; % is a field code's sign.
string(REPLACE "\\" "\\\\\\\\" quoted "${program}")
string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
string(REPLACE "`" "\\\\`" quoted "${quoted}")
string(REPLACE "$" "\\\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
file(READ "${TOLVANE_ENTRY_SOURCE}" entry)
string(REPLACE "\nExec=tolvane\n" "\nExec=\"${quoted}\"\n" entry "${entry}")
file(WRITE "${TOLVANE_ENTRY_BUILD}/tolvane.desktop" "${entry}")
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${TOLVANE_ENTRY_BUILD}/tolvane.desktop")
