# The start of the guest's scripts that drive the program as the user: the window and cgroup
# helpers, the installed program, the fixture copied beside the script, and the v2 cgroup of the
# unit that the script runs in (cg). Source it.
# shellcheck shell=bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/tests/support/window.sh"
source "$here/tests/support/cgroup.sh"
PROG=/usr/bin/Memrelease
BYSTANDER=$here/memrelease_bystander
setup_paths
cg=$(_cgroup_dir 2 memory)
CG_VERSION=2
