#!/bin/bash
# Installs the Debian packages needed to build and test Quorvex, if missing:
# the reference BLAS and LAPACK, and BLIS for OpenMP, which then serves
# libblas.so.3 (Debian's alternatives) to everything that links -lblas.
# BLIS calls stay on the calling thread and reserve nothing when loaded, so
# the library's own parallel tiles set the threads, and a program also runs
# under a small address-space limit (ulimit -v).
set -euo pipefail
packages=(g++ make cmake libblas-dev liblapack-dev libblis-openmp-dev libgtest-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
