#!/usr/bin/env bash
# The software-centre metadata must pass appstreamcli's pedantic validation without network access.
set -euo pipefail
metainfo=${1:?usage: $0 METAINFO_FILE}

command -v appstreamcli >/dev/null ||
  { echo "FAIL: appstreamcli is not installed (package appstream)" >&2; exit 1; }

appstreamcli validate --no-net --pedantic --explain "$metainfo" ||
  { echo "FAIL: appstreamcli rejects $metainfo" >&2; exit 1; }
