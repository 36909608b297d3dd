# Sourced by the stages: whether a test that cannot run on this machine may be skipped. It may,
# with its reason, except under CI (CI=true), whose set-up installs all the tests need and where
# a skip would go unnoticed: there a skip fails, unless MEMRELEASE_ALLOW_SKIP=1 (a CI machine that
# cannot, say, make cgroups at all). The unit tests keep the same rule (SKIP_OR_FAIL_IN_CI).
skip_allowed() { [[ ${CI:-} != true || ${MEMRELEASE_ALLOW_SKIP:-} == 1 ]]; }
