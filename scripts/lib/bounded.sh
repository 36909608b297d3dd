# Shared by the stages that run test scripts one by one, each bounded in time: what they need
# built, their new seed, the counts, the line per run and the stage's verdict. Source it; it
# defines functions and the three counts.
# A script's exit 77 is a skip (the machine does not allow it; under CI a failure, see skip.sh),
# 124 or 137 a run stopped at its limit.

source "$(dirname "${BASH_SOURCE[0]}")/skip.sh"

passed=0 failed=0 skipped=0

# bounded_stage SECONDS STAGE SCRIPT ARGS...: at the top of a stage script, runs the script again
# (once) under a time bound of SECONDS and exits with its status, saying so where the bound
# stopped it; inside that run it returns at once.
bounded_stage() {
  [[ -z ${_MEMRELEASE_STAGE_BOUNDED:-} ]] || return 0
  local limit=$1 stage=$2 status
  shift 2
  _MEMRELEASE_STAGE_BOUNDED=1 timeout --kill-after=20 "$limit" bash "$@"
  status=$?
  ((status != 124 && status != 137)) || echo "$stage: FAILED: stopped after $limit s" >&2
  exit "$status"
}

# require_built STAGE FILE [WHERE]: the stage fails at once where FILE is missing; WHERE says
# what builds it.
require_built() {
  [[ -e $2 ]] || {
    echo "$1: FAILED: $2 is not built${3:+ ($3)}" >&2
    exit 1
  }
}

# new_seed STAGE: sets new_seed to a random seed from 0 to 999999 and prints it, so that a
# failing run can be replayed.
new_seed() {
  new_seed=$(($(od -An -N4 -tu4 /dev/urandom) % 1000000))
  echo "$1: new seed this run: $new_seed"
}

# run_bounded SECONDS HINT COMMAND...: runs COMMAND, killed after SECONDS, and counts it; HINT
# (may be empty) follows a failure, to say how to replay it.
run_bounded() {
  local limit=$1 hint=${2:+; $2} start=$SECONDS status
  shift 2
  timeout --kill-after=15 "$limit" "$@"
  status=$?
  case $status in
    0)
      echo "   passed ($((SECONDS - start)) s)"
      passed=$((passed + 1))
      ;;
    77)
      if skip_allowed; then
        echo "   skipped"
        skipped=$((skipped + 1))
      else
        echo "   FAILED: skipped under CI, whose set-up installs what it needs (see above)"
        failed=$((failed + 1))
      fi
      ;;
    124 | 137)
      echo "   FAILED: stopped after $limit s${hint:+ (${hint#; })}"
      failed=$((failed + 1))
      ;;
    *)
      echo "   FAILED (exit $status$hint)"
      failed=$((failed + 1))
      ;;
  esac
}

# stage_verdict NAME WHAT: prints the counts and fails when a run failed, or when every run was
# skipped (a stage that ran nothing has proved nothing). WHAT names a run in that message.
stage_verdict() {
  echo "$1: $passed passed, $failed failed, $skipped skipped"
  ((passed > 0)) || { echo "$1: FAILED: every $2 was skipped" >&2; return 1; }
  ((failed == 0))
}
