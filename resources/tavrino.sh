#!/bin/sh
# The tavrino command: the game reads its package from its working directory and no
# command line, so this starts it in the folder it was typed in when that folder holds a
# package (rsrc/res or rsrc/res.zip), and in the default package's folder otherwise.
here=$(dirname "$(readlink -f "$0")")
if [ ! -e rsrc/res ] && [ ! -e rsrc/res.zip ]; then
    cd "$here/../share/tavrino" || exit 1
fi
exec "$here/../lib/games/tavrino/tavrino"
