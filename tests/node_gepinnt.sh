#!/bin/bash
# The node that the tests find first on their search path is the pinned one of scripts/node22.
# Usage: node_gepinnt.sh QUELLORDNER
set -euo pipefail
ordner=$("$1/scripts/node22")
gefunden=$(command -v node || true)
if [ "$gefunden" != "$ordner/node" ]; then
    echo "the tests find node ${gefunden:-nowhere} ($(node --version 2>/dev/null || echo -)), not the pinned $ordner/node" >&2
    exit 1
fi
