# The manual page as it is installed: doc/xaltep.1 with the project's version
# in its title line and in the version line it quotes, so that a package
# never carries another version than the program's. The page in the source
# tree states the same version (tests/install_check.cmake checks it), for
# `man -l doc/xaltep.1` in a clone. Arguments: IN, OUT, VERSION.
file(READ ${IN} page)
string(REGEX REPLACE "\n\\.TH XALTEP 1 (\"[^\"]*\") \"Xaltep [0-9.]+\"" "\n.TH XALTEP 1 \\1 \"Xaltep ${VERSION}\""
                     page "\n${page}")
string(SUBSTRING "${page}" 1 -1 page)
string(REGEX REPLACE "\"(xaltep|Xaltep\\.exe) [0-9.]+\"" "\"\\1 ${VERSION}\"" page "${page}")
file(WRITE ${OUT} "${page}")
