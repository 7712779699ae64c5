#!/bin/sh
# Starts @PROGRAM@ from the package's program folder, where it finds its language packs.
cd /usr/lib/tavelon-orvane || exit 1
exec ./@PROGRAM@ "$@"
