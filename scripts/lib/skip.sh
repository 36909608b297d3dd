# Sourced by the stages: whether a test that cannot run on this machine may be skipped. It may,
# with its reason, except under CI (CI=true), whose set-up installs all the tests need and where
# a skip would go unnoticed: there a skip fails, unless MEMRELEASE_ALLOW_SKIP=1 (a CI machine that
# cannot, say, make cgroups at all). The unit tests keep the same rule (SKIP_OR_FAIL_IN_CI).
skip_allowed() { [[ ${CI:-} != true || ${MEMRELEASE_ALLOW_SKIP:-} == 1 ]]; }

# cannot_run STAGE REASON...: a whole stage that cannot run here ends, skipped with its reason
# (exit 0), or failed where skip_allowed says no.
cannot_run() {
  local stage=$1
  shift
  if ! skip_allowed; then
    echo "$stage: FAILED: cannot run here: $*" >&2
    exit 1
  fi
  echo "$stage: SKIP: $*"
  exit 0
}
