#!/bin/bash
# Installs the Debian packages needed to build and test Quorvex, if missing:
# the reference BLAS and LAPACK, and OpenBLAS for OpenMP, which the build
# prefers (-DBLA_VENDOR=Generic builds with the reference libraries).
set -euo pipefail
packages=(g++ make cmake libblas-dev liblapack-dev libopenblas-openmp-dev libgtest-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
