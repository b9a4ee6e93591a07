# The launcher and the desktop entry name installed paths, which are known only when installing
# (cpack installs under /usr whatever the configured prefix). Included at install time, and by the
# tests with the paths of a test install.

# OUT is VALUE as one argument of a desktop entry's Exec: quoted, with ", `, $ and \ escaped by a
# backslash inside the quotes, and every backslash doubled again by the entry's string escape.
function(quarlix_exec_argument out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "`" "\\`" value "${value}")
  string(REPLACE "$" "\\$" value "${value}")
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# OUT is VALUE as one word of a shell script: in single quotes, a quote in it written '\''.
function(quarlix_shell_word out value)
  string(REPLACE "'" "'\\''" value "${value}")
  set(${out} "'${value}'" PARENT_SCOPE)
endfunction()

# Writes FOLDER/quarlix-open and FOLDER/quarlix.desktop from the templates in SOURCE, for the
# program at PROGRAM and the launcher at OPEN.
function(quarlix_write_entries source folder program open)
  quarlix_shell_word(QUARLIX_PROGRAM "${program}")
  quarlix_exec_argument(QUARLIX_OPEN "${open}")
  configure_file("${source}/quarlix-open.in" "${folder}/quarlix-open" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  configure_file("${source}/quarlix.desktop.in" "${folder}/quarlix.desktop" @ONLY)
endfunction()
